#include "CheckRecordLines.h"

#include "FirmwareFile.h"
#include "HexToInt.h"
#include "UploadError.h"
#include "VisibleBytes.h"

namespace {

// Columns count from 1, the record mark ':' being column 1.
constexpr int kCountColumn = 2;
constexpr int kTypeColumn = 8;
constexpr int kHeaderEnd = 9;

int LastColumn(int count) { return kHeaderEnd + 2 * count + 2; }

QString FieldAt(int column, int count) {
  if (column < 4) return QStringLiteral("the byte count");
  if (column < kTypeColumn) return QStringLiteral("the load address");
  if (column <= kHeaderEnd) return QStringLiteral("the record type");
  if (column <= kHeaderEnd + 2 * count) return QStringLiteral("data byte %1").arg((column - 8) / 2);
  return QStringLiteral("the checksum");
}

class LineCheck {
 public:
  LineCheck(const FirmwareFile& file, qsizetype index)
      : m_file(file), m_index(index), m_line(file.Line(index)) {}

  // True for a data record, which has passed every check; false for the line that ends the data.
  bool Check() const {
    // The run takes these two first, as far as the line holds them, to know what the line is.
    CheckField(kCountColumn, 2);
    CheckField(kTypeColumn, 2);
    if (HexToInt(RecordField(m_line, kTypeColumn, 2)) != 0) return false;
    const int count = HexToInt(RecordField(m_line, kCountColumn, 2));
    const int lastColumn = LastColumn(count);
    CheckDigits(kCountColumn, lastColumn, count);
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
  void CheckField(int first, int length) const {
    const QByteArrayView field = RecordField(m_line, first, length);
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
    if (column > kHeaderEnd)
      what += QStringLiteral(" (a record of %1 data bytes runs to column %2)")
                  .arg(count)
                  .arg(LastColumn(count));
    Refuse(what);
  }

  [[noreturn]] void Refuse(const QString& what) const {
    throw UploadError(QStringLiteral("Line %1 of \"%2\" cannot be sent: %3. Nothing was sent to "
                                     "the Pod.")
                          .arg(m_file.FileLine(m_index))
                          .arg(m_file.FileName(), what)
                          .toStdString());
  }

  const FirmwareFile& m_file;
  qsizetype m_index;
  QByteArrayView m_line;
};

}  // namespace

void CheckRecordLines(const FirmwareFile& file) {
  for (qsizetype index = 0; index < file.Count(); ++index)
    if (!LineCheck(file, index).Check()) return;
}
