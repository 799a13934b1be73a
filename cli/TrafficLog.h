#pragma once

#include "LineLog.h"

#include <QByteArrayList>
#include <QString>

// The Sent and Received logs of a run, kept as the window's details area keeps them.
class TrafficLog {
 public:
  LineLog& Sent() { return m_sent; }
  LineLog& Received() { return m_received; }

  // Both logs side by side, one line pair per line: Sent, padded, " | ", Received. Control
  // characters are written as <CR>, <LF>, <ESC>, <NUL>, <TAB> or <hh>. False with error when
  // the file cannot be written.
  bool Write(const QString& path, QString& error) const;

 private:
  struct Lines : LineLog {
    QByteArrayList lines{QByteArray()};
    int LineCount() const override { return int(lines.size()); }
    void AppendLine(const QByteArray& line) override { lines << line; }
    void ReplaceLastLine(const QByteArray& line) override { lines.last() = line; }
    void AppendToLastLine(const QByteArray& text) override { lines.last() += text; }
  };

  Lines m_sent;
  Lines m_received;
};
