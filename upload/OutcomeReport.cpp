#include "OutcomeReport.h"

#include "OutcomeMessage.h"
#include "PodInterface.h"
#include "UploadEngine.h"
#include "UploadRun.h"
#include "UploadView.h"

namespace {
constexpr quint8 kProgrammingFailed = 10;
constexpr quint8 kProgrammingSucceeded = 11;
}  // namespace

void ShowOutcome(const UploadRun& run, UploadEngine& engine, UploadView& view) {
  const OutcomeMessage message =
      MessageForOutcome(run.OutcomeKind, run.OutcomeCode, run.FileName, run.Address);
  if (run.Succeeded()) {
    view.ShowOutcomeBox(message);
    view.SetGuidance(kProgrammingSucceeded);
    return;
  }
  view.SetGuidance(kProgrammingFailed);
  view.ShowOutcomeBox(message);
  engine.SendChunk(PodInterface::Escape);
}
