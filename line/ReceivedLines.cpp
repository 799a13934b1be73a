/*
 * Gathers reads in a buffer and cuts it at each CR; a tail without one waits for later reads.
 */
#include "ReceivedLines.h"

bool ReceivedLines::Store(const QByteArray& read, QByteArray* taker) {
  if (m_buffer.size() + read.size() > Limit || (taker && taker->size() + read.size() > Limit))
    return false;
  m_buffer += read;
  if (taker) *taker += read;
  return true;
}

void ReceivedLines::HandOut(const PodLine::LineHandler& handler) {
  if (m_handingOut) return;
  m_handingOut = true;
  // Resets the flag on a throw too; left set, it would make later hand-outs return at once.
  struct ClearHandingOut {
    bool& flag;
    ~ClearHandingOut() { flag = false; }
  } clear{m_handingOut};
  for (qsizetype cr = m_buffer.indexOf('\r'); cr >= 0; cr = m_buffer.indexOf('\r')) {
    if (handler) handler(m_buffer.left(cr));
    // cr still marks the handled line, as a Store made from the handler only appends.
    m_buffer.remove(0, cr + 1);
  }
}
