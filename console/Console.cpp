#include "Console.h"

#include "SerialLink.h"

Console::Console(SerialLink& com, LineLog& sent, LineLog& received)
    : m_com(com), m_sent(sent), m_received(received) {}

void Console::SendCommand(const QByteArray& Text) {
  m_com.SendLine(Text);
  LogSent(Text);
}

void Console::SendText(const QByteArray& Text) {
  m_com.Send(Text);
  LogSent(Text);
}

void Console::LogSent(const QByteArray& Text) {
  m_sent.AppendLine(Text);
  m_received.AppendLine(kPlaceholder);
  AwaitingReply = true;
}

void Console::ReceivedLine(const QByteArray& Line) {
  if (AwaitingReply) {
    m_received.ReplaceLastLine(Line);
    AwaitingReply = false;
  } else {
    m_received.AppendLine(Line);
    m_sent.AppendLine(kPlaceholder);
  }
}

void Console::EchoSent(const QByteArray& Text) { m_sent.AppendToLastLine(Text); }

void Console::EchoReturn() {
  m_sent.AppendLine({});
  m_received.AppendLine(kPlaceholder);
}
