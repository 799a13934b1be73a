#pragma once

#include "ListLog.h"

#include <QByteArray>

// The Sent log of a run whose details are shown: every echo of a send is also what went on the
// wire, so the log rebuilds the traffic. An empty new line is a CR the run sent; a "..." line
// stands beside a received line and sent nothing. The wire keeps what the oldest lines sent.
class WireLog : public ListLog {
 public:
  QByteArray wire;

  void AppendLine(const QByteArray& line) override {
    if (line.isEmpty()) wire += '\r';
    ListLog::AppendLine(line);
  }
  void AppendToLastLine(const QByteArray& text) override {
    wire += text;
    ListLog::AppendToLastLine(text);
  }
};
