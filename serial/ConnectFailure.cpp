/*
 * Joins a fixed prefix to the reason and trims the whole text.
 */
#include "ConnectFailure.h"

#include "TrimmedOfControls.h"

ConnectFailure ConnectFailure::Of(const QString& reason) {
  return {QStringLiteral("Can't Connect"),
          TrimmedOfControls(QStringLiteral("Failed to connect: ") + reason)};
}
