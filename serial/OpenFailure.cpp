/*
 * Builds the sentences that tell a user why a port did not open; SerialLink's open and
 * DeviceExclusion's claim call in here once they know the cause. The texts name the port as it was
 * given and add the device where the two differ, so a device path given directly is not said
 * twice. Missing and NoPort close with the list of adapters that Listed joins. Missing and
 * PermissionDenied also look at the file system when called, so they describe the device as it is
 * then, not as it was when the open failed.
 */
#include "OpenFailure.h"

#include "ComName.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>
#include <QStringList>

namespace {

// The trouble must be a whole sentence, since it is set after a full stop or stands alone. With no
// adapters it replaces the claim that none is plugged in, which it may contradict.
QString Listed(const QList<ComFolder::Adapter>& adapters, bool withDevices,
               const QString& trouble) {
  if (adapters.isEmpty())
    return trouble.isEmpty() ? QStringLiteral("No USB serial adapter is plugged in.") : trouble;
  QStringList each;
  for (const ComFolder::Adapter& adapter : adapters) {
    QString one = ComFolder::Describe(adapter);
    // A Number of 0 or below gets no COM name, so such an adapter is listed by its description
    // alone.
    if (adapter.Number > 0) one.prepend(ComName(adapter.Number) + QLatin1Char(' '));
    if (withDevices) one += QStringLiteral(" on ") + adapter.Device;
    each << one;
  }
  const QString here = QStringLiteral("Adapters here: %1.").arg(each.join(QStringLiteral(", ")));
  return trouble.isEmpty() ? here : here + QLatin1Char(' ') + trouble;
}

}  // namespace

QString OpenFailure::AdaptersHere(const QList<ComFolder::Adapter>& adapters,
                                  const QString& trouble) {
  return Listed(adapters, true, trouble);
}

QString OpenFailure::AdaptersNamed(const QList<ComFolder::Adapter>& adapters,
                                   const QString& trouble) {
  return Listed(adapters, false, trouble);
}

QString OpenFailure::Missing(const QString& port, const QString& named,
                             const QList<ComFolder::Adapter>& adapters, const QString& trouble) {
  struct stat node {};
  // stat follows links to their end, so ELOOP tells a circle of links from a target that is not
  // there. errno counts only after a failed stat, hence the order of the tests.
  const bool loop = !named.isEmpty() && ::stat(QFile::encodeName(named).constData(), &node) != 0 &&
                    errno == ELOOP;
  // The loop is tested before port == named, so a path that loops is never said not to exist.
  const QString what =
      named.isEmpty() ? QStringLiteral("%1 names no device.").arg(port)
      : loop ? QStringLiteral("%1 names %2, a loop of symbolic links that never reaches a device.")
                   .arg(port, named)
      : port == named ? QStringLiteral("%1 does not exist.").arg(port)
                      : QStringLiteral("%1 names %2, which does not exist.").arg(port, named);
  return what + QLatin1Char(' ') + AdaptersHere(adapters, trouble);
}

QString OpenFailure::NoPort(const QString& port, const QString& device,
                            const QList<ComFolder::Adapter>& adapters, const QString& trouble) {
  const QString what = port == device ? device : QStringLiteral("%1 names %2").arg(port, device);
  // Both texts go in through one arg call, so a "%2" inside a device path is not taken for a
  // marker.
  return QStringLiteral("%1, which is no serial port on this machine. %2")
      .arg(what, AdaptersHere(adapters, trouble));
}

QString OpenFailure::PermissionDenied(const QString& port, const QString& device) {
  const QFileInfo info(device);
  const QString group = info.group();
  const QString what = port == device ? device : QStringLiteral("%1 (%2)").arg(port, device);
  if (group.isEmpty())
    return QStringLiteral("%1: permission denied; this user may not open the device.").arg(what);
  // Joining the group helps only where the group may read and write the device; root is no
  // group to join.
  const QFileDevice::Permissions groupReadWrite = QFileDevice::ReadGroup | QFileDevice::WriteGroup;
  // Both bits must be set: mode 0660 with a group other than root goes on to the advice to join,
  // while 0640 lacks group write and names the owner instead.
  if (group == QLatin1String("root") || (info.permissions() & groupReadWrite) != groupReadWrite) {
    const QString owner = info.owner();
    if (owner.isEmpty() || owner == QLatin1String("root"))
      return QStringLiteral("%1: permission denied; only root may open it.").arg(what);
    return QStringLiteral("%1: permission denied; only the user %2 and root may open it.")
        .arg(what, owner);
  }
  return QStringLiteral(
             "%1: permission denied. Only members of the group %2 may open it: join it once "
             "(sudo adduser $USER %2), then log out and in again.")
      .arg(what, group);
}

QString OpenFailure::InUse(const QString& port, const QString& device, const QString& holder) {
  const QString what = port == device ? device : QStringLiteral("%1 (%2)").arg(port, device);
  // OpenAt passes on what LockHolder found, which is empty when no live process could be named.
  return QStringLiteral("%1: in use by %2")
      .arg(what, holder.isEmpty() ? QStringLiteral("another program") : holder);
}

QString OpenFailure::StaleLock(const QString& port, const QString& device, const QString& lockFile,
                               qint64 pid) {
  const QString what = port == device ? device : QStringLiteral("%1 (%2)").arg(port, device);
  // The first arg call fills %1 and both places of %2; the process number then takes %3, the
  // lowest marker left.
  return QStringLiteral(
             "%1: its lock file %2 is left by process %3, which has ended, and only its owner or "
             "root may remove it (sudo rm %2).")
      .arg(what, lockFile)
      .arg(pid);
}
