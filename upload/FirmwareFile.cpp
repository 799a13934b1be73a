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
    : m_fileName(FileName), m_text(std::move(text)) {
  const qsizetype nul = m_text.indexOf('\0');  // a NUL ends the text
  const char* const begin = m_text.constData();
  const char* const end = begin + (nul < 0 ? m_text.size() : nul);
  // At most one record line per ':'. One reservation spares the copies and page faults of a
  // growing index; what an over-estimate leaves untouched costs no memory.
  m_records.reserve(size_t(std::count(begin, end, ':')));
  AdviseHugePages(m_records.data(), m_records.capacity() * sizeof(Span));

  // A line begins at the start of the text or after a CR or LF. Whether CR LF counts as one end
  // or two only decides where empty lines lie, and those go with every line that does not
  // begin with ':'.
  const auto isLineEnd = [](char c) { return c == '\r' || c == '\n'; };
  quint32 total = 0;  // 32 bits, wrapping like the measure it becomes
  for (const char* line = begin; line != end;) {
    const char* const lineEnd = std::find_if(line, end, isLineEnd);
    if (*line == ':') {
      m_records.push_back({line - begin, lineEnd - line});
      total += quint32(lineEnd - line) + 1;
    }
    line = lineEnd == end ? end : lineEnd + 1;
  }
  m_totalChars = qint32(total);
}

QByteArrayView FirmwareFile::Line(qsizetype index) const {
  if (index < 0 || index >= Count())
    throw UploadError(
        QStringLiteral("The file \"%1\" ends after %2 record lines without the end record %3.")
            .arg(m_fileName)
            .arg(Count())
            .arg(QString::fromLatin1(EndRecord))
            .toStdString());
  const Span& span = m_records[size_t(index)];
  return QByteArrayView(m_text).sliced(span.offset, span.length);
}
