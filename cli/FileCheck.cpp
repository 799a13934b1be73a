#include "FileCheck.h"

#include "ByteNames.h"
#include "CheckRecordLines.h"
#include "FirmwareFile.h"
#include "HexRecord.h"
#include "HexToInt.h"
#include "JsonSchema.h"
#include "OutcomeMessage.h"
#include "UploadError.h"

#include <QJsonArray>
#include <bitset>
#include <memory>

namespace {

QString Caption(Outcome::ProgramCode code) {
  return MessageForOutcome(Outcome::Program(code), {}, 0).Caption;
}

class Walk {
 public:
  Walk(const FirmwareFile& file, FileCheck& check)
      : m_file(file), m_check(check), m_covered(std::make_unique<std::bitset<65536>>()) {}

  // The data records up to the line that ends the data, which is reported unless it is the end
  // record; then the lines after it.
  void Run() {
    for (qsizetype index = 0; index < m_file.Count(); ++index) {
      const HexRecord record(m_file.Line(index));
      // The run takes the count, then the type, to know what the line is.
      const auto isData = Converted([&] {
        record.Count();
        return record.IsData();
      });
      if (!isData) continue;  // refused before anything is sent: the refusal says why
      if (*isData) {
        Data(index, record);
        continue;
      }
      if (record.IsEndRecord())
        LinesAfterTheEnd(index);
      else
        Find(index, HexRecord::TypeColumn,
             QStringLiteral("record type %1 and not the end record %2: a run stops here with "
                            "\"%3\"")
                 .arg(QString::fromLatin1(record.Field(HexRecord::TypeColumn).toByteArray()),
                      QString::fromLatin1(HexRecord::EndRecord.toByteArray()),
                      Caption(Outcome::BadFinalLine)));
      return;
    }
  }

 private:
  void Data(qsizetype index, const HexRecord& record) {
    const auto count = Converted([&] { return record.Count(); });
    const auto address = Converted([&] { return record.Address(); });
    const auto checksum = Converted([&] { return record.Checksum(); });
    if (!count || !address || !checksum) return;
    quint16 sum = 0;
    for (int k = 1; k <= *count; ++k) {
      const auto byte = Converted([&] { return record.DataByte(k); });
      if (!byte) return;
      sum += *byte;
    }
    // A checksum cut short is the refusal's to report.
    const bool whole = record.Field(HexRecord::ChecksumColumn(*count)).size() == 2;
    if (const auto expected = record.ExpectedChecksum();
        whole && expected && *expected != *checksum)
      Find(index, HexRecord::ChecksumColumn(*count),
           QStringLiteral("record checksum %1, where the record's bytes call for %2: a run sends "
                          "it unchanged and the Pod judges it")
               .arg(QString::fromLatin1(HexByte(*checksum)),
                    QString::fromLatin1(HexByte(*expected))),
           true);
    m_check.Sum += sum;
    m_check.DataBytes += *count;
    for (int k = 0; k < *count; ++k) {
      const auto at = quint16(*address + k);
      m_check.Overlap = m_check.Overlap || m_covered->test(at);
      m_covered->set(at);
      if (!m_check.LowestAddress || at < *m_check.LowestAddress) m_check.LowestAddress = at;
      if (!m_check.HighestAddress || at > *m_check.HighestAddress) m_check.HighestAddress = at;
    }
  }

  void LinesAfterTheEnd(qsizetype end) {
    if (end + 1 >= m_file.Count()) return;
    Find(end + 1, 1,
         QStringLiteral("%1 record lines after the end record: a run does not send them and "
                        "warns \"%2\"")
             .arg(QString::number(m_file.Count() - end - 1),
                  MessageForOutcome(Outcome::Warn(Outcome::ExtraCommands), {}, 0).Caption));
  }

  void Find(qsizetype index, int column, const QString& text, bool runGoesOn = false) {
    m_check.Findings.append({m_file.FileLine(index), column, text, runGoesOn});
  }

  const FirmwareFile& m_file;
  FileCheck& m_check;
  std::unique_ptr<std::bitset<65536>> m_covered;
};

}  // namespace

FileCheck FileCheck::Of(const QString& fileName) {
  FileCheck check;
  std::optional<FirmwareFile> file;
  try {
    file.emplace(FirmwareFile::Load(fileName));
  } catch (const RecordRefusal& refusal) {
    check.Findings.append({0, 0, QString::fromStdString(refusal.what())});
    return check;
  }
  check.RecordLines = file->Count();
  if (file->TotalChars() == 0) {
    check.Findings.append({0, 0,
                           QStringLiteral("no line begins with \":\": a run ends at once with "
                                          "\"%1\"")
                               .arg(Caption(Outcome::NoCommands))});
    return check;
  }

  // The run's own check before anything is sent: its refusal, word for word.
  try {
    CheckRecordLines(*file);
  } catch (const RecordRefusal& refusal) {
    check.Findings.append({0, 0, QString::fromStdString(refusal.what())});
  }
  Walk(*file, check).Run();
  return check;
}

namespace {

QString Where(const FileCheck::Finding& finding) {
  if (finding.Line == 0) return QStringLiteral("file: ");
  return QStringLiteral("line %1, column %2: ").arg(finding.Line).arg(finding.Column);
}

}  // namespace

QString CheckReport(const FileCheck& check) {
  QString report;
  for (const FileCheck::Finding& finding : check.Findings)
    report += Where(finding) + finding.Text + '\n';
  const auto address = [](const std::optional<quint16>& value) {
    return value ? QString::fromLatin1(HexWord(*value)) : QStringLiteral("none");
  };
  report += QStringLiteral("Record lines: %1\n").arg(check.RecordLines);
  report += QStringLiteral("Data bytes: %1\n").arg(check.DataBytes);
  report += QStringLiteral("Lowest address: %1\n").arg(address(check.LowestAddress));
  report += QStringLiteral("Highest address: %1\n").arg(address(check.HighestAddress));
  report += QStringLiteral("Overlapping records: %1\n")
                .arg(check.Overlap ? QStringLiteral("yes") : QStringLiteral("no"));
  report += QStringLiteral("Sum of the data bytes: %1 (the Pod should answer \"(%1\")\n")
                .arg(QString::fromLatin1(HexWord(check.Sum)));
  report += check.WholeFileSent() ? QStringLiteral("A run would send the whole file.\n")
                                  : QStringLiteral("A run would not send the whole file.\n");
  return report;
}

QJsonObject CheckJson(const QString& fileName, const FileCheck& check) {
  QJsonArray findings;
  for (const FileCheck::Finding& finding : check.Findings)
    findings.append(QJsonObject{{"line", finding.Line},
                                {"column", finding.Column},
                                {"text", finding.Text},
                                {"run_goes_on", finding.RunGoesOn}});
  const auto address = [](const std::optional<quint16>& value) {
    return value ? QJsonValue(QString::fromLatin1(HexWord(*value))) : QJsonValue(QJsonValue::Null);
  };
  return {{"schema", kJsonSchema},
          {"type", "check"},
          {"file", fileName},
          {"findings", findings},
          {"record_lines", check.RecordLines},
          {"data_bytes", check.DataBytes},
          {"lowest_address", address(check.LowestAddress)},
          {"highest_address", address(check.HighestAddress)},
          {"overlap", check.Overlap},
          {"sum", QString::fromLatin1(HexWord(check.Sum))},
          {"whole_file_sent", check.WholeFileSent()}};
}

int CheckStatus(const FileCheck& check) { return check.Findings.isEmpty() ? 0 : 1; }
