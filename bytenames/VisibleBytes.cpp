/*
 * Quotes up to 40 bytes, control characters in hex through HexByte, and counts those left out.
 */
#include "VisibleBytes.h"

#include "ByteNames.h"

namespace {
constexpr qsizetype kShown = 40;
}  // namespace

QString VisibleBytes(QByteArrayView bytes) {
  QString text = QStringLiteral("\"");
  // first() needs a length within the view, hence the min: 45 bytes give 40 and "and 5 bytes
  // more".
  for (const char c : bytes.first(std::min(bytes.size(), kShown))) {
    const auto code = static_cast<uchar>(c);
    if (code < 0x20 || code == 0x7F)
      text += QLatin1Char('<') + QString::fromLatin1(HexByte(code)) + QLatin1Char('>');
    else
      text += QLatin1Char(c);
  }
  text += QLatin1Char('"');
  if (bytes.size() > kShown)
    text += QStringLiteral(" and %1 bytes more").arg(bytes.size() - kShown);
  return text;
}
