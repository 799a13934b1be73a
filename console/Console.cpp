/*
 * Sends text through the link and pairs each new row in one log with a row in the other. A send
 * leaves a placeholder that the next received line overwrites; unasked lines get a new row.
 */
#include "Console.h"

#include "PodLine.h"

#include <algorithm>

Console::Console(PodLine& com, LineLog& sent, LineLog& received, int lineLimit)
    : m_com(com), m_sent(sent), m_received(received), m_lineLimit(std::max(lineLimit, 1)) {}

void Console::SendCommand(const QByteArray& text) {
  m_com.SendLine(text);
  LogSent(text);
}

void Console::SendText(const QByteArray& text) {
  m_com.Send(text);
  LogSent(text);
}

void Console::LogSent(const QByteArray& text) {
  m_sent.AppendLine(text);
  m_received.AppendLine(kPlaceholder);
  m_awaitingReply = true;
  Trim();
}

void Console::ReceivedLine(const QByteArray& line) {
  if (m_awaitingReply) {
    m_received.ReplaceLastLine(line);
    m_awaitingReply = false;
  } else {
    m_received.AppendLine(line);
    m_sent.AppendLine(kPlaceholder);
    Trim();
  }
}

void Console::EchoSent(const QByteArray& text) { m_sent.AppendToLastLine(text); }

void Console::EchoReturn() {
  // The waiting flag stays as it was; a caller wanting the reply in this row calls ExpectReply.
  m_sent.AppendLine({});
  m_received.AppendLine(kPlaceholder);
  Trim();
}

// The same count from both, even where a user's edit left the logs uneven: rows that stood
// side by side still do.
void Console::Trim() {
  const int excess = std::max(m_sent.LineCount(), m_received.LineCount()) - m_lineLimit;
  // With a limit of 100000 the slack is 781, so 100782 lines are cut back by 782.
  if (excess <= m_lineLimit / kTrimShare) return;
  m_sent.RemoveFirstLines(excess);
  m_received.RemoveFirstLines(excess);
}
