/*
 * Builds the message for a run's outcome, shows it, and only then sends the ESC, which
 * ExtraCommands gets too, since only Burned counts as success.
 */
#include "OutcomeReport.h"

#include "OutcomeMessage.h"
#include "PodInterface.h"
#include "UploadEngine.h"
#include "UploadRun.h"
#include "UploadView.h"

OutcomeMessage ShowOutcome(Outcome ending, const UploadRun& run, UploadEngine& engine,
                           UploadView& view) {
  const OutcomeMessage message = MessageForOutcome(ending, run.FileName, run.Address);
  view.ShowOutcomeBox(ending, message);
  if (!ending.Succeeded()) engine.SendChunk(PodInterface::Escape);
  return message;
}
