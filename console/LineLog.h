#pragma once

#include <QByteArray>

// One of the two console logs seen as a list of 8-bit text lines. The console appends a line,
// changes the last one, or lets the oldest go; a log always holds at least one line.
class LineLog {
 public:
  virtual ~LineLog() = default;
  virtual int LineCount() const = 0;
  virtual void AppendLine(const QByteArray& line) = 0;
  virtual void ReplaceLastLine(const QByteArray& line) = 0;
  virtual void AppendToLastLine(const QByteArray& text) = 0;
  // Removes the first count lines, never the last line.
  virtual void RemoveFirstLines(int count) = 0;
};
