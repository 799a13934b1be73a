// File preparation from arbitrary bytes, then every field of every record line taken the way a
// run takes it. The record lines must be exactly those a plain reading of the text gives, the
// measure must match them, and a field either converts within its width or fails cleanly.

#include "FirmwareFile.h"
#include "HexRecord.h"
#include "HexToInt.h"
#include "MemoryFile.h"
#include "PodCopy.h"
#include "UploadError.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

// The file's lines, read the plain way: a NUL ends the text, a UTF-8 byte order mark at the
// start is no part of it, CR LF is one line end and every other CR or LF is one of its own.
QList<QByteArray> ReferenceLines(const QByteArray& bytes) {
  const qsizetype nul = bytes.indexOf('\0');
  QByteArray text = nul < 0 ? bytes : bytes.left(nul);
  if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
  QList<QByteArray> lines;
  QByteArray line;
  bool open = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines << line;
      line.clear();
      open = false;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      continue;
    }
    line += c;
    open = true;
  }
  if (open) lines << line;
  return lines;
}

// A line whose first character after blanks and tabs is ':' but that does not begin with it.
bool IsIndentedRecord(const QByteArray& line) {
  qsizetype first = 0;
  while (first < line.size() && (line[first] == ' ' || line[first] == '\t')) ++first;
  return first > 0 && first < line.size() && line[first] == ':';
}

// The field's value, or nothing when it does not convert; a value wider than the field is a
// fault of the conversion.
std::optional<qint32> Field(const HexRecord& record, int column, int length) {
  const QByteArrayView line = record.Line();
  const QByteArrayView field = record.Field(column, length);
  if (field.size() > length) std::abort();
  if (!field.isEmpty() &&
      (field.data() < line.data() || field.data() + field.size() > line.data() + line.size()))
    std::abort();
  try {
    const qint32 value = HexToInt(field);
    if (value < 0 || value >= (1 << (4 * length))) std::abort();
    return value;
  } catch (const UploadError&) {
    return std::nullopt;
  }
}

void TakeEveryField(QByteArrayView line) {
  const HexRecord record(line);
  const std::optional<qint32> count = Field(record, HexRecord::CountColumn, 2);
  Field(record, HexRecord::AddressColumn, HexRecord::AddressLength);
  Field(record, HexRecord::TypeColumn, 2);
  if (!count) return;
  for (int k = 1; k <= *count; ++k) Field(record, HexRecord::DataColumn(k), 2);
  Field(record, HexRecord::ChecksumColumn(*count), 2);
}

// A Pod copy, when there is one, reads back as the same lines, ends with the end record, and
// is its own copy: nothing left for a second copy to do.
void CheckPodCopy(const FirmwareFile& file) {
  const PodCopy copy = PodCopy::Of(file);
  if (!copy.Possible()) {
    if (!copy.Lines().isEmpty()) std::abort();
    return;
  }
  if (copy.Lines().isEmpty() || copy.Lines().constLast() != HexRecord::EndRecord) std::abort();
  static MemoryFile written;
  const QByteArray text = copy.Text();
  const FirmwareFile again = FirmwareFile::Load(
      written.Write(reinterpret_cast<const uint8_t*>(text.constData()), size_t(text.size())));
  const PodCopy twice = PodCopy::Of(again);
  if (twice.Lines() != copy.Lines() || twice.AddressRecordsLeftOut() != 0 ||
      twice.Rewritten() != 0 || twice.EndRecordReplaced())
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemoryFile file;
  const QString name = file.Write(data, size);
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

  const QList<QByteArray> lines = ReferenceLines(bytes);
  const bool indented = std::any_of(lines.begin(), lines.end(), IsIndentedRecord);
  std::optional<FirmwareFile> prepared;
  try {
    prepared.emplace(FirmwareFile::Load(name));
  } catch (const UploadError&) {
    // A readable regular file prepares unless a record line is indented; that one is refused.
    if (!indented) std::abort();
    return 0;
  }
  if (indented) std::abort();

  QList<QByteArray> expected;
  for (const QByteArray& line : lines)
    if (line.startsWith(':')) expected << line;
  if (prepared->Count() != expected.size()) std::abort();
  quint32 total = 0;
  for (qsizetype i = 0; i < prepared->Count(); ++i) {
    const QByteArrayView line = prepared->Line(i);
    if (line != expected[i]) std::abort();
    total += quint32(line.size()) + 1;
    TakeEveryField(line);
  }
  if (prepared->TotalChars() != qint32(total)) std::abort();
  CheckPodCopy(*prepared);

  bool refused = false;
  try {
    prepared->Line(prepared->Count());
  } catch (const UploadError&) {
    refused = true;
  }
  if (!refused) std::abort();
  return 0;
}
