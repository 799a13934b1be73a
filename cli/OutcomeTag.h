#pragma once

#include "Outcome.h"

#include <QString>

// The outcome's name for scripts: "Burned", "ExtraCommands", "PodError", ... and for pairs
// without a row of their own "UndefinedWarning", "UndefinedError" or "UndefinedErrorKind".
QString OutcomeTag(Outcome::Kind kind, quint8 code);
