#pragma once

#include "LineLog.h"

#include <QByteArray>
#include <QByteArrayList>

#include <algorithm>

// A console log kept as a plain list, starting with its one empty line.
class ListLog : public LineLog {
 public:
  QByteArrayList lines{QByteArray()};
  int LineCount() const override { return static_cast<int>(lines.size()); }
  void AppendLine(const QByteArray& line) override { lines << line; }
  void ReplaceLastLine(const QByteArray& line) override { lines.last() = line; }
  void AppendToLastLine(const QByteArray& text) override { lines.last() += text; }
  void RemoveFirstLines(int count) override {
    lines.remove(0, std::min<qsizetype>(count, lines.size() - 1));
  }
};
