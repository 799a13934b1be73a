#include "ConnectFailure.h"

#include "TrimmedOfControls.h"
#include "VisibleControls.h"

ConnectFailure ConnectFailure::Of(const QString& reason) {
  return {QStringLiteral("Can't Connect"),
          VisibleControls(TrimmedOfControls(QStringLiteral("Failed to connect: ") + reason))};
}
