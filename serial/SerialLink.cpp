#include "SerialLink.h"

#include <QSerialPort>

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

namespace {
constexpr int kPollMs = 25;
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

QString SerialLink::DevicePath(quint8 portNumber) {
  const QByteArray dir = qgetenv("KESTREL_COM_DIR");
  if (!dir.isEmpty()) return QString::fromLocal8Bit(dir) + QStringLiteral("/COM%1").arg(portNumber);
  // COM0 names no device; an absolute path keeps it from resolving against the working folder.
  if (portNumber == 0) return QStringLiteral("/dev/COM0");
  return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
}

bool SerialLink::Open(quint8 portNumber) {
  if (IsOpen()) return false;
  const QString path = DevicePath(portNumber);
  auto port = std::make_unique<QSerialPort>();
  port->setPortName(path);
  // A pseudo-terminal refuses framing changes once open, so the framing goes in first.
  port->setBaudRate(QSerialPort::Baud9600);
  port->setDataBits(QSerialPort::Data7);
  port->setParity(QSerialPort::EvenParity);
  port->setStopBits(QSerialPort::OneStop);
  port->setFlowControl(QSerialPort::NoFlowControl);
  if (!port->open(QIODevice::ReadWrite)) {
    m_lastError = QStringLiteral("%1: %2").arg(path, port->errorString());
    return false;
  }
  m_lastError.clear();
  m_path = path;
  QObject::connect(port.get(), &QSerialPort::readyRead, &m_timer, [this] { Receive(); });
  QObject::connect(port.get(), &QSerialPort::errorOccurred, &m_timer,
                   [this](QSerialPort::SerialPortError error) {
                     // A vanished far end reports errors in a tight loop: stop at the first.
                     if (error == QSerialPort::ReadError || error == QSerialPort::WriteError ||
                         error == QSerialPort::ResourceError)
                       Stop();
                   });
  m_port = std::move(port);
  m_timer.start();
  return true;
}

void SerialLink::SetBaud(qint32 rate) {
  if (!IsOpen()) return;
  m_port->setBaudRate(rate);
}

void SerialLink::Close() {
  if (!IsOpen()) return;
  m_timer.stop();
  m_gapTimer.stop();
  // Bytes already received belong to the line buffer even though their read never finished.
  Collect();
  while (const auto read = m_reads.TakeFinished(ReadAssembler::Clock::now())) Deliver(*read);
  const QByteArray unfinished = m_reads.TakeAll();
  if (!unfinished.isEmpty()) Deliver(unfinished);
  m_port->close();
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

void SerialLink::Deliver(const QByteArray& read) {
  m_lineBuffer += read;
  if (RawSink) *RawSink += read;
}

// Finished reads go on at once, the gathering one is timed, and the lines they complete follow.
void SerialLink::HandOn() {
  if (!IsOpen()) return;
  Collect();
  const auto now = ReadAssembler::Clock::now();
  while (const auto read = m_reads.TakeFinished(now)) Deliver(*read);
  if (const auto gapEnd = m_reads.GapEnd()) {
    // Never early: the read ends only once more than the gap has passed.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*gapEnd - now);
    m_gapTimer.start(std::max(wait, std::chrono::milliseconds(1)));
  } else {
    m_gapTimer.stop();
  }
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
// loop.
void SerialLink::Receive() {
  try {
    HandOn();
  } catch (const std::exception& e) {
    if (OnError) OnError(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    if (OnError) OnError(QStringLiteral("Unknown error while handling a received line"));
  }
}

void SerialLink::Stop() {
  if (!IsOpen()) return;
  m_timer.stop();
  m_gapTimer.stop();
  const QString reason = QStringLiteral("%1: %2").arg(m_path, m_port->errorString());
  m_port->close();
  if (OnStopped) OnStopped(reason);
}
