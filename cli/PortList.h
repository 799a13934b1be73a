#pragma once

#include "ComFolder.h"

#include <QList>
#include <QString>

// What kestrel-cli ports prints: every COM number Kestrel knows, the device it resolves to,
// what the system says of that device, whether it is present and who holds it.
namespace PortList {

// A table, one row per number, and the COM folder under it.
QString Table(const QString& folder, const QList<ComFolder::Port>& ports);

// {"com_folder", "ports": [{"port", "path", "names", "device" (null when absent), "maker",
// "product", "serial", "present", "serial_port" (false for a file, a folder, /dev/null),
// "held_by" (null when free)}]}, on one line.
QString Json(const QString& folder, const QList<ComFolder::Port>& ports);

}  // namespace PortList
