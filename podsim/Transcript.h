#pragma once

#include <QByteArray>

// Everything the Pod received and everything it sent, byte for byte (ESC, CR and NUL included),
// whatever state the protocol was in.
class Transcript {
 public:
  void AddReceived(const QByteArray& bytes) { m_received += bytes; }
  void AddSent(const QByteArray& bytes) { m_sent += bytes; }
  QByteArray Received() const { return m_received; }
  QByteArray Sent() const { return m_sent; }
  void Clear() {
    m_received.clear();
    m_sent.clear();
  }

 private:
  QByteArray m_received;
  QByteArray m_sent;
};
