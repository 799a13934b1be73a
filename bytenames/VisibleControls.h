#pragma once

#include <QString>

// A name as a text shows it on one line: each control character as the logs name it ("<LF>",
// "<CR>", "<TAB>", "<ESC>", "<NUL>", "<xx>"), everything else as it is. A device or file name
// may hold a newline, which would otherwise break a table or a message in two.
QString VisibleControls(const QString& text);
