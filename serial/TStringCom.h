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
// RawSink and LineBuffer, and ticks without a finished read hand out CR-terminated lines.
class TStringCom {
 public:
  using LineHandler = std::function<void(const QByteArray& line)>;
  using ErrorHandler = std::function<void(const QString& text)>;

  TStringCom();
  ~TStringCom();
  TStringCom(const TStringCom&) = delete;
  TStringCom& operator=(const TStringCom&) = delete;

  bool Open(quint8 PortNumber);
  void SetBaud(qint32 Rate);
  void Close();
  void SendLine(const QByteArray& Text);
  void Send(const QByteArray& Text);
  bool IsOpen() const;

  // Why the last Open failed: the system's text, naming the device path tried.
  QString LastError() const { return m_lastError; }

  // $KESTREL_COM_DIR/COM<n> when the variable is set, else /dev/ttyS<n-1>.
  static QString DevicePath(quint8 PortNumber);

  // Received bytes are appended here as soon as their read finishes; null when nobody listens.
  QByteArray* RawSink = nullptr;
  LineHandler OnLine;
  // Receives what an OnLine handler threw; the tick must not let it reach the event loop.
  ErrorHandler OnError;

  QByteArray LineBuffer;

 private:
  void StartRead();
  void Deliver(const QByteArray& read);
  bool TakeFinishedRead(QByteArray& read);
  void Poll();
  void Tick();
  void Collect();
  void Stop();

  std::unique_ptr<QSerialPort> m_port;
  QTimer Timer;
  QByteArray m_arrived;  // bytes the pending read has gathered so far
  std::chrono::steady_clock::time_point m_lastArrival;
  bool InPoll = false;
  QString m_lastError;
};
