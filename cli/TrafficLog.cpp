/*
 * Sets the sent and received lines side by side as text, pairing them by their index.
 */
#include "TrafficLog.h"

#include "ByteNames.h"

QByteArray TrafficLog::Text(const QString& heading) const {
  QByteArrayList sent, received;
  for (const QByteArray& line : m_sent.lines) sent << ByteNames(line);
  for (const QByteArray& line : m_received.lines) received << ByteNames(line);
  qsizetype width = 0;
  // Measured after the conversion, since a control character grows: a carriage return becomes the
  // four characters <CR>.
  for (const QByteArray& line : sent) width = std::max(width, line.size());

  QByteArray text = heading.toUtf8() + '\n';
  const qsizetype count = std::max(sent.size(), received.size());
  for (qsizetype i = 0; i < count; ++i) {
    // The shorter log is filled with empty cells.
    const QByteArray left = i < sent.size() ? sent[i] : QByteArray();
    const QByteArray right = i < received.size() ? received[i] : QByteArray();
    text += left.leftJustified(width) + " | " + right + '\n';
  }
  return text;
}
