#include "HexToInt.h"

#include "UploadError.h"
#include "VisibleBytes.h"

#include <algorithm>
#include <charconv>

std::optional<qint32> HexValue(QByteArrayView field) {
  const char* const begin = field.data();
  const char* const end = std::find(begin, begin + field.size(), '\0');
  // from_chars takes no sign, blank or prefix in base 16, and refuses what does not fit in
  // 32 bits: exactly "a digit arriving while the value already exceeds 0FFFFFFF".
  quint32 value = 0;
  const auto [stop, error] = std::from_chars(begin, end, value, 16);
  if (error != std::errc() || stop != end) return std::nullopt;
  return static_cast<qint32>(value);
}

qint32 HexToInt(QByteArrayView field) {
  if (const auto value = HexValue(field)) return *value;
  throw UploadError(
      QStringLiteral("%1 is not a valid hexadecimal value").arg(VisibleBytes(field)).toStdString());
}

QByteArrayView RecordField(QByteArrayView line, int firstPosition, int length) {
  Q_ASSERT(firstPosition >= 1 && length >= 0);
  const qsizetype start = firstPosition - 1;
  if (start >= line.size()) return {};
  return line.sliced(start, std::min<qsizetype>(length, line.size() - start));
}
