/*
 * Moves received bytes in two steps: the port's readyRead has Collect gather them in m_arrived,
 * and the timer's Tick has Poll cut finished reads from there for Deliver. Lines leave LineBuffer
 * for OnLine only in ticks that found no finished read, so a line reaches its handler at least one
 * tick after its bytes were delivered. The running timer is also the open state: IsOpen asks
 * nothing else, so whatever stops Timer also makes Send drop its data.
 */
#include "TStringCom.h"

#include <QSerialPort>

#include <exception>
#include <utility>

namespace {
constexpr int kPollMs = 25;
constexpr int kReadMax = 255;
constexpr auto kReadGap = std::chrono::milliseconds(5);
}  // namespace

TStringCom::TStringCom() {
  Timer.setInterval(kPollMs);
  Timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&Timer, &QTimer::timeout, [this] { Tick(); });
}

TStringCom::~TStringCom() { Close(); }

QString TStringCom::DevicePath(quint8 PortNumber) {
  const QByteArray dir = qgetenv("KESTREL_COM_DIR");
  if (!dir.isEmpty()) return QString::fromLocal8Bit(dir) + QStringLiteral("/COM%1").arg(PortNumber);
  // COM0 names no device; an absolute path keeps it from resolving against the working folder.
  if (PortNumber == 0) return QStringLiteral("/dev/COM0");
  return QStringLiteral("/dev/ttyS%1").arg(PortNumber - 1);
}

bool TStringCom::Open(quint8 PortNumber) {
  if (IsOpen()) return false;
  const QString path = DevicePath(PortNumber);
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
  QObject::connect(port.get(), &QSerialPort::readyRead, &Timer, [this] { Collect(); });
  QObject::connect(port.get(), &QSerialPort::errorOccurred, &Timer,
                   [this](QSerialPort::SerialPortError error) {
                     // A vanished far end reports errors in a tight loop: stop at the first.
                     if (error == QSerialPort::ReadError || error == QSerialPort::WriteError ||
                         error == QSerialPort::ResourceError)
                       Stop();
                   });
  m_port = std::move(port);
  // A port lost through Stop can leave bytes of an unfinished read behind; they must not join the
  // first read of the new connection.
  m_arrived.clear();
  StartRead();
  return true;
}

void TStringCom::SetBaud(qint32 Rate) {
  if (!IsOpen()) return;
  m_port->setBaudRate(Rate);
}

void TStringCom::Close() {
  if (!IsOpen()) return;
  Timer.stop();
  // Bytes already received belong to the line buffer even though their read never finished.
  Collect();
  if (!m_arrived.isEmpty()) Deliver(std::exchange(m_arrived, {}));
  m_port->close();
  m_port.reset();
}

void TStringCom::SendLine(const QByteArray& Text) { Send(Text + '\r'); }

void TStringCom::Send(const QByteArray& Text) {
  if (!IsOpen() || Text.isEmpty()) return;
  m_port->write(Text);
}

bool TStringCom::IsOpen() const { return Timer.isActive(); }

void TStringCom::Collect() {
  if (!m_port) return;
  const QByteArray bytes = m_port->readAll();
  // An empty look leaves m_lastArrival alone: renewing it here would restart the gap just before
  // TakeFinishedRead measures it, and a short read would not finish.
  if (bytes.isEmpty()) return;
  m_arrived += bytes;
  m_lastArrival = std::chrono::steady_clock::now();
}

bool TStringCom::TakeFinishedRead(QByteArray& read) {
  Collect();
  if (m_arrived.isEmpty()) return false;
  const bool full = m_arrived.size() >= kReadMax;
  if (!full && std::chrono::steady_clock::now() - m_lastArrival <= kReadGap) return false;
  // With 300 bytes gathered, the first call takes 255 and the other 45 wait until the gap has
  // passed.
  read = m_arrived.left(kReadMax);
  m_arrived.remove(0, read.size());
  return true;
}

void TStringCom::Deliver(const QByteArray& read) {
  LineBuffer += read;
  if (RawSink) *RawSink += read;
}

void TStringCom::StartRead() {
  Timer.stop();
  QByteArray read;
  while (TakeFinishedRead(read)) Deliver(read);
  Timer.start();
}

void TStringCom::Poll() {
  QByteArray read;
  if (TakeFinishedRead(read)) {
    Deliver(read);
    StartRead();
    return;
  }
  // A handler that runs an event loop lets ticks in while its line is still in LineBuffer; without
  // this flag the line would be handed out again. Such ticks still deliver finished reads above.
  if (InPoll) return;
  InPoll = true;
  // The destructor clears the flag even when OnLine throws; left set, it would keep later ticks
  // from handing out lines.
  struct ClearInPoll {
    bool& flag;
    ~ClearInPoll() { flag = false; }
  } clear{InPoll};
  for (qsizetype cr = LineBuffer.indexOf('\r'); cr >= 0; cr = LineBuffer.indexOf('\r')) {
    // The line leaves the buffer only once its handler has returned.
    if (OnLine) OnLine(LineBuffer.left(cr));
    LineBuffer.remove(0, cr + 1);
  }
}

void TStringCom::Tick() {
  try {
    Poll();
  } catch (const std::exception& e) {
    if (OnError) OnError(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    if (OnError) OnError(QStringLiteral("Unknown error while handling a received line"));
  }
}

// Runs inside the port's own errorOccurred signal, so it closes the port but leaves the object
// alive; the next successful Open replaces it.
void TStringCom::Stop() {
  Timer.stop();
  if (m_port) m_port->close();
}
