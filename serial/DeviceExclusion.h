#pragma once

#include <QString>

// Exclusive use of a serial device, taken at the device itself as far as Linux allows: an
// advisory lock on the device that careful programs take too, TIOCEXCL against later opens, and
// who holds the lock file that Qt SerialPort and the UUCP tools keep under the device's name.
namespace DeviceExclusion {

// The device behind a link such as $KESTREL_COM_DIR/COM5; the path itself when nothing is there.
QString Resolved(const QString& path);

// Who holds the device, as "program (process n)": its lock file's process, or the process that
// holds an flock on it (/proc/locks); empty when nobody does. Reads only.
QString LockHolder(const QString& device);

// Takes the open device for this process alone; false when another program holds it.
bool Take(int fd);

// Lets later opens of the device through again.
void Release(int fd);

}  // namespace DeviceExclusion
