#pragma once

#include "LineLog.h"

// A console log that keeps nothing, for runs whose logs are not measured.
class NullLog : public LineLog {
 public:
  int LineCount() const override { return 1; }
  void AppendLine(const QByteArray&) override {}
  void ReplaceLastLine(const QByteArray&) override {}
  void AppendToLastLine(const QByteArray&) override {}
  void RemoveFirstLines(int) override {}
};
