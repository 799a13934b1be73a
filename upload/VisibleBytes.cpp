/*
 * Builds the quoted text in one pass over at most 40 bytes.
 */
#include "VisibleBytes.h"

namespace {
constexpr qsizetype kShown = 40;
}  // namespace

QString VisibleBytes(QByteArrayView bytes) {
  QString text = QStringLiteral("\"");
  for (const char c : bytes.first(std::min(bytes.size(), kShown))) {
    // Where char is signed, bytes from 0x80 up would otherwise be negative and pass as control
    // characters.
    const auto code = static_cast<uchar>(c);
    if (code < 0x20 || code == 0x7F)
      text += QStringLiteral("<%1>").arg(code, 2, 16, QLatin1Char('0')).toUpper();
    else
      text += QLatin1Char(c);
  }
  text += QLatin1Char('"');
  // 45 bytes give " and 5 bytes more", outside the quotes.
  if (bytes.size() > kShown)
    text += QStringLiteral(" and %1 bytes more").arg(bytes.size() - kShown);
  return text;
}
