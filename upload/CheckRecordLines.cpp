#include "CheckRecordLines.h"

#include "ByteNames.h"

#include "FirmwareFile.h"
#include "HexRecord.h"
#include "HexToInt.h"
#include "PodCopy.h"
#include "UploadError.h"
#include "VisibleBytes.h"

namespace {

QString FieldAt(int column, int count) {
  if (column < HexRecord::AddressColumn) return QStringLiteral("the byte count");
  if (column < HexRecord::TypeColumn) return QStringLiteral("the load address");
  if (column < HexRecord::DataColumn(1)) return QStringLiteral("the record type");
  if (column < HexRecord::ChecksumColumn(count))
    return QStringLiteral("data byte %1").arg((column - HexRecord::HeaderLength + 1) / 2);
  return QStringLiteral("the checksum");
}

class LineCheck {
 public:
  LineCheck(const FirmwareFile& file, qsizetype index)
      : m_file(file), m_index(index), m_line(file.Line(index)), m_record(m_line) {}

  // True for a data record, which has passed every check; false for the line that ends the data.
  bool Check() const {
    // The run takes these two first, as far as the line holds them, to know what the line is.
    CheckField(HexRecord::CountColumn);
    CheckField(HexRecord::TypeColumn);
    if (!m_record.IsData()) return false;
    const int count = m_record.Count();
    const int lastColumn = HexRecord::LastColumn(count);
    CheckDigits(HexRecord::CountColumn, lastColumn, count);
    for (qsizetype column = lastColumn + 1; column <= m_line.size(); ++column) {
      if (m_line[column - 1] == ' ') continue;
      Refuse(QStringLiteral("column %1 holds %2 after the checksum, where a record of %3 data "
                            "bytes ends at column %4 (only blanks may follow)")
                 .arg(QString::number(column), VisibleBytes(m_line.sliced(column - 1, 1)),
                      QString::number(count), QString::number(lastColumn)));
    }
    return true;
  }

 private:
  // A field as the run takes it: the digits that the line holds of it, at least one.
  void CheckField(int first) const {
    const QByteArrayView field = m_record.Field(first);
    if (field.isEmpty()) Missing(first, 0);
    CheckDigits(first, first + int(field.size()) - 1, 0);
  }

  // Columns first to last, in order: each must exist and be a hexadecimal digit.
  void CheckDigits(int first, int last, int count) const {
    for (int column = first; column <= last; ++column) {
      if (column > m_line.size()) Missing(column, count);
      if (!IsHexDigit(m_line[column - 1]))
        Refuse(QStringLiteral("column %1 holds %2 where %3 needs a hexadecimal digit")
                   .arg(QString::number(column), VisibleBytes(m_line.sliced(column - 1, 1)),
                        FieldAt(column, count)));
    }
  }

  [[noreturn]] void Missing(int column, int count) const {
    const QString end = m_file.EndsAtNul(m_index)
                            ? QStringLiteral("a NUL byte at column %1 ends the file's text")
                            : QStringLiteral("the line ends after column %1");
    QString what = end.arg(m_file.EndsAtNul(m_index) ? column : column - 1) +
                   QStringLiteral(", before the end of %1").arg(FieldAt(column, count));
    if (column > HexRecord::HeaderLength)
      what += QStringLiteral(" (a record of %1 data bytes runs to column %2)")
                  .arg(count)
                  .arg(HexRecord::LastColumn(count));
    Refuse(what);
  }

  [[noreturn]] void Refuse(const QString& what) const {
    throw RecordRefusal(
        QStringLiteral("Line %1 of \"%2\" cannot be sent: %3.")
            .arg(QString::number(m_file.FileLine(m_index)), m_file.FileName(), what));
  }

  const FirmwareFile& m_file;
  qsizetype m_index;
  QByteArrayView m_line;
  HexRecord m_record;
};

// A run would send the data before it and stop there with Bad Final Line: known now, before
// the first byte.
void RefuseAddressRecord(const FirmwareFile& file, qsizetype index) {
  const quint8 type = HexRecord(file.Line(index)).Type();
  if (!PodCopy::IsAddressRecord(type)) return;
  throw RecordRefusal(QStringLiteral("Line %1 of \"%2\" holds record type %3, %4. %5")
                          .arg(QString::number(file.FileLine(index)), file.FileName(),
                               QString::fromLatin1(HexByte(type)), PodCopy::WhatTheRecordIs(type),
                               PodCopy::Of(file).Advice(file.FileName())));
}

}  // namespace

void CheckRecordLines(const FirmwareFile& file, AddressRecords addressRecords) {
  for (qsizetype index = 0; index < file.Count(); ++index) {
    if (LineCheck(file, index).Check()) continue;
    if (addressRecords == AddressRecords::Refused) RefuseAddressRecord(file, index);
    return;
  }
  // Sending the data alone would leave the Pod in program mode with nothing to burn.
  throw RecordRefusal(QStringLiteral("The file \"%1\" ends after line %2 without the end record "
                                     "%3.")
                          .arg(file.FileName(), QString::number(file.LastFileLine()),
                               QString::fromLatin1(HexRecord::EndRecord)));
}
