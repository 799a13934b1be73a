#include "DeviceExclusion.h"

#include <QFileInfo>
#include <QLockFile>

#include <sys/file.h>
#include <sys/ioctl.h>
#include <cerrno>

QString DeviceExclusion::Resolved(const QString& path) {
  const QString device = QFileInfo(path).canonicalFilePath();
  return device.isEmpty() ? path : device;
}

QString DeviceExclusion::LockHolder(const QString& device) {
  // Where Qt SerialPort locks a device on Linux: /var/lock, named after the path below /dev.
  QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
  name.replace(QLatin1Char('/'), QLatin1Char('_'));
  QLockFile lock(QStringLiteral("/var/lock/LCK..") + name);
  if (lock.tryLock(0) || lock.error() != QLockFile::LockFailedError) return {};
  qint64 pid = 0;
  QString host, program;
  if (!lock.getLockInfo(&pid, &host, &program)) return QStringLiteral("another program");
  if (program.isEmpty()) return QStringLiteral("process %1").arg(pid);
  return QStringLiteral("%1 (process %2)").arg(program).arg(pid);
}

bool DeviceExclusion::Take(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return false;
  ::ioctl(fd, TIOCEXCL);
  return true;
}

void DeviceExclusion::Release(int fd) { ::ioctl(fd, TIOCNXCL); }
