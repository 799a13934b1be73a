#pragma once

#include <QByteArrayView>
#include <QString>

// Bytes as an error message quotes them: in double quotes, with each control character shown
// as <hh>, so that a stray CR, LF or NUL can be seen. A long run of bytes (a flood) is cut
// after its first few, with the count of the rest.
QString VisibleBytes(QByteArrayView bytes);
