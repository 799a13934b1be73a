#include "GuidanceText.h"

QString GuidanceText(quint8 step) {
  switch (step) {
    case 0:
      return QStringLiteral("Next: Select the baud rate and COM number, then connect");
    case 1:
      return QStringLiteral("Next: Select the COM number, then connect");
    case 2:
      return QStringLiteral("Next: Select the baud rate, then connect");
    case 3:
      return QStringLiteral("Next: Connect");
    case 4:
      return QStringLiteral(
          "Next: Select the .HEX file (Optionally, show details and transmit messages to confirm "
          "the connection)");
    case 5:
      return QStringLiteral(
          "Next: Select the .HEX file (Optionally, transmit messages to confirm the connection)");
    case 6:
      return QStringLiteral(
          "Next: Start programming! (Optionally, show details and transmit messages to confirm "
          "the connection)");
    case 7:
      return QStringLiteral(
          "Next: Start programming! (Optionally, transmit messages to confirm the connection)");
    case 8:
      return QStringLiteral("Programming... (Optionally, press Abort Programming to abort)");
    case 10:
      return QStringLiteral("Programming failed");
    case 11:
      return QStringLiteral("Programming succeeded");
    default:
      return {};
  }
}
