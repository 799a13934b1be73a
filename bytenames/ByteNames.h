#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Bytes as readable text, for logs and transcripts of the line: printable ASCII as is, "<CR>",
// "<LF>", "<ESC>", "<NUL>", "<TAB>" and "<xx>" (two upper-case hexadecimal digits) for
// everything else.
QByteArray ByteNames(QByteArrayView bytes);
