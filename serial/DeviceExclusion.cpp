#include "DeviceExclusion.h"

#include <QFile>
#include <QFileInfo>

#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <cerrno>

QString DeviceExclusion::Resolved(const QString& path) {
  const QString device = QFileInfo(path).canonicalFilePath();
  return device.isEmpty() ? path : device;
}

namespace {

// "program (process n)" for a process the system still runs; empty when it is gone. A lock file
// that names its program is stale once its process id runs another program, as QLockFile rules.
QString Running(qint64 pid, QString program) {
  if (pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)) return {};
  const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
  if (!program.isEmpty() && !exe.isEmpty() && QFileInfo(exe).fileName() != program) return {};
  if (program.isEmpty()) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (comm.open(QIODevice::ReadOnly)) program = QString::fromLocal8Bit(comm.readAll()).trimmed();
  }
  return program.isEmpty() ? QStringLiteral("process %1").arg(pid)
                           : QStringLiteral("%1 (process %2)").arg(program).arg(pid);
}

// The lock file that Qt SerialPort and the UUCP tools keep under /var/lock, named after the
// path below /dev: its first line is the process id, Qt's second the program. Read, never
// taken: looking must not write.
QString LockFileHolder(const QString& device) {
  QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
  name.replace(QLatin1Char('/'), QLatin1Char('_'));
  QFile lock(QStringLiteral("/var/lock/LCK..") + name);
  if (!lock.open(QIODevice::ReadOnly)) return {};
  const QList<QByteArray> lines = lock.read(4096).split('\n');
  bool isNumber = false;
  const qint64 pid = lines.value(0).trimmed().toLongLong(&isNumber);
  if (!isNumber) return {};
  return Running(pid, QString::fromLocal8Bit(lines.value(1).trimmed()));
}

// An flock on the device itself, as /proc/locks lists it: "1: FLOCK ADVISORY WRITE pid
// major:minor:inode ...", the numbers of the file system's device in hexadecimal.
QString FlockHolder(const QString& device) {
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
    const QString holder = Running(fields[4].toLongLong(), {});
    if (!holder.isEmpty()) return holder;
  }
  return {};
}

}  // namespace

QString DeviceExclusion::LockHolder(const QString& device) {
  const QString holder = LockFileHolder(device);
  return holder.isEmpty() ? FlockHolder(device) : holder;
}

bool DeviceExclusion::Take(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return false;
  ::ioctl(fd, TIOCEXCL);
  return true;
}

void DeviceExclusion::Release(int fd) { ::ioctl(fd, TIOCNXCL); }
