#pragma once

#include <QString>

// Whole-text integer conversion of the port and baud texts: decimal with an optional sign,
// or hexadecimal behind "$", "x", "X", "0x" or "0X" (at most eight significant digits, the
// 32 bits taken as they stand). Position is 0 when the whole text is a valid integer,
// otherwise the 1-based position of the first character that does not fit.
struct ScanResult {
  qint32 Value = 0;
  int Position = 0;
  bool IsValid() const { return Position == 0; }
};

ScanResult ScanInt(const QString& text);
