#pragma once

#include <QString>

// The outcome's name for scripts: "Burned", "ExtraCommands", "PodError", ... and for pairs
// without a row of their own "UndefinedWarning", "UndefinedError" or "UndefinedErrorKind".
QString OutcomeTag(quint8 kind, quint8 code);
