#pragma once

class FirmwareFile;

// Before anything is sent: every record line that a run will send, from the first to the first
// one that is no data record, must hold what the run takes from it. Its byte count and record
// type are hexadecimal; a data record holds hexadecimal digits only (either case) and is exactly
// 11 + 2 x count characters long, blanks after it allowed. A line that fails throws RecordRefusal
// naming the line, the column, the field and what stands there. The line that ends the data is
// left to the run, which judges it against the end record; a file whose data never ends (no
// record line of another type) is refused naming its last line.
void CheckRecordLines(const FirmwareFile& file);
