#pragma once

#include <QByteArray>
#include <QByteArrayView>

// A byte in two upper-case hexadecimal digits, a 16-bit word in four: "0D", "01A0".
QByteArray HexByte(quint8 byte);
QByteArray HexWord(quint16 word);

// Bytes as readable text, for logs and transcripts of the line: printable ASCII as is, "<CR>",
// "<LF>", "<ESC>", "<NUL>", "<TAB>" and "<xx>" (two upper-case hexadecimal digits) for
// everything else.
QByteArray ByteNames(QByteArrayView bytes);
