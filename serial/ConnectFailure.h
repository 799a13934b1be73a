#pragma once

#include <QString>

// The report of a port that would not open, as the window's box and kestrel-cli show it.
struct ConnectFailure {
  QString Caption;
  QString Text;

  // reason: why the link could not open the port (SerialLink::LastError).
  static ConnectFailure Of(const QString& reason);
};
