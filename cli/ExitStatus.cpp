#include "ExitStatus.h"

ExitStatus StatusForOutcome(quint8 kind, quint8 code) {
  switch (kind) {
    case 0:
      return code == 0 ? ExitStatus::Burned : ExitStatus::Warning;
    case 2:
      return ExitStatus::PodError;
    default:
      // Kind 1, and the kinds that nothing defines: only the program can have set them.
      return ExitStatus::ProgramError;
  }
}
