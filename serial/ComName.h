#pragma once

#include <QString>

// How texts name COM port n: "COM5".
inline QString ComName(int number) { return QStringLiteral("COM%1").arg(number); }
