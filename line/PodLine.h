#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// The line to the Pod as a programming run and the console use it: what goes out, what came in
// since a taker attached, the lines as they complete, and whether and why the line was lost.
// The serial link is one; the tests and the fuzz target script another.
class PodLine {
 public:
  using LineHandler = std::function<void(const QByteArray& line)>;

  virtual ~PodLine() = default;

  // Goes out without waiting; nothing goes while the line is not open.
  virtual void Send(const QByteArray& bytes) = 0;
  void SendLine(const QByteArray& text) { Send(text + '\r'); }
  // From now on every received byte is appended to *taker as its read finishes, before the lines
  // it completes are handed out; null detaches.
  virtual void AttachReceived(QByteArray* taker) = 0;
  // Why the line was lost since it was last opened; empty while it holds.
  virtual QString StopReason() const = 0;

  // Each CR-terminated line received, without its CR, as it completes. What it throws is the
  // line's to catch: it must not reach the event loop.
  LineHandler OnLine;
};
