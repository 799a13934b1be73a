#include "DeviceExclusion.h"

#include "OpenFailure.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

QString DeviceExclusion::Resolved(const QString& path) {
  const QString device = QFileInfo(path).canonicalFilePath();
  return device.isEmpty() ? path : device;
}

namespace {

const QString kAnotherProgram = QStringLiteral("another program");

// Whether the system still runs process pid, whoever owns it. A zombie has ended: it holds no
// device, and its parent may never collect it.
bool Alive(qint64 pid) {
  if (pid <= 0 || pid != qint64(pid_t(pid))) return false;
  if (::kill(pid_t(pid), 0) != 0 && errno != EPERM) return false;
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray fields = stat.readAll();
  return fields.mid(fields.lastIndexOf(')') + 2, 1) != "Z";
}

// "program (process n)": the name the system gives the process, else the one its lock file
// gives.
QString Named(qint64 pid, QString program) {
  QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
  if (comm.open(QIODevice::ReadOnly)) {
    const QString running = QString::fromLocal8Bit(comm.readAll()).trimmed();
    if (!running.isEmpty()) program = running;
  }
  return program.isEmpty() ? QStringLiteral("process %1").arg(pid)
                           : QStringLiteral("%1 (process %2)").arg(program).arg(pid);
}

// What a lock file says: the process number first, in text ("%10d\n", "%10d minicom root\n",
// Qt's "pid\napp\nhost\n...") or as the four bytes of the binary form; then, where given, the
// program.
struct LockContent {
  qint64 Pid = 0;  // 0: the file names no process
  QString Program;
};

LockContent Parsed(const QByteArray& content) {
  LockContent lock;
  const QList<QByteArray> words = content.simplified().split(' ');
  bool isNumber = false;
  const qint64 pid = words.value(0).toLongLong(&isNumber);
  if (isNumber && pid > 0) {
    lock.Pid = pid;
    lock.Program = QString::fromLocal8Bit(words.value(1));
  } else if (content.size() == int(sizeof(qint32))) {
    qint32 binary = 0;
    std::memcpy(&binary, content.constData(), sizeof binary);
    if (binary > 0) lock.Pid = binary;
  }
  return lock;
}

// The lock file that Qt SerialPort and the UUCP tools keep under /var/lock, named after the
// path below /dev.
QString LockFilePath(const QString& device) {
  QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
  name.replace(QLatin1Char('/'), QLatin1Char('_'));
  return QStringLiteral("/var/lock/LCK..") + name;
}

QByteArray ReadLock(int fd) {
  char buffer[4096];
  const ssize_t count = ::pread(fd, buffer, sizeof buffer, 0);
  return count > 0 ? QByteArray(buffer, qsizetype(count)) : QByteArray();
}

}  // namespace

// /proc/locks lists an flock: "1: FLOCK ADVISORY WRITE pid
// major:minor:inode ...", the numbers of the file system's device in hexadecimal.
QString DeviceExclusion::FlockHolder(const QString& device) {
  struct stat node {};
  if (::stat(device.toLocal8Bit().constData(), &node) != 0) return {};
  const QByteArray where = QByteArray::number(major(node.st_dev), 16).rightJustified(2, '0') + ':' +
                           QByteArray::number(minor(node.st_dev), 16).rightJustified(2, '0') + ':' +
                           QByteArray::number(quint64(node.st_ino));
  QFile locks(QStringLiteral("/proc/locks"));
  if (!locks.open(QIODevice::ReadOnly)) return {};
  for (const QByteArray& line : locks.readAll().split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    // A process waiting for the lock is listed with "->" after the number.
    if (fields.size() < 6 || fields[1] != "FLOCK" || fields[5] != where) continue;
    const qint64 pid = fields[4].toLongLong();
    if (Alive(pid)) return Named(pid, {});
  }
  return {};
}

QString DeviceExclusion::LockHolder(const QString& device) {
  QFile lock(LockFilePath(device));
  if (lock.open(QIODevice::ReadOnly)) {
    const LockContent content = Parsed(lock.read(4096));
    if (Alive(content.Pid)) return Named(content.Pid, content.Program);
  }
  return FlockHolder(device);
}

namespace {

// The live holder of the device's lock file, or empty after taking away a stale one; stalePid
// says which process a stale lock that could not be taken away names.
QString ClaimLockFile(const QString& device, qint64& stalePid) {
  const QByteArray path = QFile::encodeName(LockFilePath(device));
  const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  const LockContent content = Parsed(ReadLock(fd));
  if (Alive(content.Pid)) return Named(content.Pid, content.Program);
  // A lock file that its maker still holds is live even where its number means nothing here
  // (another process namespace); Qt's keep such a hold for their whole life.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return kAnotherProgram;
  // A file that names no process may still be being written: the open judges it by its age.
  if (content.Pid == 0) return {};
  // Taken away only while it is still the file that was judged.
  struct stat opened {};
  struct stat there {};
  if (::fstat(fd, &opened) == 0 && ::lstat(path.constData(), &there) == 0 &&
      opened.st_dev == there.st_dev && opened.st_ino == there.st_ino &&
      Parsed(ReadLock(fd)).Pid == content.Pid && ::unlink(path.constData()) != 0 &&
      (errno == EPERM || errno == EACCES || errno == EROFS))
    stalePid = content.Pid;
  return {};
}

}  // namespace

DeviceExclusion::Claim::Claim(const QString& device) : m_device(device) {
  m_holder = ClaimLockFile(device, m_stalePid);
  if (m_stalePid != 0) m_staleLock = LockFilePath(device);
  if (!m_holder.isEmpty() || m_stalePid != 0) return;
  m_fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  int exclusive = 0;
  if ((m_fd < 0 && errno == EBUSY) ||
      (m_fd >= 0 && ::ioctl(m_fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0)) {
    m_holder = LockHolder(device);
    if (m_holder.isEmpty()) m_holder = kAnotherProgram;
  }
}

QString DeviceExclusion::Claim::Refusal(const QString& port) const {
  if (!m_holder.isEmpty()) return OpenFailure::InUse(port, m_device, m_holder);
  if (m_stalePid != 0) return OpenFailure::StaleLock(port, m_device, m_staleLock, m_stalePid);
  return {};
}

DeviceExclusion::Claim::~Claim() {
  if (m_fd >= 0) ::close(m_fd);
}

bool DeviceExclusion::Take(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return false;
  ::ioctl(fd, TIOCEXCL);
  return true;
}

void DeviceExclusion::Release(int fd) { ::ioctl(fd, TIOCNXCL); }
