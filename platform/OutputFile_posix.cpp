#include "OutputFile.h"

#include "WritePath.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString ErrnoText(int error) {
  return QString::fromStdString(std::generic_category().message(error));
}

QByteArray Encoded(const QString& path) { return QFile::encodeName(path); }

std::optional<struct stat> Stat(const QString& path) {
  struct stat info = {};
  if (::stat(Encoded(path).constData(), &info) != 0) return std::nullopt;
  return info;
}

std::optional<struct stat> LinkStat(const QString& path) {
  struct stat info = {};
  if (::lstat(Encoded(path).constData(), &info) != 0) return std::nullopt;
  return info;
}

QString Folder(const QString& path) { return QFileInfo(path).path(); }

QString NotARegularFile(const QString& path) {
  return QStringLiteral(
             "\"%1\" is not a regular file (a device, FIFO, socket or folder): a log is only "
             "ever written to a file of its own")
      .arg(path);
}

}  // namespace

QString OutputFile::Refusal(const QString& path) {
  const WritePath where(path, true);
  if (!where.Refusal().isEmpty()) return where.Refusal();
  struct stat there = {};
  if (where.Folder() >= 0 &&
      ::fstatat(where.Folder(), where.Name().constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
      !S_ISREG(there.st_mode))
    return NotARegularFile(path);
  return {};
}

QString OutputFile::Identity(const QString& path) {
  const auto key = [](const struct stat& info) {
    return QStringLiteral("%1:%2").arg(quint64(info.st_dev)).arg(quint64(info.st_ino));
  };
  if (const std::optional<struct stat> target = Stat(path)) return key(*target);
  if (const std::optional<struct stat> link = LinkStat(path)) return key(*link);
  if (const std::optional<struct stat> folder = Stat(Folder(path)))
    return key(*folder) + '/' + QFileInfo(path).fileName();
  return {};
}

bool OutputFile::Open(const QString& path, Mode mode, QString& reason) {
  Close();
  // O_NONBLOCK: a FIFO put in the name's place fails at once instead of waiting for a reader.
  // Appending reads the last byte, to start on a line of its own.
  const int flags =
      (mode == Mode::Append ? O_RDWR | O_APPEND : O_WRONLY) | O_CREAT | O_NOCTTY | O_NONBLOCK;
  int fd = -1;
  // Looked at again: the name may have changed hands since the command line was read. A link
  // put at the name between the look and the open fails the open, and is judged in turn.
  for (int look = 0; fd < 0; ++look) {
    const WritePath where(path, true);
    reason = where.Refusal();
    if (!reason.isEmpty()) return false;
    fd = where.Open(flags, 0666);
    if (fd < 0 && (errno != ELOOP || look == 8)) {
      reason = ErrnoText(errno);
      return false;
    }
  }
  auto closeFile = qScopeGuard([fd] { ::close(fd); });
  // What was opened is judged, not the name: no link was followed to it.
  struct stat opened = {};
  if (::fstat(fd, &opened) != 0) {
    reason = ErrnoText(errno);
    return false;
  }
  if (!S_ISREG(opened.st_mode)) {
    reason = NotARegularFile(path);
    return false;
  }
  if (mode == Mode::Replace && ::ftruncate(fd, 0) != 0) {
    reason = ErrnoText(errno);
    return false;
  }
  closeFile.dismiss();
  m_fd = fd;
  return true;
}

namespace {

// Writes all of text; the errno of the write that failed otherwise.
int WriteAll(int fd, const char* text, qsizetype size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, text, size_t(size));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    text += written;
    size -= written;
  }
  return 0;
}

}  // namespace

bool OutputFile::Write(const QByteArray& text, QString& reason) {
  if (const int error = WriteAll(m_fd, text.constData(), text.size())) {
    reason = ErrnoText(error);
    return false;
  }
  return true;
}

OutputFile::Appended OutputFile::AppendLine(const QByteArray& line, QString& reason) {
  // Every Kestrel that appends takes this lock: between the look at the end and the write, and
  // while a failed write is taken back, no other line comes in.
  while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return Appended::LockHeld;
    reason = ErrnoText(errno);
    return Appended::Failed;
  }
  const auto unlock = qScopeGuard([this] { ::flock(m_fd, LOCK_UN); });
  struct stat before = {};
  if (::fstat(m_fd, &before) != 0) {
    reason = ErrnoText(errno);
    return Appended::Failed;
  }
  QByteArray text = line;
  char last = '\n';
  if (before.st_size > 0 && ::pread(m_fd, &last, 1, before.st_size - 1) < 0) {
    reason = ErrnoText(errno);
    return Appended::Failed;
  }
  if (last != '\n') text.prepend('\n');  // a fragment left by an earlier writer stays apart
  const int error = WriteAll(m_fd, text.constData(), text.size());
  if (error == 0) return Appended::Whole;
  reason = ErrnoText(error);
  if (::ftruncate(m_fd, before.st_size) != 0)
    reason += QStringLiteral("; what was written of it could not be taken back: %1")
                  .arg(ErrnoText(errno));
  return Appended::Failed;
}

void OutputFile::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}
