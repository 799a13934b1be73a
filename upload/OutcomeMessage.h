#pragma once

#include <QString>

// What the outcome box of a run shows.
struct OutcomeMessage {
  QString Caption;
  QString Text;
  bool Information = false;  // the information icon; otherwise the exclamation icon
};

// The box for an outcome pair. Codes and kinds without a row of their own get their kind's
// fallback; FileName stands in double quotes exactly as given.
OutcomeMessage MessageForOutcome(quint8 OutcomeKind, quint8 OutcomeCode, const QString& FileName,
                                 quint16 Address);
