#pragma once

#include <QString>

// A message as it is shown: blanks and control characters (codes up to 32) go from both ends;
// those inside, a file name's too, stay.
QString TrimmedOfControls(const QString& text);
