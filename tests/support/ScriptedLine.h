#pragma once

#include "PodLine.h"
#include "ReceivedLines.h"

#include <functional>
#include <utility>

// A line to the Pod without a port, for the engine's tests and the fuzz target: what goes out
// is kept, and told to OnSend where a scripted Pod answers; Arrive plays in one finished read
// through the same rule as the serial link's.
class ScriptedLine : public PodLine {
 public:
  std::function<void(const QByteArray& bytes)> OnSend;

  void Send(const QByteArray& bytes) override {
    if (!m_stopReason.isEmpty() || bytes.isEmpty()) return;
    m_sent += bytes;
    if (OnSend) OnSend(bytes);
  }
  void AttachReceived(QByteArray* taker) override { m_taker = taker; }
  QString StopReason() const override { return m_stopReason; }

  // False, with nothing taken in, when the read would pass the link's limit.
  bool Arrive(const QByteArray& read) {
    if (!m_received.Store(read, m_taker)) return false;
    m_received.HandOut(OnLine);
    return true;
  }
  // The far end goes: nothing more goes out, and the engine's waits see why.
  void Lose(const QString& reason) { m_stopReason = reason; }

  // What the taker holds now (a run's reply); null while none is attached.
  const QByteArray* Taker() const { return m_taker; }
  // What went out since the last call.
  QByteArray TakeSent() { return std::exchange(m_sent, {}); }

 private:
  ReceivedLines m_received;
  QByteArray* m_taker = nullptr;
  QByteArray m_sent;
  QString m_stopReason;
};
