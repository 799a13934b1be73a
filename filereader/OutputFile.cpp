#include "OutputFile.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <pwd.h>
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

QString UserName(uid_t uid) {
  struct passwd entry = {};
  struct passwd* found = nullptr;
  char buffer[1024];
  if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
    return QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(found->pw_name)).arg(uid);
  return QString::number(uid);
}

QString Folder(const QString& path) { return QFileInfo(path).path(); }

// The link at path may be followed: it is the user's own or its folder owner's.
QString LinkRefusal(const QString& path, const struct stat& link) {
  if (link.st_uid == ::geteuid()) return {};
  const std::optional<struct stat> folder = Stat(Folder(path));
  if (folder && folder->st_uid == link.st_uid) return {};
  return QStringLiteral(
             "\"%1\" is a symbolic link of user %2 in a folder of user %3: a link is followed "
             "only when it belongs to you or to the folder's owner")
      .arg(path, UserName(link.st_uid),
           folder ? UserName(folder->st_uid) : QStringLiteral("unknown"));
}

QString NotARegularFile(const QString& path) {
  return QStringLiteral(
             "\"%1\" is not a regular file (a device, FIFO, socket or folder): a log is only "
             "ever written to a file of its own")
      .arg(path);
}

bool Same(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

QString OutputFile::Refusal(const QString& path) {
  const std::optional<struct stat> link = LinkStat(path);
  if (!link) return {};
  if (S_ISLNK(link->st_mode)) {
    if (QString refusal = LinkRefusal(path, *link); !refusal.isEmpty()) return refusal;
  }
  const std::optional<struct stat> target = Stat(path);
  if (target && !S_ISREG(target->st_mode)) return NotARegularFile(path);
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
  // Looked at again: the name may have changed hands since the command line was read.
  reason = Refusal(path);
  if (!reason.isEmpty()) return false;
  const std::optional<struct stat> link = LinkStat(path);
  const bool throughLink = link && S_ISLNK(link->st_mode);
  // O_NONBLOCK: a FIFO put in the name's place fails at once instead of waiting for a reader.
  // Appending reads the last byte, to start on a line of its own.
  int flags = (mode == Mode::Append ? O_RDWR | O_APPEND : O_WRONLY) | O_CREAT | O_CLOEXEC |
              O_NOCTTY | O_NONBLOCK;
  if (!throughLink) flags |= O_NOFOLLOW;  // a link put in its place since is not followed
  const int fd = ::open(Encoded(path).constData(), flags, 0666);
  if (fd < 0) {
    reason = errno == ELOOP ? Refusal(path) : ErrnoText(errno);
    if (reason.isEmpty()) reason = ErrnoText(ELOOP);
    return false;
  }
  auto closeFile = qScopeGuard([fd] { ::close(fd); });
  struct stat opened = {};
  if (::fstat(fd, &opened) != 0) {
    reason = ErrnoText(errno);
    return false;
  }
  if (!S_ISREG(opened.st_mode)) {
    reason = NotARegularFile(path);
    return false;
  }
  if (throughLink) {
    // The file opened must be the one that the link, still the one judged, names now: a link
    // swapped in for the open and back again is caught before anything is emptied.
    const std::optional<struct stat> linkNow = LinkStat(path);
    const std::optional<struct stat> targetNow = Stat(path);
    if (!linkNow || !Same(*linkNow, *link) || linkNow->st_uid != link->st_uid || !targetNow ||
        !Same(*targetNow, opened)) {
      reason = QStringLiteral("\"%1\" changed while it was opened").arg(path);
      return false;
    }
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

bool OutputFile::AppendLine(const QByteArray& line, QString& reason) {
  // Every Kestrel that appends takes this lock: between the look at the end and the write, and
  // while a failed write is taken back, no other line comes in.
  while (::flock(m_fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    reason = ErrnoText(errno);
    return false;
  }
  const auto unlock = qScopeGuard([this] { ::flock(m_fd, LOCK_UN); });
  struct stat before = {};
  if (::fstat(m_fd, &before) != 0) {
    reason = ErrnoText(errno);
    return false;
  }
  QByteArray text = line;
  char last = '\n';
  if (before.st_size > 0 && ::pread(m_fd, &last, 1, before.st_size - 1) < 0) {
    reason = ErrnoText(errno);
    return false;
  }
  if (last != '\n') text.prepend('\n');  // a fragment left by an earlier writer stays apart
  const int error = WriteAll(m_fd, text.constData(), text.size());
  if (error == 0) return true;
  reason = ErrnoText(error);
  if (::ftruncate(m_fd, before.st_size) != 0)
    reason += QStringLiteral("; what was written of it could not be taken back: %1")
                  .arg(ErrnoText(errno));
  return false;
}

void OutputFile::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}
