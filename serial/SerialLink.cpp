#include "SerialLink.h"

#include <QSerialPort>

#include <exception>
#include <utility>

namespace {
constexpr int kPollMs = 25;
constexpr int kReadMax = 255;
constexpr auto kReadGap = std::chrono::milliseconds(5);
}  // namespace

SerialLink::SerialLink() {
  m_timer.setInterval(kPollMs);
  m_timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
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
  QObject::connect(port.get(), &QSerialPort::readyRead, &m_timer, [this] { Collect(); });
  QObject::connect(port.get(), &QSerialPort::errorOccurred, &m_timer,
                   [this](QSerialPort::SerialPortError error) {
                     // A vanished far end reports errors in a tight loop: stop at the first.
                     if (error == QSerialPort::ReadError || error == QSerialPort::WriteError ||
                         error == QSerialPort::ResourceError)
                       Stop();
                   });
  m_port = std::move(port);
  m_arrived.clear();
  StartRead();
  return true;
}

void SerialLink::SetBaud(qint32 rate) {
  if (!IsOpen()) return;
  m_port->setBaudRate(rate);
}

void SerialLink::Close() {
  if (!IsOpen()) return;
  m_timer.stop();
  // Bytes already received belong to the line buffer even though their read never finished.
  Collect();
  if (!m_arrived.isEmpty()) Deliver(std::exchange(m_arrived, {}));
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
  const QByteArray bytes = m_port->readAll();
  if (bytes.isEmpty()) return;
  m_arrived += bytes;
  m_lastArrival = std::chrono::steady_clock::now();
}

bool SerialLink::TakeFinishedRead(QByteArray& read) {
  Collect();
  if (m_arrived.isEmpty()) return false;
  const bool full = m_arrived.size() >= kReadMax;
  if (!full && std::chrono::steady_clock::now() - m_lastArrival <= kReadGap) return false;
  read = m_arrived.left(kReadMax);
  m_arrived.remove(0, read.size());
  return true;
}

void SerialLink::Deliver(const QByteArray& read) {
  m_lineBuffer += read;
  if (RawSink) *RawSink += read;
}

void SerialLink::StartRead() {
  m_timer.stop();
  QByteArray read;
  while (TakeFinishedRead(read)) Deliver(read);
  m_timer.start();
}

void SerialLink::Poll() {
  QByteArray read;
  if (TakeFinishedRead(read)) {
    Deliver(read);
    StartRead();
    return;
  }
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

void SerialLink::Tick() {
  try {
    Poll();
  } catch (const std::exception& e) {
    if (OnError) OnError(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    if (OnError) OnError(QStringLiteral("Unknown error while handling a received line"));
  }
}

void SerialLink::Stop() {
  if (!IsOpen()) return;
  m_timer.stop();
  const QString reason = QStringLiteral("%1: %2").arg(m_path, m_port->errorString());
  m_port->close();
  if (OnStopped) OnStopped(reason);
}
