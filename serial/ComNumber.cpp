#include "ComNumber.h"

#include "ScanInt.h"

ComNumber ComNumber::Read(const QString& text) {
  const ScanResult number = ScanInt(text);
  if (!number.IsValid()) return {};
  // Reducing the number to 8 bits would open a different port than the one named.
  if (number.Value < 0 || number.Value > Last) return {Reading::OutOfRange, number.Value};
  return {Reading::Valid, number.Value};
}

ComNumber ComNumber::ReadNamed(const QString& text) {
  return Read(text.startsWith(QLatin1String("com"), Qt::CaseInsensitive) ? text.mid(3) : text);
}
