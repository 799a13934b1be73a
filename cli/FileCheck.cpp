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
#include <QRegularExpression>

#include <iterator>
#include <map>

namespace {

QString Caption(Outcome::ProgramCode code) {
  return MessageForOutcome(Outcome::Program(code), {}, 0).Caption;
}

// A word as a POSIX shell reads it back unchanged.
QString ShellWord(QString word) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+,:@%=-]+$"));
  if (word.startsWith(QLatin1Char('-'))) word.prepend(QStringLiteral("./"));
  if (plain.match(word).hasMatch()) return word;
  return '\'' + word.replace(QLatin1Char('\''), QStringLiteral("'\\''")) + '\'';
}

// "fw.hex" gives "fw-pod.hex", beside it.
QString CopyName(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot > name.lastIndexOf(QLatin1Char('/')) + 1)
    return name.left(dot) + QStringLiteral("-pod") + name.mid(dot);
  return name + QStringLiteral("-pod.hex");
}

// srecord's srec_cat writes the data alone, without start address records, at 16-bit
// addresses, and fails without writing when any data lies above 64 KB.
QString PodCopyCommand(const QString& name) {
  return QStringLiteral(
             "A copy the Pod takes, its data at 16-bit addresses and no start address (refused "
             "when data lies above 64 KB): srec_cat %1 -intel -disable=exec-start-address -o %2 "
             "-intel -address-length=2")
      .arg(ShellWord(name), ShellWord(CopyName(name)));
}

// The record types of Intel HEX that compilers write and the Pod cannot take.
enum RecordType : quint8 {
  kData = 0,
  kEndOfFile = 1,
  kExtendedSegmentAddress = 2,
  kStartSegmentAddress = 3,
  kExtendedLinearAddress = 4,
  kStartLinearAddress = 5,
};

// What a record of type is, and why the Pod cannot take it; empty for a type with no meaning.
QString WhatTheRecordIs(quint8 type) {
  const QString addresses = QStringLiteral("the Pod takes 16-bit addresses only");
  const QString start = QStringLiteral("the Pod has no use for a start address");
  switch (type) {
    case kExtendedSegmentAddress:
      return QStringLiteral("an extended segment address: ") + addresses;
    case kStartSegmentAddress:
      return QStringLiteral("a start segment address: ") + start;
    case kExtendedLinearAddress:
      return QStringLiteral("an extended linear address: ") + addresses;
    case kStartLinearAddress:
      return QStringLiteral("a start linear address: ") + start;
    default:
      return {};
  }
}

// The address ranges that data covers, merged, telling whether a new range meets bytes
// already covered. Its size follows the file's runs of data, whatever addresses they name.
class Coverage {
 public:
  // True when [first, last] meets a range already covered.
  bool Add(quint64 first, quint64 last) {
    bool overlap = false;
    auto next = m_ranges.upper_bound(first);
    if (next != m_ranges.begin()) {
      const auto before = std::prev(next);
      overlap = before->second >= first;
      if (before->second + 1 >= first) {
        first = before->first;
        last = std::max(last, before->second);
        next = m_ranges.erase(before);
      }
    }
    while (next != m_ranges.end() && next->first <= last + 1) {
      overlap = overlap || next->first <= last;
      last = std::max(last, next->second);
      next = m_ranges.erase(next);
    }
    m_ranges.emplace(first, last);
    return overlap;
  }
  std::optional<quint32> Lowest() const {
    if (m_ranges.empty()) return std::nullopt;
    return quint32(m_ranges.cbegin()->first);
  }
  std::optional<quint32> Highest() const {
    if (m_ranges.empty()) return std::nullopt;
    return quint32(m_ranges.crbegin()->second);
  }

 private:
  std::map<quint64, quint64> m_ranges;  // first -> last, apart and not touching
};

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
      if (*type == kData)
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
    if (type == kEndOfFile) m_ended = true;
    if (type != kExtendedSegmentAddress && type != kExtendedLinearAddress) return;
    const auto value =
        Converted([&] { return quint32(record.DataByte(1) << 8 | record.DataByte(2)); });
    if (value && record.Count() == 2)
      m_base = type == kExtendedSegmentAddress ? *value << 4 : *value << 16;
  }

  void Stop(qsizetype index, const HexRecord& record, quint8 type) {
    m_stopped = true;
    const QString typeText = QString::fromLatin1(record.Field(HexRecord::TypeColumn).toByteArray());
    const QString what = type == kEndOfFile ? QString() : WhatTheRecordIs(type);
    if (what.isEmpty()) {
      Find(index, HexRecord::TypeColumn,
           QStringLiteral("record type %1 and not the end record %2: a run stops here with "
                          "\"%3\"")
               .arg(typeText, QString::fromLatin1(HexRecord::EndRecord.toByteArray()),
                    Caption(Outcome::BadFinalLine)));
    } else {
      Find(index, HexRecord::TypeColumn,
           QStringLiteral("record type %1, %2; a run sends the data before it and stops here "
                          "with \"%3\"")
               .arg(typeText, what, Caption(Outcome::BadFinalLine)));
      m_check.Findings.last().Remedy = PodCopyCommand(m_file.FileName());
    }
    m_check.Findings.last().StopsTheRun = true;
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
    m_check.Findings.append({m_file.FileLine(index), column, text, runGoesOn, false, {}});
  }

  const FirmwareFile& m_file;
  FileCheck& m_check;
  Coverage m_covered;
  quint32 m_base = 0;      // from the last extended address record
  bool m_stopped = false;  // a run stops at a record already found
  bool m_ended = false;    // an end record, or a record of its type, ends the reading
};

}  // namespace

FileCheck FileCheck::Of(const QString& fileName) {
  FileCheck check;
  std::optional<FirmwareFile> file;
  try {
    file.emplace(FirmwareFile::Load(fileName));
  } catch (const RecordRefusal& refusal) {
    check.Findings.append({0, 0, refusal.Finding(), false, false, {}});
    return check;
  }
  check.RecordLines = file->Count();
  if (file->TotalChars() == 0) {
    Finding noCommands;
    noCommands.Text = QStringLiteral("no line begins with \":\": a run ends at once with \"%1\"")
                          .arg(Caption(Outcome::NoCommands));
    check.Findings.append(noCommands);
    return check;
  }

  // The run's own check before anything is sent: its refusal, word for word, but for the
  // words on what was sent.
  try {
    CheckRecordLines(*file);
  } catch (const RecordRefusal& refusal) {
    check.Findings.append({0, 0, refusal.Finding(), false, false, {}});
  }
  Walk(*file, check).Run();
  return check;
}

namespace {

// An address, in four hexadecimal digits or more: the file's own may lie beyond 16 bits.
QString HexAddress(quint32 value) {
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
    if (!finding.Remedy.isEmpty()) report += QStringLiteral("  ") + finding.Remedy + '\n';
  }
  const auto address = [](const std::optional<quint32>& value) {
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
  const auto address = [](const std::optional<quint32>& value) {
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

QString StopRefusal(const QString& fileName, const FileCheck& check) {
  const FileCheck::Finding* stop = check.Stop();
  if (!stop) return {};
  QString text =
      QStringLiteral(
          "Line %1 of \"%2\", column %3: %4. Nothing was sent to the Pod "
          "(--send-as-is sends the file as it is).")
          .arg(QString::number(stop->Line), fileName, QString::number(stop->Column), stop->Text);
  if (!stop->Remedy.isEmpty()) text += '\n' + stop->Remedy;
  return text;
}
