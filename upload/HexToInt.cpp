#include "HexToInt.h"

#include "UploadError.h"

#include <QString>

#include <algorithm>
#include <charconv>

namespace {

// Control characters shown as <hh>, so that a stray CR or NUL in a field can be seen.
QString Visible(QByteArrayView field) {
  QString text;
  for (const char c : field) {
    const auto code = static_cast<uchar>(c);
    if (code < 0x20 || code == 0x7F)
      text += QStringLiteral("<%1>").arg(code, 2, 16, QLatin1Char('0')).toUpper();
    else
      text += QLatin1Char(c);
  }
  return text;
}

}  // namespace

qint32 HexToInt(QByteArrayView field) {
  const char* const begin = field.data();
  const char* const end = std::find(begin, begin + field.size(), '\0');
  // from_chars takes no sign, blank or prefix in base 16, and refuses what does not fit in
  // 32 bits: exactly "a digit arriving while the value already exceeds 0FFFFFFF".
  quint32 value = 0;
  const auto [stop, error] = std::from_chars(begin, end, value, 16);
  if (error != std::errc() || stop != end)
    throw UploadError(QStringLiteral("\"%1\" is not a valid hexadecimal value")
                          .arg(Visible(field))
                          .toStdString());
  return static_cast<qint32>(value);
}

QByteArrayView RecordField(QByteArrayView line, int firstPosition, int length) {
  Q_ASSERT(firstPosition >= 1 && length >= 0);
  const qsizetype start = firstPosition - 1;
  if (start >= line.size()) return {};
  return line.sliced(start, std::min<qsizetype>(length, line.size() - start));
}
