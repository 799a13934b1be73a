/*
 * Turns bytes into readable text: printable ASCII stays as it is, five control characters get
 * names, and other bytes become two upper-case hex digits in angle brackets, so 7 shows as 07 and
 * 233 as E9.
 */
#include "Transcript.h"

QString VisibleBytes(const QByteArray& bytes) {
  QString text;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '\r':
        text += QLatin1String("<CR>");
        break;
      case '\n':
        text += QLatin1String("<LF>");
        break;
      case 27:
        text += QLatin1String("<ESC>");
        break;
      case 0:
        text += QLatin1String("<NUL>");
        break;
      case '\t':
        text += QLatin1String("<TAB>");
        break;
      default:
        if (byte >= 32 && byte < 127)
          text += QLatin1Char(c);
        else
          text += QStringLiteral("<%1>").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    }
  }
  return text;
}
