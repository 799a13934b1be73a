/*
 * Copies a text, replacing its control characters with the names ByteNames gives them.
 */
#include "VisibleControls.h"

#include "ByteNames.h"

QString VisibleControls(const QString& text) {
  QString shown;
  shown.reserve(text.size());
  for (const QChar c : text) {
    const char16_t code = c.unicode();
    // Codes that pass are below 128, so narrowing them to char loses nothing.
    if (code < 0x20 || code == 0x7F)
      shown += QString::fromLatin1(ByteNames(QByteArray(1, char(code))));
    else
      shown += c;
  }
  return shown;
}
