#include "FileCheck.h"

#include "FirmwareFile.h"
#include "HexToInt.h"
#include "UploadError.h"

#include <bitset>
#include <memory>

namespace {

QString Shown(QByteArrayView field) {
  if (field.isEmpty()) return QStringLiteral("the end of the line");
  return '"' + QString::fromLatin1(field.toByteArray()) + '"';
}

// Checks one record line's fields in the order a run takes them.
class LineCheck {
 public:
  LineCheck(FileCheck& check, qsizetype lineNumber, QByteArrayView line)
      : m_check(check), m_lineNumber(lineNumber), m_line(line) {}

  // The field's value, or nullopt with a finding when a run would fail to convert it.
  std::optional<qint32> Field(int position, int length, const QString& name) {
    const QByteArrayView field = RecordField(m_line, position, length);
    try {
      return HexToInt(field);
    } catch (const UploadError&) {
      Find(position, QStringLiteral("%1: expected %2 hexadecimal digits, found %3")
                         .arg(name)
                         .arg(length)
                         .arg(Shown(field)));
      return std::nullopt;
    }
  }

  void Find(int column, const QString& text) {
    m_check.Findings.append({m_lineNumber, column, text});
  }

 private:
  FileCheck& m_check;
  qsizetype m_lineNumber;
  QByteArrayView m_line;
};

}  // namespace

FileCheck FileCheck::Of(const QString& FileName) {
  const FirmwareFile file = FirmwareFile::Load(FileName);
  FileCheck check;
  check.RecordLines = file.Count();
  if (file.TotalChars() == 0) {
    check.Findings.append({0, 0,
                           QStringLiteral("no line begins with \":\": a run ends at once with "
                                          "\"No Commands\"")});
    return check;
  }

  auto covered = std::make_unique<std::bitset<65536>>();
  qsizetype end = -1;
  for (qsizetype index = 0; index < file.Count() && end < 0; ++index) {
    const QByteArrayView line = file.Line(index);
    LineCheck fields(check, index + 1, line);
    const auto count = fields.Field(2, 2, QStringLiteral("byte count"));
    if (!count) continue;
    const auto type = fields.Field(8, 2, QStringLiteral("record type"));
    if (!type) continue;
    if (quint8(*type) != 0) {
      if (line == FirmwareFile::EndRecord) {
        end = index;
      } else {
        fields.Find(8, QStringLiteral("record type %1 and not the end record %2: a run stops "
                                      "here with \"Bad Final Line\"")
                           .arg(QString::fromLatin1(RecordField(line, 8, 2).toByteArray()),
                                QString::fromLatin1(FirmwareFile::EndRecord.toByteArray())));
      }
      continue;
    }
    const int n = quint8(*count);
    const auto address =
        fields.Field(4, 4, QStringLiteral("load address (taken when the Pod asks for bytes)"));
    bool converts = true;
    quint16 sum = 0;
    for (int k = 1; k <= n; ++k) {
      const auto byte = fields.Field(2 * k + 8, 2, QStringLiteral("data byte %1").arg(k));
      if (byte) sum += quint16(*byte);
      converts = converts && byte.has_value();
    }
    converts = fields.Field(2 * n + 10, 2, QStringLiteral("record checksum")).has_value() &&
               converts && address.has_value();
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
    check.Findings.append({end + 2, 1,
                           QStringLiteral("%1 record lines after the end record: a run does not "
                                          "send them and warns \"Extra Commands\"")
                               .arg(file.Count() - end - 1)});
  }
  return check;
}
