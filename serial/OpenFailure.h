#pragma once

#include "ComFolder.h"

#include <QList>
#include <QString>

// Why a port did not open, in words that say what to do; the window and kestrel-cli put them
// after "Failed to connect: ".
namespace OpenFailure {

// "COM5 names /dev/ttyS4, which does not exist." with the adapters that are there and their
// numbers, or that none is plugged in. port: "COM5", or a device path as given.
QString Missing(const QString& port, const QString& named,
                const QList<ComFolder::Adapter>& adapters);

// "COM5 names /dev/ttyS4, which is no serial port on this machine." with the adapters.
QString NoPort(const QString& port, const QString& device,
               const QList<ComFolder::Adapter>& adapters);

// The device refused this user: who may open it, and how to become one of them.
QString PermissionDenied(const QString& port, const QString& device);

// "Adapters here: COM3 FTDI FT232R USB UART (A10K3ZQ) on /dev/ttyUSB0." or that there are none.
QString AdaptersHere(const QList<ComFolder::Adapter>& adapters);
// The same without the devices, for the window's COM Port box: "Adapters here: COM3 FTDI FT232R
// USB UART (A10K3ZQ)."
QString AdaptersNamed(const QList<ComFolder::Adapter>& adapters);

}  // namespace OpenFailure
