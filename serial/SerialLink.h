#pragma once

#include "PodLine.h"
#include "ReadAssembler.h"
#include "ReceivedLines.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include <functional>

class ComFolder;

// The one way to the serial port: opens the device behind a COM port number for this program
// alone, at 7E1 and 9600 baud, writes without waiting, and receives in reads that end when more
// than 5 ms pass without a new byte, or at 255 bytes. Each read goes to RawSink and the line
// buffer as soon as it has finished, and the CR-terminated lines it completes are handed out
// right after it.
// The link owns one port for its whole life and only opens and closes it: Qt may still be inside
// the port's readyRead when a line handler closes the link. It sleeps while nothing waits: a
// timer runs only to end a gathering read, or to hand out lines that a throwing handler left.
class SerialLink : public QObject, public PodLine {
  Q_OBJECT

 public:
  using ErrorHandler = std::function<void(const QString& text)>;
  using ReadHandler = std::function<void(const QByteArray& read)>;

  SerialLink();
  ~SerialLink() override;

  // Opens port n; when the COM folder has no link for n, numbers the adapters that have no
  // COM number yet first. A failure that lists the adapters numbers them too.
  bool Open(quint8 portNumber);
  // The same, for a device given by its path (/dev/ttyUSB0, a by-id path): no numbering unless
  // it fails.
  bool Open(const QString& devicePath);
  // Whether the port took the rate: Qt refuses a rate below 1, a driver the rates it cannot
  // run. A port that refuses keeps the rate it had.
  bool SetBaud(qint32 rate);
  // Safe from inside a line handler.
  void Close();
  void Send(const QByteArray& text) override;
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
  static constexpr qsizetype ReceiveLimit = ReceivedLines::Limit;

  // Received bytes are appended here as soon as their read finishes; null when nobody listens.
  // Holds at most ReceiveLimit bytes: the link stops rather than append past it.
  QByteArray* RawSink = nullptr;
  void AttachReceived(QByteArray* taker) override { RawSink = taker; }
  // Receives what an OnLine handler threw: the link calls OnLine itself, not through a signal,
  // so that nothing thrown crosses Qt's event loop.
  ErrorHandler OnError;
  // Told of each read as it is kept, before the lines it completes are handed out.
  ReadHandler OnRead;

  // Why the link stopped on its own since it was last opened; empty until then.
  QString StopReason() const override { return m_stopReason; }

  // Received text not yet handed out as lines; at most ReceiveLimit bytes.
  const QByteArray& LineBuffer() const { return m_received.Buffer(); }

 signals:
  // Told once when the link stops on its own (far end gone, adapter unplugged), with the reason;
  // emitted from inside the port's own signal, so a receiver that opens a box should be queued.
  void Stopped(const QString& reason);

 private:
  bool OpenAt(const QString& given, const QString& path, const ComFolder& com);
  void TakeArrivals();
  void PassOnFinishedReads();
  void GatherPending();
  void LeaveLinesForLater();
  bool Keep(const QByteArray& read);
  void Stop(const QString& reason);
  void ClosePort();

  QSerialPort m_port;
  QTimer m_gapTimer;   // ends the gathering read once its gap has passed
  QTimer m_leftTimer;  // hands out lines that a throwing handler left
  ReadAssembler m_reads;
  ReceivedLines m_received;
  QString m_lastError;
  QString m_device;
  QString m_stopReason;
  QString m_name;  // the open port in texts: its path, and the device behind it
};
