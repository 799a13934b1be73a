/*
 * Turns an outcome pair into a fixed name: the kind picks a table and the code indexes it. Each
 * table's size comes from its last enumerator, and a code past the end gets the undefined name.
 */
#include "OutcomeTag.h"

#include <array>

QString OutcomeTag(Outcome::Kind kind, quint8 code) {
  // In the order of the codes they name.
  static constexpr std::array<const char*, Outcome::ExtraCommands + 1> kWarnings{"Burned",
                                                                                 "ExtraCommands"};
  // The bound follows the enumerator, but a name left out here would leave a null pointer at the
  // end.
  static constexpr std::array<const char*, Outcome::Aborted + 1> kErrors{
      "NoCommands",      "BadAddress",      "BadChecksum",    "NoProgramMode",
      "BadFinalLine",    "NoVersion",       "BurningStopped", "BurningNotBegun",
      "NoFinalChecksum", "Uninterpretable", "Aborted"};
  switch (kind) {
    case Outcome::Warning:
      return QLatin1String(code < kWarnings.size() ? kWarnings[code] : "UndefinedWarning");
    case Outcome::ProgramFound:
      return QLatin1String(code < kErrors.size() ? kErrors[code] : "UndefinedError");
    case Outcome::PodReported:
      return QStringLiteral("PodError");
    default:
      return QStringLiteral("UndefinedErrorKind");
  }
}
