/*
 * Scans once from the left: leading spaces are skipped, a prefix picks the hexadecimal or the
 * decimal branch, and the digits must then reach the end of the text, so a trailing space is
 * refused. Each failure returns value 0 with the position where the scan stopped.
 */
#include "ScanInt.h"

#include <limits>

namespace {

int HexDigit(QChar c) {
  if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
  if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
  return -1;
}

bool IsDecimal(QChar c) { return c >= u'0' && c <= u'9'; }

}  // namespace

ScanResult ScanInt(const QString& text) {
  const qsizetype size = text.size();
  qsizetype i = 0;
  const auto invalidAt = [](qsizetype index) { return ScanResult{0, static_cast<int>(index) + 1}; };
  while (i < size && text[i] == u' ') ++i;
  // Empty text fails at position 1, one past its end, since 0 would mean valid.
  if (i == size) return invalidAt(i);

  qsizetype hexStart = -1;
  if (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')
    hexStart = i + 1;
  else if (text[i] == u'0' && i + 1 < size && (text[i + 1] == u'x' || text[i + 1] == u'X'))
    hexStart = i + 2;

  if (hexStart >= 0) {
    i = hexStart;
    if (i == size || HexDigit(text[i]) < 0) return invalidAt(i);
    quint32 value = 0;
    for (; i < size && HexDigit(text[i]) >= 0; ++i) {
      // Tested before the multiplication, which would overflow 32 bits. Leading zeros do not count
      // as digits here, and "$FFFFFFFF" gives -1.
      if (value > 0x0FFFFFFFu) return invalidAt(i);
      value = value * 16 + static_cast<quint32>(HexDigit(text[i]));
    }
    if (i != size) return invalidAt(i);
    return {static_cast<qint32>(value), 0};
  }

  bool negative = false;
  if (text[i] == u'-' || text[i] == u'+') negative = text[i++] == u'-';
  if (i == size || !IsDecimal(text[i])) return invalidAt(i);
  qint64 magnitude = 0;
  // The negative limit is one larger: "-2147483648" is valid, while "2147483648" fails at position
  // 10. The 64-bit type holds both limits and the one digit past them.
  const qint64 limit = negative ? -qint64(std::numeric_limits<qint32>::min())
                                : qint64(std::numeric_limits<qint32>::max());
  for (; i < size && IsDecimal(text[i]); ++i) {
    magnitude = magnitude * 10 + (text[i].unicode() - u'0');
    if (magnitude > limit) return invalidAt(i);
  }
  if (i != size) return invalidAt(i);
  return {static_cast<qint32>(negative ? -magnitude : magnitude), 0};
}
