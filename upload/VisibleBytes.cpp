#include "VisibleBytes.h"

QString VisibleBytes(QByteArrayView bytes) {
  QString text = QStringLiteral("\"");
  for (const char c : bytes) {
    const auto code = static_cast<uchar>(c);
    if (code < 0x20 || code == 0x7F)
      text += QStringLiteral("<%1>").arg(code, 2, 16, QLatin1Char('0')).toUpper();
    else
      text += QLatin1Char(c);
  }
  return text + QLatin1Char('"');
}
