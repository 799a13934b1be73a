#include "OutcomeReport.h"

#include "OutcomeMessage.h"
#include "PodInterface.h"
#include "UploadEngine.h"
#include "UploadRun.h"
#include "UploadView.h"

OutcomeMessage ShowOutcome(const UploadRun& run, UploadEngine& engine, UploadView& view) {
  const OutcomeMessage message = MessageForOutcome(run.Ending, run.FileName, run.Address);
  view.ShowOutcomeBox(run.Ending, message);
  if (!run.Ending.Succeeded()) engine.SendChunk(PodInterface::Escape);
  return message;
}
