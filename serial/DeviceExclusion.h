#pragma once

#include <QString>

// Exclusive use of a serial device, taken at the device itself as far as Linux allows: an
// advisory lock on the device that careful programs take too, TIOCEXCL against later opens, and
// the lock file that Qt SerialPort and the UUCP tools keep under the device's name.
namespace DeviceExclusion {

// The device behind a link such as $KESTREL_COM_DIR/COM5; the path itself when nothing is there.
QString Resolved(const QString& path);

// Who holds the device, as "program (process n)": its lock file's process while that runs, or
// the process that holds an flock on it (/proc/locks); empty when nobody does. Reads only.
QString LockHolder(const QString& device);

// Another program's hold on a device, looked at just before the device is opened, and kept
// from being undone while it is opened: a lock file whose process runs, whatever the file's
// format (a bare number, "%10d program user", Qt's lines) and age, or TIOCEXCL, which root's
// open would pass through. A lock whose process has ended is taken away here, so that the open
// never has to judge a lock; the device stays open here until the claim goes, so that the open
// that follows is not its first.
class Claim {
 public:
  explicit Claim(const QString& device);
  ~Claim();
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;

  // Why the device may not be opened now, naming it as port (the port as given, "COM5"): in
  // use by "program (process n)", or by "another program" where the hold names no process this
  // system runs, or a stale lock that this user may not take away. Empty when it is free.
  QString Refusal(const QString& port) const;

 private:
  QString m_device;
  QString m_holder;
  QString m_staleLock;  // a stale lock file left in place: this user may not remove it
  qint64 m_stalePid = 0;
  int m_fd = -1;
};

// Who holds an flock on the file at path, as "program (process n)"; empty when nobody does.
QString FlockHolder(const QString& path);

// Takes the open device for this process alone; false when another program holds it.
bool Take(int fd);

// Lets later opens of the device through again.
void Release(int fd);

}  // namespace DeviceExclusion
