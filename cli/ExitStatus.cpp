#include "ExitStatus.h"

ExitStatus StatusForOutcome(Outcome outcome) {
  switch (outcome.OutcomeKind) {
    case Outcome::Warning:
      return outcome.Succeeded() ? ExitStatus::Burned : ExitStatus::Warning;
    case Outcome::PodReported:
      return ExitStatus::PodError;
    default:
      // ProgramFound, and the kinds that nothing names: only the program can have set them.
      return ExitStatus::ProgramError;
  }
}
