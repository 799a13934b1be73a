/*
 * Keeps a run's traffic in two forms, timed pieces and two line logs, and renders both as text.
 * Sent bytes enter through SentEcho, which records a piece and passes the same call on to m_sent.
 * Received bytes need two feeds: RecordReceived for the pieces and Received() for the lines. Start
 * belongs before the first byte, as pieces already stored keep their old times.
 */
#include "TrafficLog.h"

#include "ByteNames.h"
#include "TickCounter.h"

#include <algorithm>

TrafficLog::TrafficLog() : m_start(TickCounter::Now()) {}

void TrafficLog::SentEcho::AppendLine(const QByteArray& line) {
  // An empty line is the echo of a CR sent; any other comes with a line received.
  if (line.isEmpty()) m_log.Record(true, "\r");
  m_log.m_sent.AppendLine(line);
}

void TrafficLog::SentEcho::AppendToLastLine(const QByteArray& text) {
  m_log.Record(true, text);
  m_log.m_sent.AppendToLastLine(text);
}

void TrafficLog::Start() { m_start = TickCounter::Now(); }

void TrafficLog::RecordReceived(const QByteArray& read) { Record(false, read); }

void TrafficLog::Record(bool sent, const QByteArray& bytes) {
  if (bytes.isEmpty()) return;
  // Unsigned, so a wrapped counter still works: from 4294967290 to 4 gives 10 ms.
  const quint32 ms = TickCounter::Now() - m_start;
  // Only the last piece can grow: sent, received, sent within one millisecond stay three pieces,
  // in order.
  if (!m_pieces.isEmpty() && m_pieces.last().sent == sent && m_pieces.last().ms == ms)
    m_pieces.last().bytes += bytes;
  else
    m_pieces.append({ms, sent, bytes});
}

QByteArray TrafficLog::InOrder() const {
  QByteArray text;
  for (const Piece& piece : m_pieces)
    text += QByteArray::number(piece.ms).rightJustified(8) + "  " +
            (piece.sent ? QByteArray("sent    ") : QByteArray("received")) + "  " +
            ByteNames(piece.bytes) + '\n';
  return text;
}

QByteArray TrafficLog::SideBySide() const {
  QByteArrayList sent, received;
  for (const QByteArray& line : m_sent.lines) sent << ByteNames(line);
  for (const QByteArray& line : m_received.lines) received << ByteNames(line);
  qsizetype width = 0;
  // Measured after ByteNames, which can lengthen a line, so the separators align.
  for (const QByteArray& line : sent) width = std::max(width, line.size());

  QByteArray text;
  const qsizetype count = std::max(sent.size(), received.size());
  for (qsizetype i = 0; i < count; ++i) {
    const QByteArray left = i < sent.size() ? sent[i] : QByteArray();
    const QByteArray right = i < received.size() ? received[i] : QByteArray();
    text += left.leftJustified(width) + " | " + right + '\n';
  }
  return text;
}

QByteArray TrafficLog::Text(const QString& heading) const {
  return heading.toUtf8() + "\n\n" + "Every byte in order, milliseconds after the port opened:\n" +
         InOrder() + '\n' + "The Sent and Received logs side by side, as the window shows them:\n" +
         SideBySide();
}
