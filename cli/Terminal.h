#pragma once

#include <cstdio>

// Whether a stream writes to a terminal, where progress can be redrawn in place.
bool IsTerminal(std::FILE* stream);
