#pragma once

class FirmwareFile;

// Before anything is sent: every record line that a run will send, from the first to the first
// one that is no data record, must hold what the run takes from it. Its byte count and record
// type are hexadecimal; a data record holds hexadecimal digits only (either case) and is exactly
// 11 + 2 x count characters long, blanks after it allowed. A line that fails throws RecordRefusal
// naming the line, the column, the field and what stands there. An extended or start address
// record where the data ends is refused too, naming the line, what the record is and what to do
// (the command that writes a copy the Pod takes, or why no copy can help); sent as is, it is
// left to the run like any other line that ends the data, which the run judges against the end
// record. A file whose data never ends (no record line of another type) is refused naming its
// last line.
enum class AddressRecords {
  Refused,
  SentAsIs,  // the file as it is: the run sends the data before the record and stops there
};
void CheckRecordLines(const FirmwareFile& file,
                      AddressRecords addressRecords = AddressRecords::Refused);
