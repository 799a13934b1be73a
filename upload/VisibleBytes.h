#pragma once

#include <QByteArrayView>
#include <QString>

// Bytes as an error message quotes them: in double quotes, with each control character shown
// as <hh>, so that a stray CR, LF or NUL can be seen.
QString VisibleBytes(QByteArrayView bytes);
