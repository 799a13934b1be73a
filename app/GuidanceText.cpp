/*
 * Maps each step to one fixed sentence and keeps no state, so the same step gives the same text at
 * any time.
 */
#include "GuidanceText.h"

using namespace GuidanceStep;

QString GuidanceText(Step step) {
  // There is no default case, so a compiler that checks enum switches can warn when a new step has
  // no text.
  switch (step) {
    case ChooseBaudAndPort:
      return QStringLiteral("Next: Select the baud rate and COM number, then connect");
    case ChoosePort:
      return QStringLiteral("Next: Select the COM number, then connect");
    case ChooseBaud:
      return QStringLiteral("Next: Select the baud rate, then connect");
    case Connect:
      return QStringLiteral("Next: Connect");
    // The four connected steps pair the next action with the state of the details area: only the
    // hidden variants suggest showing the details.
    case ChooseFileDetailsHidden:
      return QStringLiteral(
          "Next: Select the .HEX file (Optionally, show details and transmit messages to confirm "
          "the connection)");
    case ChooseFileDetailsShown:
      return QStringLiteral(
          "Next: Select the .HEX file (Optionally, transmit messages to confirm the connection)");
    case StartProgrammingDetailsHidden:
      return QStringLiteral(
          "Next: Start programming! (Optionally, show details and transmit messages to confirm "
          "the connection)");
    case StartProgrammingDetailsShown:
      return QStringLiteral(
          "Next: Start programming! (Optionally, transmit messages to confirm the connection)");
    case Programming:
      return QStringLiteral("Programming... (Optionally, press Abort Programming to abort)");
    case ProgrammingFailed:
      return QStringLiteral("Programming failed");
    case ProgrammingSucceeded:
      return QStringLiteral("Programming succeeded");
  }
  // Reached only by a value without an enumerator, such as 9, which the enum skips; the result is
  // then an empty string.
  return {};
}
