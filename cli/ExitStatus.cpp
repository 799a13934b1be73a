#include "ExitStatus.h"

ExitStatus StatusForOutcome(Outcome::Kind kind, quint8 code) {
  switch (kind) {
    case Outcome::Warning:
      return code == Outcome::Burned ? ExitStatus::Burned : ExitStatus::Warning;
    case Outcome::PodReported:
      return ExitStatus::PodError;
    default:
      // ProgramFound, and the kinds that nothing names: only the program can have set them.
      return ExitStatus::ProgramError;
  }
}
