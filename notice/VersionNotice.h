#pragma once

#include <QString>

// What --version prints: the program and its version, then the copyright and the licence in the
// form GNU programs use, which help2man turns into the man page's COPYRIGHT section. Each program
// is built with its KESTREL_VERSION.
inline QString VersionNotice(const char* program) {
  return QStringLiteral(
             "%1 %2\n"
             "Copyright (C) 2026 the Kestrel developers.\n"
             "License %3: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
             "This is free software: you are free to change and redistribute it.\n"
             "There is NO WARRANTY, to the extent permitted by law.\n")
      .arg(QLatin1String(program), QLatin1String(KESTREL_VERSION), QLatin1String(KESTREL_LICENSE));
}
