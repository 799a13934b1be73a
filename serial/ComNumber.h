#pragma once

#include <QString>

// A COM number as people give it: 0 to 255, the only numbers a port can have. The window and
// kestrel-cli read it here, so that both take and refuse the same numbers.
struct ComNumber {
  enum class Reading { Valid, NotANumber, OutOfRange };
  static constexpr int Last = 255;

  Reading State = Reading::NotANumber;
  int Value = 0;

  // The window's COM Port box: a number as ScanInt reads it ("5", "$A", "0x0A").
  static ComNumber Read(const QString& text);
  // kestrel-cli's --port: the same, or with COM in front in any case ("COM5", "com5").
  static ComNumber ReadNamed(const QString& text);
};
