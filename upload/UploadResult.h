#pragma once

#include "Outcome.h"
#include "OutcomeMessage.h"
#include "RunFacts.h"

#include <QString>

#include <variant>

// A run that reached its outcome, and the box that reported it.
struct RunOutcome {
  Outcome Ending;
  OutcomeMessage Message;
};

// A run that an error ended without an outcome.
struct RunError {
  QString Text;
  bool LineLost = false;  // the line to the Pod, lost where the run needed it
};

// How a programming run ended, one way or the other, never both; and how many bytes it handed
// to the line and what it learnt on the way, either way.
struct UploadResult {
  std::variant<RunError, RunOutcome> End;
  qint64 BytesSent = 0;
  RunFacts Facts;

  const RunOutcome* Finished() const { return std::get_if<RunOutcome>(&End); }
  const RunError* Failed() const { return std::get_if<RunError>(&End); }
};
