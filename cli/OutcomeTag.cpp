#include "OutcomeTag.h"

#include <array>

QString OutcomeTag(quint8 kind, quint8 code) {
  static constexpr std::array<const char*, 2> kWarnings{"Burned", "ExtraCommands"};
  static constexpr std::array<const char*, 11> kErrors{
      "NoCommands",      "BadAddress",      "BadChecksum",    "NoProgramMode",
      "BadFinalLine",    "NoVersion",       "BurningStopped", "BurningNotBegun",
      "NoFinalChecksum", "Uninterpretable", "Aborted"};
  switch (kind) {
    case 0:
      return QLatin1String(code < kWarnings.size() ? kWarnings[code] : "UndefinedWarning");
    case 1:
      return QLatin1String(code < kErrors.size() ? kErrors[code] : "UndefinedError");
    case 2:
      return QStringLiteral("PodError");
    default:
      return QStringLiteral("UndefinedErrorKind");
  }
}
