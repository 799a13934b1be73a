#pragma once

#include <cstdio>

// Whether the stream writes to a terminal, where a line can be redrawn in place.
bool IsTerminal(std::FILE* stream);
