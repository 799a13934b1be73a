#include "FileCheck.h"

#include "AddressCoverage.h"
#include "ByteNames.h"
#include "CheckRecordLines.h"
#include "FirmwareFile.h"
#include "HexRecord.h"
#include "HexToInt.h"
#include "JsonSchema.h"
#include "OutcomeMessage.h"
#include "PodCopy.h"
#include "UploadError.h"

#include <QJsonArray>

namespace {

QString Caption(Outcome::ProgramCode code) {
  return MessageForOutcome(Outcome::Program(code), {}, 0).Caption;
}

class Walk {
 public:
  Walk(const FirmwareFile& file, FileCheck& check) : m_file(file), m_check(check) {}

  // The data records up to the line that ends the data, which is reported unless it is the end
  // record; then the lines after it. Past a record that stops a run, the data is still read to
  // the end record for the summary.
  void Run() {
    for (qsizetype index = 0; index < m_file.Count() && !m_ended; ++index) {
      const HexRecord record(m_file.Line(index));
      // The run takes the count, then the type, to know what the line is.
      const auto type = Converted([&] {
        record.Count();
        return record.Type();
      });
      if (!type) continue;  // refused before anything is sent: the refusal says why
      if (*type == HexRecord::DataType)
        Data(index, record);
      else
        Other(index, record, *type);
    }
    m_check.LowestAddress = m_covered.Lowest();
    m_check.HighestAddress = m_covered.Highest();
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
        whole && expected && *expected != *checksum && !m_stopped)
      Find(index, HexRecord::ChecksumColumn(*count),
           QStringLiteral("record checksum %1, where the record's bytes call for %2: a run sends "
                          "it unchanged and the Pod judges it")
               .arg(QString::fromLatin1(HexByte(*checksum)),
                    QString::fromLatin1(HexByte(*expected))),
           true);
    m_check.Sum += sum;
    m_check.DataBytes += *count;
    m_dataBefore = m_dataBefore || !m_stopped;
    if (*count == 0) return;
    // The offset wraps within its 64 KB, after the base that an extended address gave.
    const quint32 last = quint32(*address) + *count - 1;
    if (last <= 0xFFFF) {
      Cover(m_base + *address, m_base + last);
    } else {
      Cover(m_base + *address, m_base + 0xFFFF);
      Cover(m_base, m_base + (last & 0xFFFF));
    }
  }

  void Cover(quint64 first, quint64 last) {
    m_check.Overlap = m_covered.Add(first, last) || m_check.Overlap;
  }

  // A record that ends the data: the end record, or one the run stops at; past that, read on
  // to the end record for the summary, taking extended addresses as they come.
  void Other(qsizetype index, const HexRecord& record, quint8 type) {
    if (!m_stopped) {
      if (record.IsEndRecord()) {
        LinesAfterTheEnd(index);
        m_ended = true;
        return;
      }
      Stop(index, record, type);
    }
    if (type == HexRecord::EndOfFileType) m_ended = true;
    if (type != HexRecord::ExtendedSegmentAddressType &&
        type != HexRecord::ExtendedLinearAddressType)
      return;
    const auto value =
        Converted([&] { return quint32(record.DataByte(1) << 8 | record.DataByte(2)); });
    if (value && record.Count() == 2)
      m_base = type == HexRecord::ExtendedSegmentAddressType ? *value << 4 : *value << 16;
  }

  void Stop(qsizetype index, const HexRecord& record, quint8 type) {
    m_stopped = true;
    const QString typeText = QString::fromLatin1(record.Field(HexRecord::TypeColumn).toByteArray());
    const QString end = QString::fromLatin1(HexRecord::EndRecord.toByteArray());
    const QString caption = Caption(Outcome::BadFinalLine);
    QString what;
    if (!PodCopy::IsAddressRecord(type))
      what = EndsInBlanks(record.Line())
                 ? QStringLiteral(
                       "the end record %1 has blanks after it: a run stops here with "
                       "\"%2\"")
                       .arg(end, caption)
                 : QStringLiteral(
                       "record type %1 and not the end record %2: a run stops here "
                       "with \"%3\"")
                       .arg(typeText, end, caption);
    else if (m_dataBefore)
      what = QStringLiteral(
                 "record type %1, %2; a run sends the data before it and stops here "
                 "with \"%3\"")
                 .arg(typeText, PodCopy::WhatTheRecordIs(type), caption);
    else
      what = QStringLiteral("record type %1, %2; a run stops here with \"%3\", before any data")
                 .arg(typeText, PodCopy::WhatTheRecordIs(type), caption);
    Find(index, HexRecord::TypeColumn, what);
    FileCheck::Finding& stop = m_check.Findings.last();
    stop.StopsTheRun = true;
    // Made only for a file that needs it: a copy holds the file's record lines once more.
    const PodCopy copy = PodCopy::Of(m_file);
    stop.Advice = copy.Advice(m_file.FileName());
    if (copy.Possible()) stop.Remedy = PodCopy::Command(m_file.FileName());
  }

  // The end record with blanks or tabs after it, which the run takes for another record.
  static bool EndsInBlanks(QByteArrayView line) {
    while (line.endsWith(' ') || line.endsWith('\t')) line.chop(1);
    return line == HexRecord::EndRecord;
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
    m_check.Findings.append({m_file.FileLine(index), column, text, runGoesOn, false, {}, {}});
  }

  const FirmwareFile& m_file;
  FileCheck& m_check;
  AddressCoverage m_covered;
  quint32 m_base = 0;         // from the last extended address record
  bool m_stopped = false;     // a run stops at a record already found
  bool m_ended = false;       // an end record, or a record of its type, ends the reading
  bool m_dataBefore = false;  // a run sends a data record before the one it stops at
};

}  // namespace

FileCheck FileCheck::Of(const QString& fileName) {
  FileCheck check;
  std::optional<FirmwareFile> file;
  try {
    file.emplace(FirmwareFile::Load(fileName));
  } catch (const RecordRefusal& refusal) {
    check.Findings.append({0, 0, refusal.Finding(), false, false, {}, {}});
    return check;
  }
  check.RecordLines = file->Count();
  check.FileSize = file->Size();
  check.FileSha256 = file->Sha256();
  if (file->TotalChars() == 0) {
    Finding noCommands;
    noCommands.Text = QStringLiteral("no line begins with \":\": a run ends at once with \"%1\"")
                          .arg(Caption(Outcome::NoCommands));
    noCommands.StopsTheRun = true;
    check.Findings.append(noCommands);
    return check;
  }

  // The run's own check before anything is sent: its refusal, word for word, but for the
  // words on what was sent.
  try {
    CheckRecordLines(*file, AddressRecords::SentAsIs);
  } catch (const RecordRefusal& refusal) {
    check.Findings.append({0, 0, refusal.Finding(), false, false, {}, {}});
  }
  Walk(*file, check).Run();
  return check;
}

namespace {

// An address, in four hexadecimal digits or more: the file's own may lie beyond 16 bits.
QString HexAddress(quint64 value) {
  return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

QString Where(const FileCheck::Finding& finding) {
  if (finding.Line == 0) return QStringLiteral("file: ");
  return QStringLiteral("line %1, column %2: ").arg(finding.Line).arg(finding.Column);
}

}  // namespace

QString CheckReport(const FileCheck& check) {
  QString report;
  for (const FileCheck::Finding& finding : check.Findings) {
    report += Where(finding) + finding.Text + '\n';
    if (!finding.Advice.isEmpty()) report += QStringLiteral("  ") + finding.Advice + '\n';
  }
  const auto address = [](const std::optional<quint64>& value) {
    return value ? HexAddress(*value) : QStringLiteral("none");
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
                                {"run_goes_on", finding.RunGoesOn},
                                {"remedy", finding.Remedy.isEmpty() ? QJsonValue(QJsonValue::Null)
                                                                    : QJsonValue(finding.Remedy)}});
  const auto address = [](const std::optional<quint64>& value) {
    return value ? QJsonValue(HexAddress(*value)) : QJsonValue(QJsonValue::Null);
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

const FileCheck::Finding* FileCheck::Stop() const {
  const auto first = std::find_if(Findings.cbegin(), Findings.cend(),
                                  [](const Finding& finding) { return !finding.RunGoesOn; });
  return first != Findings.cend() && first->StopsTheRun ? &*first : nullptr;
}

QString StopRefusal(const QString& fileName, const FileCheck& check, bool sendAsIs) {
  const FileCheck::Finding* stop = check.Stop();
  if (!stop) return {};
  if (stop->Line == 0)
    return QStringLiteral("The file \"%1\" holds no record line: %2. Nothing was sent to the Pod.")
        .arg(fileName, stop->Text);
  if (sendAsIs) return {};
  QString text =
      QStringLiteral(
          "Line %1 of \"%2\", column %3: %4. Nothing was sent to the Pod "
          "(--send-as-is sends the file as it is).")
          .arg(QString::number(stop->Line), fileName, QString::number(stop->Column), stop->Text);
  if (!stop->Advice.isEmpty()) text += '\n' + stop->Advice;
  return text;
}
