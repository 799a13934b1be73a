/*
 * Walks the lines of a firmware file up to its end record and rebuilds them as records whose
 * addresses need no base, or words a sentence on why that cannot be done. The walk carries the
 * base set by the latest extended address record, places each data record with it, and writes
 * lines and counts straight into the PodCopy it was given. A non-empty m_why is the one sign of
 * failure: it stops the walk, and Of then drops whatever was built so far. Data at or above 64 KB
 * is gathered to the end of the walk instead, so that one message can name all of it.
 */
#include "PodCopy.h"

#include "ByteNames.h"
#include "FirmwareFile.h"
#include "HexRecord.h"
#include "HexToInt.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <optional>

namespace {

constexpr quint64 kPodTop = 0xFFFF;  // the Pod's addresses are 16 bits

// A word as a POSIX shell reads it back unchanged.
QString ShellWord(QString word) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+,:@%=-]+$"));
  // A leading dash would make a program take the name for an option. This comes before the test
  // for plain characters, so "-fw.hex" becomes "./-fw.hex" and needs no quotes.
  if (word.startsWith(QLatin1Char('-'))) word.prepend(QStringLiteral("./"));
  if (plain.match(word).hasMatch()) return word;
  // Nothing can be escaped inside single quotes, so each quote in the name closes them, stands
  // escaped, and opens them again: it's.hex becomes 'it'\''s.hex'.
  return '\'' + word.replace(QLatin1Char('\''), QStringLiteral("'\\''")) + '\'';
}

// "dir/fw.hex" gives "fw-pod.hex".
QString CopyName(const QString& fileName) {
  const QString name = QFileInfo(fileName).fileName();
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // Only the last dot counts, so "fw.v2.hex" gives "fw.v2-pod.hex". A name whose only dot comes
  // first has no stem, and is treated like one without a dot: ".hex" gives ".hex-pod.hex".
  if (dot > 0) return name.left(dot) + QStringLiteral("-pod") + name.mid(dot);
  return name + QStringLiteral("-pod.hex");
}

// A record line whose every field is there and hexadecimal, blanks after it aside.
struct WholeRecord {
  int Count = 0;
  quint16 Address = 0;
  quint8 Type = 0;
  // A view into the line given to Whole, so it must not be used after that line's bytes are gone.
  QByteArrayView Data;  // the data bytes' digits
  bool ChecksumRight = false;
};

// Length and digits are checked before HexRecord reads any field, so callers can convert the
// digits without a failure case. A wrong checksum does not make a record less whole; it is only
// noted, and the caller decides.
std::optional<WholeRecord> Whole(QByteArrayView line) {
  while (line.endsWith(' ')) line.chop(1);
  if (line.size() < HexRecord::LastColumn(0)) return std::nullopt;
  for (const char c : line.sliced(1))
    if (!IsHexDigit(c)) return std::nullopt;
  const HexRecord record(line);
  WholeRecord whole;
  whole.Count = record.Count();
  // The count must agree with the length exactly: a line cut short and one with surplus digits
  // both fail.
  if (line.size() != HexRecord::LastColumn(whole.Count)) return std::nullopt;
  whole.Address = record.Address();
  whole.Type = record.Type();
  // Columns count from 1 and sliced() from 0, hence the 1 taken off.
  whole.Data = line.sliced(HexRecord::DataColumn(1) - 1, 2 * whole.Count);
  whole.ChecksumRight = record.ExpectedChecksum() == record.Checksum();
  return whole;
}

// A data record at a 16-bit address, its checksum made for it.
QByteArray RecordAt(quint16 address, const WholeRecord& record) {
  QByteArray line = ':' + HexByte(quint8(record.Count)) + HexWord(address) + HexByte(0) +
                    record.Data.toByteArray();
  // The checksum brings the sum of all bytes to 0 modulo 256. One byte FF at 0x1234 sums 01 + 12 +
  // 34 + 00 + FF = 0x146, kept as 0x46, so the checksum is BA. The loop starts at 1 to pass over
  // the colon.
  quint8 sum = 0;
  for (qsizetype at = 1; at < line.size(); at += 2)
    sum += quint8(HexValue(QByteArrayView(line).sliced(at, 2)).value_or(0));
  return line + HexByte(quint8(-sum));
}

// What usually puts data where range lies.
QString WhatPutsDataThere(const PodCopy::Range& range) {
  // The whole range must lie inside the window; one that only overlaps it falls through to the
  // general cause at the end.
  if (range.First >= 0x810000 && range.Last <= 0x81FFFF)
    return QStringLiteral(
        "an EEPROM section, which avr-objcopy puts at 0x810000: build the HEX "
        "file with -R .eeprom");
  if (range.First >= 0x08000000 && range.Last <= 0x0FFFFFFF)
    return QStringLiteral("flash linked at 0x08000000: the program was linked for another part");
  return QStringLiteral(
      "a boot section or tables above 64 KB: the program was linked for "
      "another part");
}

}  // namespace

// Serves one walk only: the base, the coverage and the copy it fills are never reset. It keeps
// references, so file and copy must outlive it.
class PodCopyWalk {
 public:
  PodCopyWalk(const FirmwareFile& file, PodCopy& copy) : m_file(file), m_copy(copy) {}

  void Run() {
    qsizetype index = 0;
    for (; index < m_file.Count(); ++index) {
      const QByteArrayView line = m_file.Line(index);
      const std::optional<WholeRecord> record = Whole(line);
      if (!record) return Refuse(index, QStringLiteral("is not a whole record"));
      // Leaves index on the end record, which the checks after the loop rely on; running out of
      // lines leaves it at Count().
      if (record->Type == HexRecord::EndOfFileType) break;
      if (record->Type == HexRecord::DataType) {
        Data(index, line, *record);
      } else if (record->Type == HexRecord::ExtendedSegmentAddressType ||
                 record->Type == HexRecord::ExtendedLinearAddressType) {
        if (record->Count != 2) return Refuse(index, QStringLiteral("holds no 2-byte base"));
        const quint64 value = quint64(HexValue(record->Data).value_or(0));
        m_segment = record->Type == HexRecord::ExtendedSegmentAddressType;
        // A new base replaces the old one and is not added to it. Segment 0x1000 gives 0x10000;
        // linear 0x0800 gives 0x08000000.
        m_base = m_segment ? value << 4 : value << 16;
        ++m_copy.m_addressRecords;
      } else if (PodCopy::IsAddressRecord(record->Type)) {
        ++m_copy.m_addressRecords;
      } else {
        return Refuse(index, QStringLiteral("has record type %1, which has no meaning in Intel "
                                            "HEX")
                                 .arg(QString::fromLatin1(HexByte(record->Type))));
      }
      // Data returns nothing, so a refusal made inside it shows only here.
      if (!m_copy.m_why.isEmpty()) return;
    }
    if (index == m_file.Count()) {
      m_copy.m_why = QStringLiteral(
                         "No copy can be written: the file ends without the end record "
                         "%1.")
                         .arg(QString::fromLatin1(HexRecord::EndRecord.toByteArray()));
      return;
    }
    if (Whole(m_file.Line(index))->Count != 0)
      return Refuse(index, QStringLiteral("is an end record with data bytes"));
    // Reached only if no line was refused, so a malformed line is reported in preference to lost
    // data.
    if (const QList<PodCopy::Range> high = m_high.Ranges(); !high.isEmpty()) return Lost(high);
    // Compares the raw line, so even a blank after an otherwise equal end record counts as a
    // replacement.
    m_copy.m_endReplaced = m_file.Line(index) != HexRecord::EndRecord;
    m_copy.m_lines.append(HexRecord::EndRecord.toByteArray());
    m_copy.m_afterTheEnd = m_file.Count() - index - 1;
    m_copy.m_overlaps = m_covered.Overlaps();
  }

 private:
  void Data(qsizetype index, QByteArrayView line, const WholeRecord& record) {
    const quint64 first = m_base + record.Address;
    // With a count of 0 this lies one below first, and wraps round when first is 0; both branches
    // return on an empty record before using it.
    const quint64 last = first + quint64(record.Count) - 1;
    if (m_base == 0) {
      // Sent as it stands; a record that runs past 0xFFFF goes on at 0 in the Pod.
      m_copy.m_lines.append(line.toByteArray());
      if (record.Count == 0) return;
      m_covered.Add(first, std::min(last, kPodTop));
      // Sixteen bytes at 0xFFF8 end at 0x10007: they cover 0xFFF8-0xFFFF and then 0x0000-0x0007.
      if (last > kPodTop) m_covered.Add(0, last & kPodTop);
      return;
    }
    if (record.Count == 0) return;  // no data to place
    // Within a segment the offset wraps to the segment's start, so a record that runs past
    // its end has data at base + 0xFFFF, above 64 KB, since the base is not 0.
    const bool wraps = m_segment && quint64(record.Address) + quint64(record.Count) - 1 > kPodTop;
    if (wraps || last > kPodTop) {
      // Only the part from 64 KB up is noted. With base 0x10, sixteen bytes at offset 0xFFE8 run
      // from 0xFFF8 to 0x10007, and 0x10000-0x10007 is recorded.
      m_high.Add(std::max(first, kPodTop + 1), wraps ? m_base + kPodTop : last);
      return;
    }
    if (!m_high.IsEmpty()) return;  // no copy: only the ranges are still wanted
    // The new record gets a fresh checksum, which would make damaged data look right. Records at
    // base 0 keep their own checksum and are not refused for it.
    if (!record.ChecksumRight)
      return Refuse(index, QStringLiteral("has a wrong record checksum, which a copy that moves "
                                          "the record would hide"));
    // Only a segment base gets here, since the smallest linear base other than 0 is already
    // 0x10000. The cast loses nothing because last is at most 0xFFFF. Segment 0x0100 with offset
    // 0x0020 gives 0x1020.
    m_copy.m_lines.append(RecordAt(quint16(first), record));
    ++m_copy.m_rewritten;
    m_covered.Add(first, last);
  }

  void Refuse(qsizetype index, const QString& what) {
    m_copy.m_why = QStringLiteral("No copy can be written: line %1 %2.")
                       .arg(QString::number(m_file.FileLine(index)), what);
  }

  void Lost(const QList<PodCopy::Range>& high) {
    QStringList ranges;
    QStringList causes;
    for (const PodCopy::Range& range : high) {
      ranges << PodCopy::Addresses(range);
      // Several ranges may share one cause, which is then named once.
      if (!causes.contains(WhatPutsDataThere(range))) causes << WhatPutsDataThere(range);
    }
    m_copy.m_why = QStringLiteral(
                       "No copy can help: data at %1 lies at or above 64 KB, beyond "
                       "the Pod's 16-bit addresses, and would be lost. What usually "
                       "puts it there: %2.")
                       .arg(ranges.join(QStringLiteral(", ")), causes.join(QStringLiteral("; ")));
  }

  const FirmwareFile& m_file;
  PodCopy& m_copy;
  quint64 m_base = 0;
  bool m_segment = false;
  AddressCoverage m_covered;
  AddressCoverage m_high;  // data at or above 64 KB
};

PodCopy PodCopy::Of(const FirmwareFile& file) {
  PodCopy copy;
  PodCopyWalk(file, copy).Run();
  if (copy.Possible()) return copy;
  // A fresh object, so that lines and counts gathered before the failure cannot be taken for a
  // usable copy.
  PodCopy none;  // nothing of a copy that cannot be
  none.m_why = copy.m_why;
  return none;
}

QByteArray PodCopy::Text() const {
  QByteArray text;
  for (const QByteArray& line : m_lines) text += line + '\n';
  return text;
}

bool PodCopy::IsAddressRecord(quint8 type) {
  // Relies on the four address types being consecutive, 2 to 5 in Intel HEX.
  return type >= HexRecord::ExtendedSegmentAddressType && type <= HexRecord::StartLinearAddressType;
}

QString PodCopy::WhatTheRecordIs(quint8 type) {
  const QString addresses = QStringLiteral("the Pod takes 16-bit addresses only");
  const QString start = QStringLiteral("the Pod has no use for a start address");
  switch (type) {
    case HexRecord::ExtendedSegmentAddressType:
      return QStringLiteral("an extended segment address: ") + addresses;
    case HexRecord::StartSegmentAddressType:
      return QStringLiteral("a start segment address: ") + start;
    case HexRecord::ExtendedLinearAddressType:
      return QStringLiteral("an extended linear address: ") + addresses;
    case HexRecord::StartLinearAddressType:
      return QStringLiteral("a start linear address: ") + start;
    default:
      return {};
  }
}

QString PodCopy::Command(const QString& fileName) {
  // Both names go into one arg() call, which fills the marks in a single pass, so a "%1" inside a
  // file name stays as it is.
  return QStringLiteral("kestrel-cli check --pod-copy %1 %2")
      .arg(ShellWord(CopyName(fileName)), ShellWord(fileName));
}

QString PodCopy::Advice(const QString& fileName) const {
  if (!Possible()) return m_why;
  return QStringLiteral(
             "A copy that the Pod takes holds every data byte at its address: write "
             "it with %1, then program the copy.")
      .arg(Command(fileName));
}

QString PodCopy::Addresses(const Range& range) {
  // Whole bytes, at least two: 0x3FFE, 0x010000, 0x08000000.
  const auto hex = [](quint64 value) {
    QString digits = QString::number(value, 16).toUpper();
    // Rounds the digits up to an even number, at least four: 0x8000000 has seven and is shown as
    // 0x08000000.
    return QStringLiteral("0x") +
           digits.rightJustified(std::max<qsizetype>(4, (digits.size() + 1) / 2 * 2), '0');
  };
  if (range.First == range.Last) return hex(range.First);
  return hex(range.First) + '-' + hex(range.Last);
}
