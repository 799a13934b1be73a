#pragma once

#include "ComFolder.h"

#include <QList>
#include <QString>

// What kestrel-cli ports prints: every COM number Kestrel knows, the device it resolves to,
// what the system says of that device, whether it is present and who holds it.
namespace PortList {

// What numbering left undone: the adapters it left without a number, and why (as
// ComFolder::NumberAdapters says it; empty when nothing was left undone).
struct Unnumbered {
  QList<ComFolder::Adapter> Adapters;
  QString Why;
};

// A table, one row per number, and the COM folder under it; then each adapter without a number
// and why, or why the adapters could not be numbered. Control characters in a name are shown
// as the logs show them, so that each row stays one line.
QString Table(const QString& folder, const QList<ComFolder::Port>& ports,
              const Unnumbered& unnumbered);

// {"com_folder", "ports": [{"port", "path", "names", "device" (null when absent), "maker",
// "product", "serial", "present", "serial_port" (false for a file, a folder, /dev/null),
// "held_by" (null when free)}]}, on one line. Where numbering was left undone, also
// "unnumbered": [{"name", "by_id", "device", "maker", "product", "serial"}] and "why".
QString Json(const QString& folder, const QList<ComFolder::Port>& ports,
             const Unnumbered& unnumbered);

}  // namespace PortList
