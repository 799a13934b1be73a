#include "Console.h"

#include "SerialLink.h"

Console::Console(SerialLink& com, LineLog& sent, LineLog& received)
    : m_com(com), m_sent(sent), m_received(received) {}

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
  AwaitingReply = true;
}

void Console::ReceivedLine(const QByteArray& line) {
  if (AwaitingReply) {
    m_received.ReplaceLastLine(line);
    AwaitingReply = false;
  } else {
    m_received.AppendLine(line);
    m_sent.AppendLine(kPlaceholder);
  }
}

void Console::EchoSent(const QByteArray& text) { m_sent.AppendToLastLine(text); }

void Console::EchoReturn() {
  m_sent.AppendLine({});
  m_received.AppendLine(kPlaceholder);
}
