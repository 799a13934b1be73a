/*
 * Builds the Pod's fixed-format replies as upper-case, zero-padded hexadecimal, and reads such
 * digits back.
 */
#include "PodReplies.h"

namespace PodReplies {

namespace {
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

// "3C" gives 3 * 16 + 12 = 60. More than eight digits also fail, and failure returns 0, so only ok
// tells a bad field from a real zero.
int HexValue(const QByteArray& digits, bool* ok) {
  int value = 0;
  bool good = !digits.isEmpty() && digits.size() <= 8;
  for (char c : digits) {
    const int digit = DigitValue(c);
    if (digit < 0) good = false;
    value = value * 16 + qMax(digit, 0);
  }
  if (ok) *ok = good;
  return good ? value : 0;
}

QByteArray HexWord(quint16 value) {
  return QByteArray::number(value, 16).toUpper().rightJustified(4, '0');
}

QByteArray Echo(quint16 address, char end) { return HexWord(address) + end; }

QByteArray ErrorReport(quint8 code) {
  return "ERROR   " + QByteArray::number(code, 16).toUpper().rightJustified(2, '0') + "  \r\n";
}

QByteArray ChecksumReply(quint16 sum) { return '(' + HexWord(sum); }

}  // namespace PodReplies
