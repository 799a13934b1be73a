#include "SerialLink.h"

#include "ComName.h"
#include "DeviceExclusion.h"
#include "OpenFailure.h"

#include <QFileInfo>
#include <QSerialPort>

#include <algorithm>
#include <chrono>
#include <exception>
#include <new>
#include <utility>

namespace {
// How long a line that its handler threw on waits before it is handed out again.
constexpr int kLeftLinesMs = 25;

QString PortName(const QString& path, const QString& device) {
  return path == device ? path : QStringLiteral("%1 (%2)").arg(path, device);
}

// Why the open failed: another program holds the device, the device refuses this user, or the
// system's own text; named by the port as given and its device, "COM3 (/dev/ttyUSB0)".
QString OpenError(const QSerialPort& port, const QString& given, const QString& device) {
  const QString name = PortName(given, device);
  if (port.error() == QSerialPort::PermissionError) {
    const QString holder = DeviceExclusion::LockHolder(device);
    const QFileInfo info(device);
    if (holder.isEmpty() && (!info.isReadable() || !info.isWritable()))
      return OpenFailure::PermissionDenied(given, device);
    // Held: by TIOCEXCL ("Device or resource busy"), or by a lock file Qt would not take.
    return OpenFailure::InUse(given, device, holder);
  }
  return QStringLiteral("%1: %2").arg(name, port.errorString());
}
}  // namespace

SerialLink::SerialLink() {
  m_gapTimer.setSingleShot(true);
  m_gapTimer.setTimerType(Qt::PreciseTimer);
  connect(&m_gapTimer, &QTimer::timeout, this, &SerialLink::TakeArrivals);
  m_leftTimer.setSingleShot(true);
  m_leftTimer.setInterval(kLeftLinesMs);
  connect(&m_leftTimer, &QTimer::timeout, this, &SerialLink::TakeArrivals);
  connect(&m_port, &QSerialPort::readyRead, this, &SerialLink::TakeArrivals);
  connect(&m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
    // A vanished far end reports errors in a tight loop: stop at the first. The system's text
    // that comes with them is whatever errno was left (an ioctl's, "Invalid argument"), not
    // the cause.
    if (error == QSerialPort::ReadError || error == QSerialPort::WriteError ||
        error == QSerialPort::ResourceError)
      Stop(QStringLiteral("%1: the line went away (adapter unplugged or far end closed)")
               .arg(m_name));
  });
}

SerialLink::~SerialLink() { Close(); }

bool SerialLink::Open(quint8 portNumber) {
  if (IsOpen()) return false;
  const ComFolder com;
  // Numbering can only change what a number without a link opens; a link already there is
  // opened as it is, without a look at the adapters.
  if (!QFileInfo(com.LinkOf(portNumber)).isSymLink()) com.NumberAdapters();
  return OpenAt(ComName(portNumber), com.PathOf(portNumber), com);
}

bool SerialLink::Open(const QString& devicePath) {
  if (IsOpen()) return false;
  return OpenAt(devicePath, devicePath, ComFolder());
}

bool SerialLink::OpenAt(const QString& given, const QString& path, const ComFolder& com) {
  const QFileInfo named(path);
  m_device.clear();
  if (path.isEmpty() || !named.exists()) {
    const QString trouble = com.NumberAdapters();
    m_lastError = OpenFailure::Missing(given, named.isSymLink() ? named.symLinkTarget() : path,
                                       com.Adapters(), trouble);
    return false;
  }
  // The lock, the exclusion and every text name the device; a failure names the port as given
  // with it, not the link in the COM folder.
  const QString device = DeviceExclusion::Resolved(path);
  m_device = device;
  const QString name = PortName(path, device);
  if (ComFolder::IsNoSerialPort(device)) {
    const QString trouble = com.NumberAdapters();
    m_lastError = OpenFailure::NoPort(given, device, com.Adapters(), trouble);
    return false;
  }
  m_port.setPortName(device);
  // Opened at a framing every tty takes, then asked for 7E1. Asked for at the open, 7E1 fails
  // the whole open on a line that an earlier program left with every other setting as the open
  // writes them (IGNPAR, CLOCAL): a pseudo-terminal keeps 8 bits without parity, so the set
  // changes nothing, and the C library reports that as "Invalid argument".
  m_port.setBaudRate(OpeningRate);
  m_port.setDataBits(QSerialPort::Data8);
  m_port.setParity(QSerialPort::NoParity);
  m_port.setStopBits(QSerialPort::OneStop);
  m_port.setFlowControl(QSerialPort::NoFlowControl);
  m_port.setReadBufferSize(ReceiveLimit);
  // Another program's hold keeps the device for it, whatever Qt SerialPort's open would judge
  // of its lock file's format or age.
  const DeviceExclusion::Claim claim(device);
  if (const QString refusal = claim.Refusal(given); !refusal.isEmpty()) {
    m_lastError = refusal;
    return false;
  }
  if (!m_port.open(QIODevice::ReadWrite)) {
    if (m_port.error() != QSerialPort::PermissionError && com.IsPlaceholder(device)) {
      const QString trouble = com.NumberAdapters();
      m_lastError = OpenFailure::NoPort(given, device, com.Adapters(), trouble);
    } else {
      m_lastError = OpenError(m_port, given, device);
    }
    m_port.clearError();
    return false;
  }
  if (!DeviceExclusion::Take(m_port.handle())) {
    m_port.close();
    m_port.clearError();
    m_lastError = OpenFailure::InUse(given, device, DeviceExclusion::LockHolder(device));
    return false;
  }
  // A pseudo-terminal refuses both and carries 8-bit bytes all the same.
  m_port.setDataBits(QSerialPort::Data7);
  m_port.setParity(QSerialPort::EvenParity);
  m_port.clearError();
  m_lastError.clear();
  m_stopReason.clear();
  m_name = name;
  // What a stopped link had gathered went with it.
  m_reads.TakeAll();
  // Lines that waited across a Close.
  LeaveLinesForLater();
  return true;
}

bool SerialLink::SetBaud(qint32 rate) { return IsOpen() && m_port.setBaudRate(rate); }

void SerialLink::Close() {
  if (!IsOpen()) return;
  m_gapTimer.stop();
  m_leftTimer.stop();
  // Bytes already received belong to the line buffer even though their read never finished;
  // what does not fit, or cannot be had, is lost, and the port goes all the same.
  try {
    GatherPending();
    while (const auto read = m_reads.TakeFinished(ReadAssembler::Clock::now())) Keep(*read);
    const QByteArray unfinished = m_reads.TakeAll();
    if (!unfinished.isEmpty()) Keep(unfinished);
  } catch (const std::bad_alloc&) {
    m_reads.TakeAll();
  }
  // What is still queued (a run's closing ESC) goes out before the port does.
  m_port.flush();
  ClosePort();
}

void SerialLink::Send(const QByteArray& text) {
  if (!IsOpen() || text.isEmpty()) return;
  m_port.write(text);
}

bool SerialLink::IsOpen() const { return m_port.isOpen(); }

void SerialLink::GatherPending() {
  if (m_port.bytesAvailable() > 0) m_reads.Arrive(m_port.readAll(), ReadAssembler::Clock::now());
}

// Each finished read goes on at once with the lines it completes; the gathering one is timed.
void SerialLink::PassOnFinishedReads() {
  if (!IsOpen()) return;
  GatherPending();
  // A line handler may close the link.
  for (;;) {
    const auto now = ReadAssembler::Clock::now();
    while (IsOpen()) {
      const auto read = m_reads.TakeFinished(now);
      if (!read) break;
      if (!Keep(*read)) {
        Stop(QStringLiteral("%1: more than %2 received bytes were not taken in; the port was "
                            "closed")
                 .arg(m_name, QString::number(ReceiveLimit)));
        return;
      }
      m_received.HandOut(OnLine);
    }
    if (!IsOpen()) return;
    // Bytes that came while a handler ran are not announced again while the port is still
    // inside its readyRead.
    if (m_port.bytesAvailable() == 0) break;
    GatherPending();
  }
  if (const auto gapEnd = m_reads.GapEnd()) {
    // Never early: the read ends only once more than the gap has passed.
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(*gapEnd - ReadAssembler::Clock::now());
    m_gapTimer.start(std::max(wait, std::chrono::milliseconds(1)));
  } else {
    m_gapTimer.stop();
  }
  // Lines that a throwing handler left.
  m_received.HandOut(OnLine);
}

// Every arrival, the end of a gap and the hand-out of lines left come here; nothing thrown may
// reach the event loop, and a link that cannot allocate lets its port go.
void SerialLink::TakeArrivals() {
  try {
    PassOnFinishedReads();
  } catch (const std::bad_alloc&) {
    Stop(QStringLiteral("%1: out of memory while receiving; the port was closed").arg(m_name));
  } catch (const std::exception& e) {
    LeaveLinesForLater();
    if (OnError) OnError(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    LeaveLinesForLater();
    if (OnError) OnError(QStringLiteral("Unknown error while handling a received line"));
  }
}

// False, with nothing kept, when the read would take a buffer past ReceiveLimit.
bool SerialLink::Keep(const QByteArray& read) {
  if (!m_received.Store(read, RawSink)) return false;
  if (OnRead) OnRead(read);
  return true;
}

// The line a handler threw on, and those after it, are handed out again a little later, or at
// the next arrival, whichever comes first.
void SerialLink::LeaveLinesForLater() {
  if (IsOpen() && m_received.HasLine()) m_leftTimer.start();
}

void SerialLink::Stop(const QString& reason) {
  if (!IsOpen()) return;
  m_gapTimer.stop();
  m_leftTimer.stop();
  ClosePort();
  m_stopReason = reason;
  emit Stopped(reason);
}

void SerialLink::ClosePort() {
  DeviceExclusion::Release(m_port.handle());
  m_port.close();
}
