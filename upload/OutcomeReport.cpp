#include "OutcomeReport.h"

#include "GuidanceStep.h"
#include "OutcomeMessage.h"
#include "PodInterface.h"
#include "UploadEngine.h"
#include "UploadRun.h"
#include "UploadView.h"

void ShowOutcome(const UploadRun& run, UploadEngine& engine, UploadView& view) {
  const OutcomeMessage message =
      MessageForOutcome(run.OutcomeKind, run.OutcomeCode, run.FileName, run.Address);
  if (run.Succeeded()) {
    view.ShowOutcomeBox(message);
    view.SetGuidance(GuidanceStep::ProgrammingSucceeded);
    return;
  }
  view.SetGuidance(GuidanceStep::ProgrammingFailed);
  view.ShowOutcomeBox(message);
  engine.SendChunk(PodInterface::Escape);
}
