/*
 * Writes bytes as upper-case hex digits and as readable text; ByteNames gives five control codes a
 * name and falls back on HexByte for the other unprintable ones.
 */
#include "ByteNames.h"

QByteArray HexByte(quint8 byte) {
  return QByteArray::number(byte, 16).toUpper().rightJustified(2, '0');
}

QByteArray HexWord(quint16 word) {
  return QByteArray::number(word, 16).toUpper().rightJustified(4, '0');
}

QByteArray ByteNames(QByteArrayView bytes) {
  QByteArray text;
  for (const char c : bytes) {
    // Without the cast a byte above 127 would be negative where char is signed; 0xE9 must reach
    // the default case as 233 to give "<E9>".
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '\r':
        text += "<CR>";
        break;
      case '\n':
        text += "<LF>";
        break;
      case 27:
        text += "<ESC>";
        break;
      case 0:
        text += "<NUL>";
        break;
      case '\t':
        text += "<TAB>";
        break;
      default:
        if (byte >= 32 && byte < 127)
          text += c;
        else
          text += '<' + HexByte(byte) + '>';
    }
  }
  return text;
}
