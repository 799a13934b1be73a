#pragma once

#include "Outcome.h"

#include <QString>

// What the outcome box of a run shows, and the outcome it was made for, so that a view need not
// find the outcome again from the texts.
struct OutcomeMessage {
  QString Caption;
  QString Text;
  bool Information = false;  // the information icon; otherwise the exclamation icon
  Outcome::Kind Kind = Outcome::Warning;
  quint8 Code = 0;
};

// The box for an outcome pair. Codes and kinds without a row of their own get their kind's
// fallback; FileName stands in double quotes exactly as given.
OutcomeMessage MessageForOutcome(quint8 OutcomeKind, quint8 OutcomeCode, const QString& FileName,
                                 quint16 Address);
