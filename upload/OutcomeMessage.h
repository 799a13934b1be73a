#pragma once

#include "Outcome.h"

#include <QString>

// What the outcome box of a run shows.
struct OutcomeMessage {
  QString Caption;
  QString Text;
  bool Information = false;  // the information icon; otherwise the exclamation icon
};

// The caption of a report that no outcome names: an error that ended a run, or the window's own.
QString ErrorCaption();

// The outcome's name for scripts: "Burned", "ExtraCommands", "PodError", ... and for outcomes
// without a row of their own "UndefinedWarning", "UndefinedError" or "UndefinedErrorKind".
QString OutcomeTag(Outcome outcome);

// The box for an outcome. Codes and kinds without a row of their own get their kind's
// fallback; fileName stands in double quotes exactly as given.
OutcomeMessage MessageForOutcome(Outcome outcome, const QString& fileName, quint16 address);
