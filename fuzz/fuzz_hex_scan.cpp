// HexToInt and ScanInt against plain references written from their rules: the same texts are
// accepted and give the same value. The first byte chooses how the rest is read: as 8-bit text
// for both, or as UTF-16 units for ScanInt, which sees what the user typed.

#include "HexToInt.h"
#include "ScanInt.h"
#include "UploadError.h"

#include <QString>

#include <cstdlib>
#include <optional>

namespace {

int HexDigit(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// At least one digit; a NUL ends the field; a digit that arrives while the value already
// exceeds 0FFFFFFF fails.
std::optional<qint32> ReferenceHexToInt(QByteArrayView field) {
  quint32 value = 0;
  qsizetype digits = 0;
  for (const char c : field) {
    if (c == '\0') break;
    const int digit = HexDigit(uchar(c));
    if (digit < 0 || value > 0x0FFFFFFFu) return std::nullopt;
    value = value * 16 + quint32(digit);
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return qint32(value);
}

// Leading blanks; then a sign and decimal digits, a hexadecimal prefix and at most eight
// significant digits, or decimal digits; nothing after; a decimal value within 32 bits.
std::optional<qint32> ReferenceScanInt(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  const QString rest = text.mid(i);
  if (rest.isEmpty()) return std::nullopt;
  qsizetype prefix = 0;
  if (rest.startsWith(u"0x") || rest.startsWith(u"0X"))
    prefix = 2;
  else if (rest[0] == u'$' || rest[0] == u'x' || rest[0] == u'X')
    prefix = 1;
  if (prefix > 0) {
    const QString digits = rest.mid(prefix);
    if (digits.isEmpty()) return std::nullopt;
    quint64 value = 0;
    for (const QChar c : digits) {
      const int digit = HexDigit(c.unicode());
      if (digit < 0) return std::nullopt;
      value = value * 16 + quint64(digit);
      if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return qint32(quint32(value));
  }
  qsizetype at = 0;
  const bool negative = rest[0] == u'-';
  if (rest[0] == u'-' || rest[0] == u'+') at = 1;
  if (at == rest.size()) return std::nullopt;
  qint64 value = 0;
  for (; at < rest.size(); ++at) {
    const char16_t c = rest[at].unicode();
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > 0x80000000LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > 0x7FFFFFFFLL) return std::nullopt;
  return qint32(value);
}

std::optional<qint32> Converted(QByteArrayView field) {
  try {
    return HexToInt(field);
  } catch (const UploadError&) {
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool utf16 = data[0] & 1;
  const QByteArrayView bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

  QString text;
  if (utf16) {
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
      text += QChar(char16_t(uchar(bytes[i]) | uchar(bytes[i + 1]) << 8));
  } else {
    text = QString::fromLatin1(bytes);
    if (Converted(bytes) != ReferenceHexToInt(bytes)) std::abort();
  }

  const ScanResult scanned = ScanInt(text);
  const std::optional<qint32> expected = ReferenceScanInt(text);
  if (scanned.IsValid() != expected.has_value()) std::abort();
  if (expected && scanned.Value != *expected) std::abort();
  // An invalid text names a position within it, or just past its end.
  if (!expected && (scanned.Position < 1 || scanned.Position > text.size() + 1)) std::abort();
  return 0;
}
