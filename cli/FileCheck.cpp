#include "FileCheck.h"

#include "CheckRecordLines.h"
#include "FirmwareFile.h"
#include "HexToInt.h"
#include "UploadError.h"

#include <bitset>
#include <memory>

namespace {

// A field's value as a run converts it; nullopt where it does not convert.
std::optional<qint32> FieldValue(QByteArrayView line, int position, int length) {
  try {
    return HexToInt(RecordField(line, position, length));
  } catch (const UploadError&) {
    return std::nullopt;
  }
}

}  // namespace

FileCheck FileCheck::Of(const QString& fileName) {
  const FirmwareFile file = FirmwareFile::Load(fileName);
  FileCheck check;
  check.RecordLines = file.Count();
  if (file.TotalChars() == 0) {
    check.Findings.append({0, 0,
                           QStringLiteral("no line begins with \":\": a run ends at once with "
                                          "\"No Commands\"")});
    return check;
  }

  // The run's own check before anything is sent: its refusal, word for word.
  try {
    CheckRecordLines(file);
  } catch (const UploadError& refusal) {
    check.Findings.append({0, 0, QString::fromStdString(refusal.what())});
  }

  auto covered = std::make_unique<std::bitset<65536>>();
  qsizetype end = -1;
  for (qsizetype index = 0; index < file.Count() && end < 0; ++index) {
    const QByteArrayView line = file.Line(index);
    const auto count = FieldValue(line, 2, 2);
    const auto type = FieldValue(line, 8, 2);
    if (!count || !type) continue;
    if (quint8(*type) != 0) {
      if (line == FirmwareFile::EndRecord) {
        end = index;
      } else {
        check.Findings.append(
            {file.FileLine(index), 8,
             QStringLiteral("record type %1 and not the end record %2: a run stops here with "
                            "\"Bad Final Line\"")
                 .arg(QString::fromLatin1(RecordField(line, 8, 2).toByteArray()),
                      QString::fromLatin1(FirmwareFile::EndRecord.toByteArray()))});
      }
      continue;
    }
    const int n = quint8(*count);
    const auto address = FieldValue(line, 4, 4);
    bool converts = address.has_value() && FieldValue(line, 2 * n + 10, 2).has_value();
    quint16 sum = 0;
    for (int k = 1; k <= n && converts; ++k) {
      const auto byte = FieldValue(line, 2 * k + 8, 2);
      converts = byte.has_value();
      if (byte) sum += quint16(*byte);
    }
    if (!converts) continue;
    check.Sum += sum;
    check.DataBytes += n;
    for (int k = 0; k < n; ++k) {
      const auto at = quint16(*address + k);
      check.Overlap = check.Overlap || covered->test(at);
      covered->set(at);
      if (!check.LowestAddress || at < *check.LowestAddress) check.LowestAddress = at;
      if (!check.HighestAddress || at > *check.HighestAddress) check.HighestAddress = at;
    }
  }

  if (end < 0) {
    check.Findings.append({0, 0,
                           QStringLiteral("no end record %1: a run sends the data records and "
                                          "then fails where the end record should be")
                               .arg(QString::fromLatin1(FirmwareFile::EndRecord.toByteArray()))});
  } else if (end + 1 < file.Count()) {
    check.Findings.append({file.FileLine(end + 1), 1,
                           QStringLiteral("%1 record lines after the end record: a run does not "
                                          "send them and warns \"Extra Commands\"")
                               .arg(file.Count() - end - 1)});
  }
  return check;
}
