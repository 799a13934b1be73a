#pragma once

#include <QByteArrayView>
#include <QString>

// Bytes as an error message quotes them: in double quotes, with each control character shown
// as <hh>, so that a stray CR, LF or NUL can be seen. A long run of bytes (a flood) is cut
// after its first few, with the count of the rest. Not ByteNames: error texts have always shown
// a CR as <0D>, and a byte above 126 as its Latin-1 character, where the logs show <CR> and <hh>.
QString VisibleBytes(QByteArrayView bytes);
