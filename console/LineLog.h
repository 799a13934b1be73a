#pragma once

#include <QByteArray>

// One of the two console logs seen as a list of 8-bit text lines. The console only ever
// appends a line or changes the last one; a log always holds at least one line.
class LineLog {
 public:
  virtual ~LineLog() = default;
  virtual int LineCount() const = 0;
  virtual void AppendLine(const QByteArray& line) = 0;
  virtual void ReplaceLastLine(const QByteArray& line) = 0;
  virtual void AppendToLastLine(const QByteArray& text) = 0;
};
