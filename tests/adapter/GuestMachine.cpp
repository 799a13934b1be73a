/*
 * Boots a QEMU guest with an emulated USB serial adapter and drives it for the tests. Commands go
 * as numbered lines to QEMU's standard input, which is the guest's serial console, and a line "@@
 * number status" coming back on standard output ends each one. That output gathers in m_console,
 * where Boot looks for "@@ ready" and Wait for a command's own marker, both turning an event loop
 * meanwhile. A second channel, the monitor socket, unplugs and replugs the adapter. Boot has to
 * succeed before commands or monitor calls make sense.
 */
#include "GuestMachine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>

#include <sys/prctl.h>
#include <csignal>

namespace {

// QEMU's -m and the check in Unavailable share this value, so the check always fits the guest that
// Boot starts.
constexpr int kGuestMemoryMb = 1024;
// Software emulation on a loaded machine: about 11 s on a quiet one.
constexpr int kBootLimitMs = 240000;
// Lines of the guest's console and of QEMU's own messages that a failed boot shows.
constexpr int kShownLines = 40;
// How long the monitor may take to answer one command on a loaded machine.
constexpr int kMonitorLimitMs = 30000;

const QString kAdapterDir = QStringLiteral(KESTREL_ADAPTER_DIR);

// The newest kernel in /boot whose modules are installed.
QString KernelVersion() {
  QStringList versions;
  for (const QString& name :
       QDir(QStringLiteral("/boot")).entryList({QStringLiteral("vmlinuz-*")}, QDir::Files)) {
    const QString version = name.mid(8);
    // modprobe finds modules through modules.dep, so a kernel without that file is passed over.
    if (QFileInfo::exists(QStringLiteral("/lib/modules/%1/modules.dep").arg(version)))
      versions << version;
  }
  std::sort(versions.begin(), versions.end(), [](const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
  });
  return versions.isEmpty() ? QString() : versions.last();
}

// MemAvailable is in kB: "MemAvailable: 8192000 kB" loses its 13-character label, keeps "8192000"
// and gives 8000. A file that cannot be read, or has no such line, gives -1.
qint64 AvailableMemoryMb() {
  QFile meminfo(QStringLiteral("/proc/meminfo"));
  if (!meminfo.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : meminfo.readAll().split('\n'))
    if (line.startsWith("MemAvailable:"))
      return line.mid(13).trimmed().split(' ')[0].toLongLong() / 1024;
  return -1;
}

// Blocks in the event loop until done() holds or timeoutMs pass.
template <typename Condition>
bool WaitUntil(int timeoutMs, Condition done, QProcess* process = nullptr) {
  QElapsedTimer clock;
  clock.start();
  QEventLoop loop;
  QTimer tick;
  // Wakes the loop every 20 ms, so that done() is asked again even when the process prints
  // nothing.
  tick.start(20);
  QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
  if (process)
    QObject::connect(process, &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
  while (!done()) {
    // done() is asked before the clock, so a condition that already holds succeeds even with a
    // limit of 0. The limit can be overrun by one tick and by the time done() itself takes.
    if (clock.elapsed() > timeoutMs) return false;
    loop.exec();
  }
  return true;
}

QString LastLines(const QByteArray& text) {
  QList<QByteArray> lines = text.split('\n');
  if (lines.size() > kShownLines) lines = lines.mid(lines.size() - kShownLines);
  const QString shown = QString::fromLocal8Bit(lines.join('\n')).trimmed();
  return shown.isEmpty() ? QStringLiteral("(nothing)") : shown;
}

}  // namespace

// m_console is only appended to, never cleared: Wait can then find the marker of a command that
// ended before anyone waited for it.
GuestMachine::GuestMachine() {
  QObject::connect(&m_qemu, &QProcess::readyReadStandardOutput,
                   [this] { m_console += m_qemu.readAllStandardOutput(); });
}

GuestMachine::~GuestMachine() {
  if (m_qemu.state() == QProcess::NotRunning) return;
  // The reply is ignored: QEMU may close the connection as it quits, without another prompt.
  Monitor(QStringLiteral("quit"));
  if (!m_qemu.waitForFinished(10000)) {
    m_qemu.kill();
    // Waits for the killed process too, so that QEMU is gone before the temporary folders it uses
    // are removed.
    m_qemu.waitForFinished();
  }
}

QString GuestMachine::Unavailable() {
  if (QStandardPaths::findExecutable(QStringLiteral("qemu-system-x86_64")).isEmpty())
    return QStringLiteral("qemu-system-x86_64 is not installed (Debian package qemu-system-x86)");
  if (KernelVersion().isEmpty())
    return QStringLiteral("no kernel in /boot with its modules (Debian package linux-image-amd64)");
  if (!QFileInfo::exists(QStringLiteral("/bin/busybox")))
    return QStringLiteral("/bin/busybox is missing (Debian package busybox-static)");
  if (!QFileInfo::exists(QStringLiteral("/lib/systemd/systemd-udevd")))
    return QStringLiteral("systemd-udevd is missing (Debian package udev)");
  if (!QFileInfo::exists(QStringLiteral("/sbin/modprobe")))
    return QStringLiteral("modprobe is missing (Debian package kmod)");
  const qint64 free = AvailableMemoryMb();
  // The bound is 1024 + 256 = 1280 MB. The -1 of an unreadable meminfo falls below it and so also
  // counts as too little.
  if (free < kGuestMemoryMb + 256)
    return QStringLiteral("%1 MB of memory available; the guest needs %2 MB and some to spare")
        .arg(free)
        .arg(kGuestMemoryMb);
  return {};
}

// Each failure leaves its reason in m_error. m_didNotStart separates a host that cannot run the
// guest, which the test reports as skipped, from a guest that failed on its way up.
bool GuestMachine::Boot() {
  QElapsedTimer clock;
  clock.start();
  const QString version = KernelVersion();
  const QString initramfs = m_private.filePath(QStringLiteral("initramfs.cpio"));
  QProcess make;
  make.start(kAdapterDir + QStringLiteral("/initramfs.sh"), {version, initramfs});
  if (!make.waitForFinished(120000) || make.exitCode() != 0) {
    m_error = QStringLiteral("the initramfs could not be made: ") +
              QString::fromLocal8Bit(make.readAllStandardError());
    m_didNotStart = true;
    return false;
  }
  // panic=-1 makes a panicking kernel reboot at once, and -no-reboot turns that into the end of
  // QEMU, so Boot notices it without waiting out its limit.
  const QString kernelLine =
      QStringLiteral("console=ttyS0 quiet loglevel=3 panic=-1 kestrel.work=%1 kestrel.agent=%2")
          .arg(Folder(), kAdapterDir + QStringLiteral("/guest-agent.sh"));
  // The pseudo-terminal is a chardev of its own, apart from the adapter, so it outlives an unplug
  // and Plug can attach a new adapter to it. Its label "pod" is what ptyLine matches. Plug repeats
  // the adapter's settings, so a change here belongs there too.
  const QStringList arguments = {
      QStringLiteral("-nodefaults"),
      QStringLiteral("-no-reboot"),
      QStringLiteral("-display"),
      QStringLiteral("none"),
      QStringLiteral("-accel"),
      QLatin1String(Accelerator),
      QStringLiteral("-cpu"),
      QStringLiteral("max"),
      QStringLiteral("-m"),
      QString::number(kGuestMemoryMb),
      QStringLiteral("-nic"),
      QStringLiteral("none"),
      QStringLiteral("-kernel"),
      QStringLiteral("/boot/vmlinuz-") + version,
      QStringLiteral("-initrd"),
      initramfs,
      QStringLiteral("-append"),
      kernelLine,
      QStringLiteral("-serial"),
      QStringLiteral("stdio"),
      QStringLiteral("-monitor"),
      QStringLiteral("unix:%1,server,nowait").arg(m_private.filePath(QStringLiteral("monitor"))),
      QStringLiteral("-virtfs"),
      QStringLiteral("local,path=/,mount_tag=hostroot,security_model=none,readonly=on,"
                     "multidevs=remap"),
      QStringLiteral("-virtfs"),
      QStringLiteral("local,path=%1,mount_tag=work,security_model=none,multidevs=remap")
          .arg(Folder()),
      QStringLiteral("-device"),
      QStringLiteral("qemu-xhci,id=xhci"),
      QStringLiteral("-chardev"),
      QStringLiteral("pty,id=pod"),
      QStringLiteral("-device"),
      QStringLiteral("usb-serial,id=ftdi0,chardev=pod,bus=xhci.0,serial=%1,always-plugged=on")
          .arg(QLatin1String(Serial)),
      QStringLiteral("-trace"),
      QStringLiteral("usb_serial_set_data"),
      QStringLiteral("-trace"),
      QStringLiteral("usb_serial_set_baud"),
      QStringLiteral("-D"),
      m_private.filePath(QStringLiteral("trace.log")),
  };
  // The guest ends with the test, however the test ends (a ctest timeout kills it).
  m_qemu.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
  m_qemu.start(QStringLiteral("qemu-system-x86_64"), arguments);
  if (!m_qemu.waitForStarted(30000)) {
    m_error = QStringLiteral("qemu-system-x86_64 did not start: ") + m_qemu.errorString();
    m_didNotStart = true;
    return false;
  }
  QByteArray messages;
  // The lambda writes to the local messages, so it must be disconnected before Boot returns.
  const auto gather =
      QObject::connect(&m_qemu, &QProcess::readyReadStandardError,
                       [this, &messages] { messages += m_qemu.readAllStandardError(); });
  static const QRegularExpression ptyLine(
      QStringLiteral("char device redirected to (\\S+) \\(label pod\\)"));
  const bool ready = WaitUntil(
      kBootLimitMs,
      [&] { return m_qemu.state() == QProcess::NotRunning || m_console.contains("@@ ready"); },
      &m_qemu);
  messages += m_qemu.readAllStandardError();
  QObject::disconnect(gather);
  // Both outputs are searched, so the name is found whichever one QEMU writes it to: "char device
  // redirected to /dev/pts/3 (label pod)" gives /dev/pts/3.
  const auto found = ptyLine.match(QString::fromLocal8Bit(messages + m_console));
  if (found.hasMatch()) m_hostPty = found.captured(1);
  if (m_qemu.state() == QProcess::NotRunning) {
    // QEMU that ends before the guest has said anything could not run it at all (memory, a
    // missing firmware file); a guest that ended on its way is a failure.
    m_didNotStart = !m_console.contains("@@");
    // A single arg call fills all four places at once, so a "%1" inside QEMU's own text is not
    // taken for a place.
    m_error =
        QStringLiteral("QEMU (accelerator %1) ended after %2 s: %3\nIts console, last lines:\n%4")
            .arg(QLatin1String(Accelerator), QString::number(clock.elapsed() / 1000.0, 'f', 1),
                 QString::fromLocal8Bit(messages), LastLines(m_console));
    return false;
  }
  // A guest that is ready but whose pseudo-terminal is unknown is a failure too, since the
  // simulated Pod could not reach the line.
  if (!ready || m_hostPty.isEmpty()) {
    m_error = QStringLiteral(
                  "the guest was not up within %1 s (accelerator %2).\n"
                  "Its console, last lines:\n%3\nQEMU's messages:\n%4")
                  .arg(QString::number(clock.elapsed() / 1000.0, 'f', 1),
                       QLatin1String(Accelerator), LastLines(m_console), LastLines(messages));
    return false;
  }
  m_bootMs = clock.elapsed();
  return true;
}

// Does not wait for the command. The newline ends it, so command must be a single line; the number
// also names its console file.
int GuestMachine::Start(const QString& command) {
  const int id = m_nextId++;
  m_qemu.write(QStringLiteral("%1 %2\n").arg(id).arg(command).toLocal8Bit());
  return id;
}

int GuestMachine::Wait(int id, int timeoutMs) {
  // The space after the number keeps command 1 from matching the line of command 12: "@@ 1 " does
  // not occur in "@@ 12 0".
  const QByteArray marker = "@@ " + QByteArray::number(id) + ' ';
  QByteArray status;
  WaitUntil(
      timeoutMs,
      [&] {
        const qsizetype at = m_console.indexOf(marker);
        if (at < 0) return m_qemu.state() == QProcess::NotRunning;
        const qsizetype end = m_console.indexOf('\n', at);
        // The line can arrive in pieces; without its newline, a status of 130 might be read as 13.
        if (end < 0) return false;
        status = m_console.mid(at + marker.size(), end - at - marker.size()).trimmed();
        return true;
      },
      &m_qemu);
  // The status stays empty when the time ran out or QEMU ended before the marker came.
  return status.isEmpty() ? -1 : status.toInt();
}

int GuestMachine::Run(const QString& command, int timeoutMs) {
  return Wait(Start(command), timeoutMs);
}

// A missing file gives the same empty result as a command that said nothing.
QByteArray GuestMachine::Console(int id) const {
  QFile file(QStringLiteral("%1/console.%2").arg(Folder()).arg(id));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opens a fresh connection for each command. Without answer, an error and a reply come back the
// same way, which suits commands that are silent on success: any text then means failure.
QString GuestMachine::Monitor(const QString& command, QString* answer) {
  QLocalSocket socket;
  socket.connectToServer(m_private.filePath(QStringLiteral("monitor")));
  if (!socket.waitForConnected(kMonitorLimitMs))
    return QStringLiteral("no monitor: ") + socket.errorString();
  QByteArray said;
  const auto prompted = [&] {
    // The limit applies to each wait for more bytes, not to the whole answer.
    while (socket.waitForReadyRead(kMonitorLimitMs)) {
      said += socket.readAll();
      if (said.endsWith("(qemu) ")) return true;
    }
    return false;
  };
  // The greeting and first prompt are read and dropped before the command goes out, or they would
  // be taken for its answer.
  if (!prompted()) return QStringLiteral("no monitor prompt");
  said.clear();
  socket.write(command.toLocal8Bit() + '\n');
  socket.flush();
  // Gone before its prompt, the connection may take a command QEMU has not read yet with it.
  if (!prompted())
    return QStringLiteral("the monitor did not finish \"%1\" within %2 s")
        .arg(command)
        .arg(kMonitorLimitMs / 1000);
  // The monitor echoes the command; what follows it is the answer.
  const QString text = QString::fromLocal8Bit(said).remove(QStringLiteral("(qemu) "));
  // If there is no newline, indexOf gives -1 and mid(0) keeps the whole text.
  const QString reply = text.mid(text.indexOf('\n') + 1).trimmed();
  if (answer) {
    *answer = reply;
    return {};
  }
  return reply;
}

bool GuestMachine::Unplug() {
  m_error = Monitor(QStringLiteral("device_del ftdi0"));
  if (!m_error.isEmpty()) return false;
  // The line is free for the next adapter once QEMU no longer lists this one.
  QString devices;
  // Stops on a monitor error as well, so gone can be true with the adapter still there; m_error
  // decides the result.
  const bool gone = WaitUntil(kMonitorLimitMs, [&] {
    m_error = Monitor(QStringLiteral("info usb"), &devices);
    return !m_error.isEmpty() || !devices.contains(QLatin1String("ID: ftdi0"));
  });
  if (m_error.isEmpty() && !gone)
    m_error = QStringLiteral("QEMU still lists the unplugged adapter:\n") + devices;
  return m_error.isEmpty();
}

// Needs a completed Unplug, since the id ftdi0 and the chardev must be free again. It returns once
// QEMU has taken the command; the guest may not have its device node yet.
bool GuestMachine::Plug() {
  m_error =
      Monitor(QStringLiteral("device_add usb-serial,id=ftdi0,chardev=pod,bus=xhci.0,serial=%1,"
                             "always-plugged=on")
                  .arg(QLatin1String(Serial)));
  return m_error.isEmpty();
}

QByteArray GuestMachine::TakeTrace() {
  QFile file(m_private.filePath(QStringLiteral("trace.log")));
  if (!file.open(QIODevice::ReadOnly)) return {};
  // Continues at the byte where the last call stopped: after 300 bytes read, a file grown to 450
  // yields the last 150. A call whose result is dropped thus marks a starting point.
  file.seek(m_traceRead);
  const QByteArray text = file.readAll();
  m_traceRead += text.size();
  return text;
}
