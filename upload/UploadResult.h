#pragma once

#include "Outcome.h"
#include "OutcomeMessage.h"
#include "RunFacts.h"

#include <QString>

#include <optional>

// How a programming run ended: with an outcome and the box that reported it, or with the error
// that ended it without one; and how many bytes it handed to the link and what it learnt on the
// way, either way.
struct UploadResult {
  std::optional<Outcome> Ending;
  OutcomeMessage Message;  // the box shown for Ending; empty without an outcome
  QString Error;           // the error that ended the run; empty with an outcome
  bool LineLost = false;   // the error is the line to the Pod, lost where the run needed it
  qint64 BytesSent = 0;
  RunFacts Facts;
};
