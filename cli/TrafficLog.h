#pragma once

#include "LineLog.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <algorithm>

// The Sent and Received logs of a run, kept as the window's details area keeps them.
class TrafficLog {
 public:
  LineLog& Sent() { return m_sent; }
  LineLog& Received() { return m_received; }

  // The heading line (which port, which device), then both logs side by side, one line pair
  // per line: Sent, padded, " | ", Received. Control characters are written as <CR>, <LF>,
  // <ESC>, <NUL>, <TAB> or <hh>.
  QByteArray Text(const QString& heading) const;

 private:
  struct Lines : LineLog {
    QByteArrayList lines{QByteArray()};
    int LineCount() const override { return int(lines.size()); }
    void AppendLine(const QByteArray& line) override { lines << line; }
    void ReplaceLastLine(const QByteArray& line) override { lines.last() = line; }
    void AppendToLastLine(const QByteArray& text) override { lines.last() += text; }
    void RemoveFirstLines(int count) override {
      lines.remove(0, std::min<qsizetype>(count, lines.size() - 1));
    }
  };

  Lines m_sent;
  Lines m_received;
};
