#include "FirmwareFile.h"

#include "UploadError.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The first touch of each small page is costly, most of all on a virtual machine; a large
// buffer is asked to come in huge pages before it is filled. Only its whole pages are advised.
void AdviseHugePages(const void* data, size_t size) {
  const auto page = uintptr_t(::sysconf(_SC_PAGESIZE));
  const uintptr_t first = (uintptr_t(data) + page - 1) & ~(page - 1);
  const uintptr_t last = (uintptr_t(data) + size) & ~(page - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

constexpr QByteArrayView kByteOrderMark{"\xEF\xBB\xBF"};

// Blanks or tabs, then ':': a record line that would otherwise go unnoticed.
bool IsIndentedRecord(const char* line, const char* lineEnd) {
  const char* const first =
      std::find_if(line, lineEnd, [](char c) { return c != ' ' && c != '\t'; });
  return first != line && first != lineEnd && *first == ':';
}

[[noreturn]] void CannotRead(const QString& fileName, const QString& reason) {
  throw UploadError(
      QStringLiteral("Cannot read the file \"%1\": %2").arg(fileName, reason).toStdString());
}

QByteArray ReadAll(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
    CannotRead(fileName, file.errorString());
  // Linux cannot deny others the right to write while we read; a shared advisory lock keeps
  // out the writers that lock too, and a writer holding its lock makes the read fail rather
  // than see half a file. Closing the file drops the lock.
  if (::flock(file.handle(), LOCK_SH | LOCK_NB) != 0)
    CannotRead(fileName, QString::fromStdString(std::generic_category().message(errno)));
  QByteArray text(file.size(), Qt::Uninitialized);
  AdviseHugePages(text.constData(), size_t(text.size()));
  const qint64 read = file.read(text.data(), text.size());
  if (read < 0) CannotRead(fileName, file.errorString());
  text.truncate(read);
  text += file.readAll();  // what a pipe, which tells no size, or a growing file still holds
  if (file.error() != QFileDevice::NoError) CannotRead(fileName, file.errorString());
  return text;
}

}  // namespace

FirmwareFile FirmwareFile::Load(const QString& FileName) {
  return FirmwareFile(FileName, ReadAll(FileName));
}

FirmwareFile::FirmwareFile(const QString& FileName, QByteArray text)
    : m_fileName(FileName), m_text(std::move(text)), m_nulOffset(m_text.indexOf('\0')) {
  const char* const end = m_text.constData() + (m_nulOffset < 0 ? m_text.size() : m_nulOffset);
  const char* begin = m_text.constData();
  if (QByteArrayView(begin, end).startsWith(kByteOrderMark)) begin += kByteOrderMark.size();
  // At most one record line per ':'. One reservation spares the copies and page faults of a
  // growing index; what an over-estimate leaves untouched costs no memory.
  m_records.reserve(size_t(std::count(begin, end, ':')));
  AdviseHugePages(m_records.data(), m_records.capacity() * sizeof(Span));

  const auto isLineEnd = [](char c) { return c == '\r' || c == '\n'; };
  quint32 total = 0;  // 32 bits, wrapping like the measure it becomes
  qint32 fileLine = 1;
  for (const char* line = begin; line != end; ++fileLine) {
    const char* const lineEnd = std::find_if(line, end, isLineEnd);
    if (*line == ':') {
      m_records.push_back({line - m_text.constData(), lineEnd - line, fileLine});
      total += quint32(lineEnd - line) + 1;
    } else if (IsIndentedRecord(line, lineEnd)) {
      throw UploadError(QStringLiteral("Line %1 of \"%2\" has blanks or tabs before its \":\"; a "
                                       "record line must begin with \":\". Nothing was sent to "
                                       "the Pod.")
                            .arg(fileLine)
                            .arg(m_fileName)
                            .toStdString());
    }
    if (lineEnd == end) break;
    const bool crLf = *lineEnd == '\r' && lineEnd + 1 != end && lineEnd[1] == '\n';
    line = lineEnd + (crLf ? 2 : 1);
  }
  m_totalChars = qint32(total);
}

QByteArrayView FirmwareFile::Line(qsizetype index) const {
  if (index < 0 || index >= Count())
    throw UploadError(QStringLiteral("The file \"%1\" ends after line %2 without the end record "
                                     "%3: the Pod has the data but was not asked to burn it.")
                          .arg(m_fileName,
                               QString::number(Count() == 0 ? 0 : m_records.back().fileLine),
                               QString::fromLatin1(EndRecord))
                          .toStdString());
  const Span& span = m_records[size_t(index)];
  return QByteArrayView(m_text).sliced(span.offset, span.length);
}

bool FirmwareFile::EndsAtNul(qsizetype index) const {
  const Span& span = m_records[size_t(index)];
  return span.offset + span.length == m_nulOffset;
}
