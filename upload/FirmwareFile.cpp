#include "FirmwareFile.h"

#include "FileReader.h"
#include "UploadError.h"

#include <QCryptographicHash>

#include <algorithm>

namespace {

constexpr QByteArrayView kByteOrderMark{"\xEF\xBB\xBF"};

// Blanks or tabs, then ':': a record line that would otherwise go unnoticed.
bool IsIndentedRecord(const char* line, const char* lineEnd) {
  // For "  :00" first stops at the colon and the line counts as indented; a line of blanks alone
  // reaches lineEnd, which must not be read.
  const char* const first =
      std::find_if(line, lineEnd, [](char c) { return c != ' ' && c != '\t'; });
  return first != line && first != lineEnd && *first == ':';
}

}  // namespace

FirmwareFile FirmwareFile::Load(const QString& fileName) {
  FileReader reader(kSizeLimit);
  std::optional<QByteArray> text = reader.Read(fileName);
  if (!text)
    throw NothingSentError(
        QStringLiteral("Cannot read the file \"%1\": %2.").arg(fileName, reader.Error()));
  return FirmwareFile(fileName, std::move(*text));
}

FirmwareFile::FirmwareFile(const QString& fileName, QByteArray text)
    : m_fileName(fileName), m_text(std::move(text)), m_nulOffset(m_text.indexOf('\0')) {
  const char* const end = m_text.constData() + (m_nulOffset < 0 ? m_text.size() : m_nulOffset);
  const char* begin = m_text.constData();
  if (QByteArrayView(begin, end).startsWith(kByteOrderMark)) begin += kByteOrderMark.size();
  // At most one record line per ':'. One reservation spares the copies and page faults of a
  // growing index; what an over-estimate leaves untouched costs no memory.
  m_records.reserve(size_t(std::count(begin, end, ':')));

  const auto isLineEnd = [](char c) { return c == '\r' || c == '\n'; };
  quint32 total = 0;  // 32 bits, wrapping like the measure it becomes
  qint32 fileLine = 1;
  for (const char* line = begin; line != end; ++fileLine) {
    const char* const lineEnd = std::find_if(line, end, isLineEnd);
    m_lastFileLine = fileLine;
    if (*line == ':') {
      m_records.push_back({quint32(line - m_text.constData()), quint32(lineEnd - line), fileLine});
      total += quint32(lineEnd - line) + 1;
    } else if (IsIndentedRecord(line, lineEnd)) {
      throw RecordRefusal(QStringLiteral("Line %1 of \"%2\" has blanks or tabs before its \":\"; a "
                                         "record line must begin with \":\".")
                              .arg(QString::number(fileLine), m_fileName));
    }
    if (lineEnd == end) break;
    const bool crLf = *lineEnd == '\r' && lineEnd + 1 != end && lineEnd[1] == '\n';
    line = lineEnd + (crLf ? 2 : 1);
  }
  m_totalChars = qint32(total);
}

QByteArrayView FirmwareFile::Line(qsizetype index) const {
  if (index < 0 || index >= Count())
    throw UploadError(QStringLiteral("The file \"%1\" has no record line %2.")
                          .arg(m_fileName, QString::number(index + 1))
                          .toStdString());
  const Span& span = m_records[size_t(index)];
  return QByteArrayView(m_text).sliced(span.offset, span.length);
}

bool FirmwareFile::EndsAtNul(qsizetype index) const {
  const Span& span = m_records[size_t(index)];
  // Without a NUL m_nulOffset is -1, which no sum of offset and length equals.
  return qsizetype(span.offset) + span.length == m_nulOffset;
}

QByteArray FirmwareFile::Sha256() const {
  return QCryptographicHash::hash(m_text, QCryptographicHash::Sha256);
}
