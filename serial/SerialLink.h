#pragma once

#include "ReadAssembler.h"

#include <QByteArray>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class ComFolder;
class QSerialPort;

// The one way to the serial port: opens the device behind a COM port number for this program
// alone, at 7E1 and 9600 baud, writes without waiting, and receives in reads that end when more
// than 5 ms pass without a new byte, or at 255 bytes. Each read goes to RawSink and the line
// buffer as soon as it has finished, and the CR-terminated lines it completes are handed out
// right after it. The 25 ms timer is a safety net that also hands out lines still waiting (a
// handler that threw, a Close in between).
class SerialLink {
 public:
  using LineHandler = std::function<void(const QByteArray& line)>;
  using ErrorHandler = std::function<void(const QString& text)>;

  SerialLink();
  ~SerialLink();
  SerialLink(const SerialLink&) = delete;
  SerialLink& operator=(const SerialLink&) = delete;

  // Opens port n; when the COM folder has no link for n, numbers the adapters that have no
  // COM number yet first. A failure that lists the adapters numbers them too.
  bool Open(quint8 portNumber);
  // The same, for a device given by its path (/dev/ttyUSB0, a by-id path): no numbering unless
  // it fails.
  bool Open(const QString& devicePath);
  // Whether the port took the rate: Qt refuses a rate below 1, a driver the rates it cannot
  // run. A port that refuses keeps the rate it had.
  bool SetBaud(qint32 rate);
  void Close();
  void SendLine(const QByteArray& text);
  void Send(const QByteArray& text);
  bool IsOpen() const;

  // Why the last Open failed, naming the port and the device behind it: a missing device with
  // the adapters that are there, a device this user may not open, another program holding it,
  // or the system's text.
  QString LastError() const { return m_lastError; }
  // The device the last Open reached through the port's links; empty when it named none.
  QString Device() const { return m_device; }

  // The rate every port opens at, and that a port's owner returns to.
  static constexpr qint32 OpeningRate = 9600;

  // The most received bytes the link keeps for a taker that has not taken them in (the line
  // buffer, RawSink), far above any real reply. A far end that floods past it stops the link.
  static constexpr qsizetype ReceiveLimit = 1 << 20;

  // Received bytes are appended here as soon as their read finishes; null when nobody listens.
  // Holds at most ReceiveLimit bytes: the link stops rather than append past it.
  QByteArray* RawSink = nullptr;
  LineHandler OnLine;
  // Receives what an OnLine handler threw; it must not reach the event loop.
  ErrorHandler OnError;
  // Told once when the link stops on its own (far end gone, adapter unplugged), with the reason.
  ErrorHandler OnStopped;

  // Why the link stopped on its own since it was last opened; empty until then.
  QString StopReason() const { return m_stopReason; }

  // Received text not yet handed out as lines; at most ReceiveLimit bytes.
  const QByteArray& LineBuffer() const { return m_lineBuffer; }

 private:
  bool OpenAt(const QString& given, const QString& path, const ComFolder& com);
  void Receive();
  void HandOn();
  void Collect();
  bool Deliver(const QByteArray& read);
  void HandOutLines();
  void Stop(const QString& reason);
  void ClosePort();

  std::unique_ptr<QSerialPort> m_port;
  QTimer m_timer;
  QTimer m_gapTimer;  // ends the gathering read once its gap has passed
  ReadAssembler m_reads;
  bool m_inPoll = false;
  QByteArray m_lineBuffer;
  QString m_lastError;
  QString m_device;
  QString m_stopReason;
  QString m_name;  // the open port in texts: its path, and the device behind it
};
