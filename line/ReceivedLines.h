#pragma once

#include "PodLine.h"

#include <QByteArray>

// What a line does with each finished read: its bytes go to the attached taker (a run's reply)
// and the line buffer, then the CR-terminated lines they complete are handed out. A line leaves
// the buffer only once its handler has returned, so a handler that throws finds it there again.
class ReceivedLines {
 public:
  // The most bytes either buffer keeps for a taker that has not taken them in, far above any
  // real reply.
  static constexpr qsizetype Limit = 1 << 20;

  // False, with nothing appended, when the read would take either buffer past Limit.
  bool Store(const QByteArray& read, QByteArray* taker);
  // A handler that the hand-out reaches again (from inside a line's handler) returns at once.
  void HandOut(const PodLine::LineHandler& handler);
  bool HasLine() const { return m_buffer.contains('\r'); }
  // Received text not yet handed out as lines.
  const QByteArray& Buffer() const { return m_buffer; }

 private:
  QByteArray m_buffer;
  bool m_handingOut = false;
};
