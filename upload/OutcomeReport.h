#pragma once

#include "Outcome.h"

struct OutcomeMessage;
class UploadEngine;
class UploadView;
struct UploadRun;

// Reports the run's outcome, ending: the box, then an ESC after anything but success. Returns the
// box.
OutcomeMessage ShowOutcome(Outcome ending, const UploadRun& run, UploadEngine& engine,
                           UploadView& view);
