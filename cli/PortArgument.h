#pragma once

#include <QString>

#include <optional>

// A port as given on the command line: a COM number (5, COM5, com5) or a device path
// (/dev/ttyUSB0, a by-id path).
struct PortArgument {
  QString Given;    // as typed
  int Number = -1;  // the COM number; -1 for a device path
  QString Path;     // the device path; empty for a COM number

  // nullopt for a text that is neither.
  static std::optional<PortArgument> Parse(const QString& text);
  // "COM5", or the device path.
  QString Label() const;
  // The device it names now, through the COM folder's link or /dev/ttyS<n-1> for a number.
  QString Device() const;
  // The device it names as a failed open's text names it, there or not: the link's target, the
  // /dev/ttyS path or the path given; empty for port 0 without a link.
  QString Named() const;
};
