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
constexpr int kPollMs = 25;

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
  m_timer.setInterval(kPollMs);
  m_timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&m_timer, &QTimer::timeout, [this] { Receive(); });
  m_gapTimer.setSingleShot(true);
  m_gapTimer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&m_gapTimer, &QTimer::timeout, [this] { Receive(); });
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
  auto port = std::make_unique<QSerialPort>();
  port->setPortName(device);
  // Opened at a framing every tty takes, then asked for 7E1. Asked for at the open, 7E1 fails
  // the whole open on a line that an earlier program left with every other setting as the open
  // writes them (IGNPAR, CLOCAL): a pseudo-terminal keeps 8 bits without parity, so the set
  // changes nothing, and the C library reports that as "Invalid argument".
  port->setBaudRate(OpeningRate);
  port->setDataBits(QSerialPort::Data8);
  port->setParity(QSerialPort::NoParity);
  port->setStopBits(QSerialPort::OneStop);
  port->setFlowControl(QSerialPort::NoFlowControl);
  port->setReadBufferSize(ReceiveLimit);
  // Another program's hold keeps the device for it, whatever Qt SerialPort's open would judge
  // of its lock file's format or age.
  const DeviceExclusion::Claim claim(device);
  if (const QString refusal = claim.Refusal(given); !refusal.isEmpty()) {
    m_lastError = refusal;
    return false;
  }
  if (!port->open(QIODevice::ReadWrite)) {
    if (port->error() != QSerialPort::PermissionError && com.IsPlaceholder(device)) {
      const QString trouble = com.NumberAdapters();
      m_lastError = OpenFailure::NoPort(given, device, com.Adapters(), trouble);
    } else {
      m_lastError = OpenError(*port, given, device);
    }
    return false;
  }
  if (!DeviceExclusion::Take(port->handle())) {
    port->close();
    m_lastError = OpenFailure::InUse(given, device, DeviceExclusion::LockHolder(device));
    return false;
  }
  // A pseudo-terminal refuses both and carries 8-bit bytes all the same.
  port->setDataBits(QSerialPort::Data7);
  port->setParity(QSerialPort::EvenParity);
  port->clearError();
  m_lastError.clear();
  m_stopReason.clear();
  m_name = name;
  QObject::connect(port.get(), &QSerialPort::readyRead, &m_timer, [this] { Receive(); });
  QObject::connect(port.get(), &QSerialPort::errorOccurred, &m_timer,
                   [this](QSerialPort::SerialPortError error) {
                     // A vanished far end reports errors in a tight loop: stop at the first.
                     if (error == QSerialPort::ReadError || error == QSerialPort::WriteError ||
                         error == QSerialPort::ResourceError)
                       Stop(QStringLiteral("%1: %2").arg(m_name, m_port->errorString()));
                   });
  m_port = std::move(port);
  // What a stopped link had gathered went with it.
  m_reads.TakeAll();
  m_timer.start();
  return true;
}

bool SerialLink::SetBaud(qint32 rate) { return IsOpen() && m_port->setBaudRate(rate); }

void SerialLink::Close() {
  if (!IsOpen()) return;
  m_timer.stop();
  m_gapTimer.stop();
  // Bytes already received belong to the line buffer even though their read never finished;
  // what does not fit, or cannot be had, is lost, and the port goes all the same.
  try {
    Collect();
    while (const auto read = m_reads.TakeFinished(ReadAssembler::Clock::now())) Deliver(*read);
    const QByteArray unfinished = m_reads.TakeAll();
    if (!unfinished.isEmpty()) Deliver(unfinished);
  } catch (const std::bad_alloc&) {
    m_reads.TakeAll();
  }
  // What is still queued (a run's closing ESC) goes out before the port does.
  m_port->flush();
  ClosePort();
  m_port.reset();
}

void SerialLink::SendLine(const QByteArray& text) { Send(text + '\r'); }

void SerialLink::Send(const QByteArray& text) {
  if (!IsOpen() || text.isEmpty()) return;
  m_port->write(text);
}

bool SerialLink::IsOpen() const { return m_timer.isActive(); }

void SerialLink::Collect() {
  if (!m_port) return;
  m_reads.Arrive(m_port->readAll(), ReadAssembler::Clock::now());
}

// False, with nothing appended, when the read would take a buffer past ReceiveLimit.
bool SerialLink::Deliver(const QByteArray& read) {
  if (m_lineBuffer.size() + read.size() > ReceiveLimit ||
      (RawSink && RawSink->size() + read.size() > ReceiveLimit))
    return false;
  m_lineBuffer += read;
  if (RawSink) *RawSink += read;
  return true;
}

// Each finished read goes on at once with the lines it completes; the gathering one is timed.
void SerialLink::HandOn() {
  if (!IsOpen()) return;
  Collect();
  const auto now = ReadAssembler::Clock::now();
  // A line handler may close the link.
  while (IsOpen()) {
    const auto read = m_reads.TakeFinished(now);
    if (!read) break;
    if (!Deliver(*read)) {
      Stop(QStringLiteral("%1: more than %2 received bytes were not taken in; the port was closed")
               .arg(m_name)
               .arg(ReceiveLimit));
      return;
    }
    HandOutLines();
  }
  if (!IsOpen()) return;
  if (const auto gapEnd = m_reads.GapEnd()) {
    // Never early: the read ends only once more than the gap has passed.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*gapEnd - now);
    m_gapTimer.start(std::max(wait, std::chrono::milliseconds(1)));
  } else {
    m_gapTimer.stop();
  }
  // Lines that a throwing handler left, or that waited across a Close.
  HandOutLines();
}

void SerialLink::HandOutLines() {
  if (m_inPoll) return;
  m_inPoll = true;
  struct ClearInPoll {
    bool& flag;
    ~ClearInPoll() { flag = false; }
  } clear{m_inPoll};
  for (qsizetype cr = m_lineBuffer.indexOf('\r'); cr >= 0; cr = m_lineBuffer.indexOf('\r')) {
    // The line leaves the buffer only once its handler has returned.
    if (OnLine) OnLine(m_lineBuffer.left(cr));
    m_lineBuffer.remove(0, cr + 1);
  }
}

// Every arrival, the end of a gap and every tick come here; nothing thrown may reach the event
// loop, and a link that cannot allocate lets its port go.
void SerialLink::Receive() {
  try {
    HandOn();
  } catch (const std::bad_alloc&) {
    Stop(QStringLiteral("%1: out of memory while receiving; the port was closed").arg(m_name));
  } catch (const std::exception& e) {
    if (OnError) OnError(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    if (OnError) OnError(QStringLiteral("Unknown error while handling a received line"));
  }
}

void SerialLink::Stop(const QString& reason) {
  if (!IsOpen()) return;
  m_timer.stop();
  m_gapTimer.stop();
  ClosePort();
  m_stopReason = reason;
  if (OnStopped) OnStopped(reason);
}

void SerialLink::ClosePort() {
  DeviceExclusion::Release(m_port->handle());
  m_port->close();
}
