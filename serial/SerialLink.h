#pragma once

#include <QByteArray>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

class QSerialPort;

// The one way to the serial port: opens a COM port by number at 7E1 and 9600 baud, writes
// without waiting, and receives through reads that the 25 ms timer collects. A read ends when
// more than 5 ms pass without a new byte, or at 255 bytes; each finished read goes at once to
// RawSink and the line buffer, and ticks without a finished read hand out CR-terminated lines.
class SerialLink {
 public:
  using LineHandler = std::function<void(const QByteArray& line)>;
  using ErrorHandler = std::function<void(const QString& text)>;

  SerialLink();
  ~SerialLink();
  SerialLink(const SerialLink&) = delete;
  SerialLink& operator=(const SerialLink&) = delete;

  bool Open(quint8 portNumber);
  void SetBaud(qint32 rate);
  void Close();
  void SendLine(const QByteArray& text);
  void Send(const QByteArray& text);
  bool IsOpen() const;

  // Why the last Open failed: the system's text, naming the device path tried.
  QString LastError() const { return m_lastError; }

  // $KESTREL_COM_DIR/COM<n> when the variable is set, else /dev/ttyS<n-1>.
  static QString DevicePath(quint8 portNumber);

  // Received bytes are appended here as soon as their read finishes; null when nobody listens.
  QByteArray* RawSink = nullptr;
  LineHandler OnLine;
  // Receives what an OnLine handler threw; the tick must not let it reach the event loop.
  ErrorHandler OnError;
  // Told once when the link stops on its own (far end gone, adapter unplugged), with the reason.
  ErrorHandler OnStopped;

  // Received text not yet handed out as lines.
  const QByteArray& LineBuffer() const { return m_lineBuffer; }

 private:
  void StartRead();
  void Deliver(const QByteArray& read);
  bool TakeFinishedRead(QByteArray& read);
  void Poll();
  void Tick();
  void Collect();
  void Stop();

  std::unique_ptr<QSerialPort> m_port;
  QTimer m_timer;
  QByteArray m_arrived;  // bytes the pending read has gathered so far
  std::chrono::steady_clock::time_point m_lastArrival;
  bool m_inPoll = false;
  QByteArray m_lineBuffer;
  QString m_lastError;
  QString m_path;  // device path of the open port
};
