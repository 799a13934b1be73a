#pragma once

#include "LineLog.h"

#include <QByteArray>
#include <QList>

#include <algorithm>

// The Sent log of a run whose details are shown: every echo of a send is also what went on the
// wire, so the log rebuilds the traffic. An empty new line is a CR the run sent; a "..." line
// stands beside a received line and sent nothing.
class WireLog : public LineLog {
 public:
  QList<QByteArray> lines{QByteArray()};
  QByteArray wire;

  int LineCount() const override { return int(lines.size()); }
  void AppendLine(const QByteArray& line) override {
    if (line.isEmpty()) wire += '\r';
    lines << line;
  }
  void ReplaceLastLine(const QByteArray& line) override { lines.last() = line; }
  void AppendToLastLine(const QByteArray& text) override {
    wire += text;
    lines.last() += text;
  }
  // The wire keeps what the oldest lines sent.
  void RemoveFirstLines(int count) override {
    lines.remove(0, std::min<qsizetype>(count, lines.size() - 1));
  }
};
