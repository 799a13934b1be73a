#pragma once

#include "LineLog.h"

#include <QByteArray>
#include <QByteArrayList>

#include <algorithm>

// The Sent and Received logs of a run, kept as the window's details area keeps them, and the
// number of bytes the run sent, read from its echo.
class TrafficLog {
 public:
  LineLog& Sent() { return m_sent; }
  LineLog& Received() { return m_received; }
  qint64 BytesSent() const { return m_sent.bytes; }

  // The heading line (which port, which device), then both logs side by side, one line pair
  // per line: Sent, padded, " | ", Received. Control characters are written as <CR>, <LF>,
  // <ESC>, <NUL>, <TAB> or <hh>.
  QByteArray Text(const QString& heading) const;

 private:
  struct Lines : LineLog {
    explicit Lines(bool countsSends) : countsSends(countsSends) {}
    QByteArrayList lines{QByteArray()};
    qint64 bytes = 0;
    const bool countsSends;
    int LineCount() const override { return int(lines.size()); }
    void AppendLine(const QByteArray& line) override;
    void ReplaceLastLine(const QByteArray& line) override { lines.last() = line; }
    void AppendToLastLine(const QByteArray& text) override;
    // The bytes a run sent stay counted when their lines go.
    void RemoveFirstLines(int count) override {
      lines.remove(0, std::min<qsizetype>(count, lines.size() - 1));
    }
  };

  Lines m_sent{true};
  Lines m_received{false};
};
