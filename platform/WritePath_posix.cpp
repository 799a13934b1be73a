#include "WritePath.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As the kernel's own limit on links in one lookup.
constexpr int kMostLinks = 40;

QByteArrayList Parts(const QByteArray& path) {
  QByteArrayList parts;
  for (const QByteArray& part : path.split('/'))
    if (!part.isEmpty() && part != ".") parts << part;
  return parts;
}

QString Joined(const QString& shown, const QByteArray& part) {
  const QString name = QFile::decodeName(part);
  if (shown.isEmpty()) return name;
  return shown.endsWith(QLatin1Char('/')) ? shown + name : shown + QLatin1Char('/') + name;
}

QString UserName(uid_t uid) {
  struct passwd entry = {};
  struct passwd* found = nullptr;
  char buffer[1024];
  if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
    return QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(found->pw_name)).arg(uid);
  return QString::number(uid);
}

int Root() { return ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC); }

}  // namespace

WritePath::WritePath(const QString& path, bool followLastLink) {
  const QByteArray encoded = QFile::encodeName(path);
  if (encoded.isEmpty()) {
    m_error = ENOENT;
    return;
  }
  const bool absolute = encoded.startsWith('/');
  m_folder = absolute ? Root() : ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (m_folder < 0) {
    m_error = errno;
    return;
  }
  Walk(Parts(encoded), absolute ? QStringLiteral("/") : QString(), followLastLink);
  if ((!m_refusal.isEmpty() || m_error != 0) && m_folder >= 0) {
    ::close(m_folder);
    m_folder = -1;
  }
}

WritePath::~WritePath() {
  if (m_folder >= 0) ::close(m_folder);
}

int WritePath::Open(int flags, mode_t mode) const {
  if (m_folder < 0) {
    errno = m_error != 0 ? m_error : EACCES;
    return -1;
  }
  return ::openat(m_folder, m_name.constData(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

void WritePath::Walk(QByteArrayList rest, QString shown, bool followLastLink) {
  int links = 0;
  while (true) {
    // A name that ends at a folder ("/", "logs/", "a/..") is no file to write.
    if (rest.isEmpty() || (rest.size() == 1 && rest.first() == "..")) {
      m_error = EISDIR;
      return;
    }
    if (rest.size() > 1) {
      if (!Enter(rest.takeFirst(), shown, rest, links)) return;
      continue;
    }
    const QByteArray last = rest.first();
    const int link = ::openat(m_folder, last.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat info = {};
    if (link < 0 || ::fstat(link, &info) != 0 || !S_ISLNK(info.st_mode)) {
      if (link >= 0) ::close(link);
      m_name = last;
      return;
    }
    if (!followLastLink) {
      ::close(link);
      m_refusal = QStringLiteral("\"%1\" is a symbolic link, and it is never written through")
                      .arg(Joined(shown, last));
      return;
    }
    QByteArray target;
    const bool followed = Follow(link, Joined(shown, last), target);
    ::close(link);
    if (!followed) return;
    if (++links > kMostLinks) {
      m_error = ELOOP;
      return;
    }
    if (target.startsWith('/')) {
      ::close(m_folder);
      m_folder = Root();
      shown = QStringLiteral("/");
    }
    rest = Parts(target);
    // A link to a folder ("logs/") is no file either.
    if (target.endsWith('/') || target.endsWith("/.") || target == ".") rest.clear();
  }
}

bool WritePath::Enter(const QByteArray& part, QString& shown, QByteArrayList& rest, int& links) {
  const int next = ::openat(m_folder, part.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  struct stat info = {};
  if (next < 0 || ::fstat(next, &info) != 0) {
    m_error = errno;
    if (next >= 0) ::close(next);
    return false;
  }
  const QString here = Joined(shown, part);
  if (S_ISLNK(info.st_mode)) {
    QByteArray target;
    const bool followed = Follow(next, here, target);
    ::close(next);
    if (!followed) return false;
    if (++links > kMostLinks) {
      m_error = ELOOP;
      return false;
    }
    if (target.startsWith('/')) {
      ::close(m_folder);
      m_folder = Root();
      shown = QStringLiteral("/");
      if (m_folder < 0) {
        m_error = errno;
        return false;
      }
    }
    rest = Parts(target) + rest;
    return true;
  }
  if (!S_ISDIR(info.st_mode)) {
    ::close(next);
    m_error = ENOTDIR;
    return false;
  }
  ::close(m_folder);
  m_folder = next;
  shown = here;
  return true;
}

bool WritePath::Follow(int link, const QString& shown, QByteArray& target) {
  struct stat info = {};
  if (::fstat(link, &info) != 0) {
    m_error = errno;
    return false;
  }
  if (info.st_uid != ::geteuid() && info.st_uid != 0) {
    m_refusal = QStringLiteral(
                    "\"%1\" is a symbolic link of user %2: a link on the way to a file that "
                    "Kestrel writes is followed only when it belongs to you or to root")
                    .arg(shown, UserName(info.st_uid));
    return false;
  }
  char buffer[PATH_MAX];
  const ssize_t size = ::readlinkat(link, "", buffer, sizeof buffer);
  if (size < 0 || size_t(size) >= sizeof buffer) {
    m_error = size < 0 ? errno : ENAMETOOLONG;
    return false;
  }
  target = QByteArray(buffer, qsizetype(size));
  return true;
}
