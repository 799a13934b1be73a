#pragma once

#include "LineLog.h"

#include <QByteArray>

class PodLine;

// The debug console's rules: what goes out, and how the Sent and Received logs stay
// line-aligned, with "..." standing in for the side that has nothing to show.
class Console {
 public:
  static constexpr char kPlaceholder[] = "...";
  // The most lines each log keeps; past it the oldest go from both logs together, so that
  // every row keeps its partner.
  static constexpr int kLineLimit = 100000;
  // A log past its limit by more than its limit over this share goes back to the limit: a cut
  // at every line costs a full log more than the line itself. Small limits cut at every line.
  static constexpr int kTrimShare = 128;

  Console(PodLine& com, LineLog& sent, LineLog& received, int lineLimit = kLineLimit);

  void SendCommand(const QByteArray& text);
  void SendText(const QByteArray& text);
  void ReceivedLine(const QByteArray& line);

  // The upload engine's echo: text joins the last Sent line; a CR opens the next line pair.
  void EchoSent(const QByteArray& text);
  void EchoReturn();

  // A command has gone out and the last Received line is the placeholder its reply replaces.
  bool AwaitingReply() const { return m_awaitingReply; }
  // A CR sent outside SendCommand asks for a reply as a command does.
  void ExpectReply() { m_awaitingReply = true; }

 private:
  void LogSent(const QByteArray& text);
  void Trim();

  PodLine& m_com;
  LineLog& m_sent;
  LineLog& m_received;
  int m_lineLimit;
  bool m_awaitingReply = false;
};
