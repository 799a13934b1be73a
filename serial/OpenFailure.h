#pragma once

#include "ComFolder.h"

#include <QList>
#include <QString>

// Why a port did not open, in words that say what to do; the window and kestrel-cli put them
// after "Failed to connect: ".
namespace OpenFailure {

// "COM5 names /dev/ttyS4, which does not exist." with the adapters that are there and their
// numbers, or that none is plugged in. port: "COM5", or a device path as given. trouble: why the
// adapters may be missing or unnumbered (ComFolder::Trouble), said after them.
QString Missing(const QString& port, const QString& named,
                const QList<ComFolder::Adapter>& adapters, const QString& trouble = {});

// "COM5 names /dev/ttyS4, which is no serial port on this machine." with the adapters.
QString NoPort(const QString& port, const QString& device,
               const QList<ComFolder::Adapter>& adapters, const QString& trouble = {});

// The device refused this user: who may open it, and how to become one of them.
QString PermissionDenied(const QString& port, const QString& device);

// Another program holds the device: "COM5 (/dev/pts/2): in use by minicom (process 20209)", or
// "another program" where it cannot be named. The same whoever runs Kestrel.
QString InUse(const QString& port, const QString& device, const QString& holder);

// A lock file names a process that has ended, but this user may not take it away: "COM5
// (/dev/pts/2): its lock file /var/lock/LCK..pts_2 is left by process 20209, which has ended,
// and only its owner or root may remove it (sudo rm /var/lock/LCK..pts_2)."
QString StaleLock(const QString& port, const QString& device, const QString& lockFile, qint64 pid);

// "Adapters here: COM3 FTDI FT232R USB UART (A10K3ZQ) on /dev/ttyUSB0." or that there are none.
// In place of "No USB serial adapter is plugged in.", the trouble where there is one.
QString AdaptersHere(const QList<ComFolder::Adapter>& adapters, const QString& trouble = {});
// The same without the devices, for the window's COM Port box: "Adapters here: COM3 FTDI FT232R
// USB UART (A10K3ZQ)."
QString AdaptersNamed(const QList<ComFolder::Adapter>& adapters, const QString& trouble = {});

}  // namespace OpenFailure
