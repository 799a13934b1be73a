#include "FileReader.h"

#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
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

QString NotARegularFile(mode_t mode) {
  if (S_ISDIR(mode)) return QStringLiteral("it is a directory, not a file");
  if (S_ISFIFO(mode)) return QStringLiteral("it is a FIFO (a named pipe), not a regular file");
  if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("it is a device, not a regular file");
  if (S_ISSOCK(mode)) return QStringLiteral("it is a socket, not a regular file");
  return QStringLiteral("it is not a regular file");
}

}  // namespace

std::optional<QByteArray> FileReader::Read(const QString& path) {
  // Without O_NONBLOCK, opening a FIFO that nobody writes would wait for a writer for good.
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return FailWithErrno(errno);
  const auto closeFile = qScopeGuard([fd] { ::close(fd); });
  struct stat info = {};
  if (::fstat(fd, &info) != 0) return FailWithErrno(errno);
  if (!S_ISREG(info.st_mode)) return Fail(NotARegularFile(info.st_mode));
  if (info.st_size > m_sizeLimit) return Fail(TooLarge(info.st_size));
  // Linux cannot deny others the right to write while we read; a shared advisory lock keeps
  // out the writers that lock too, and a writer holding its lock makes the read fail rather
  // than see half a file. Closing the file drops the lock.
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK)
      return Fail(QStringLiteral("another program holds a lock on it while it writes it"));
    return FailWithErrno(errno);
  }

  // One byte more than the size it had: a file that has grown since shows it at once.
  QByteArray text(qsizetype(info.st_size) + 1, Qt::Uninitialized);
  AdviseHugePages(text.constData(), size_t(text.size()));
  qsizetype filled = 0;
  for (;;) {
    if (filled == text.size()) {
      if (filled > m_sizeLimit) return Fail(TooLarge(filled));
      text.resize(std::min<qsizetype>(2 * filled, m_sizeLimit + 1));
    }
    const ssize_t got = ::read(fd, text.data() + filled, size_t(text.size() - filled));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return FailWithErrno(errno);
    if (got == 0) break;
    filled += got;
  }
  text.truncate(filled);
  return text;
}
