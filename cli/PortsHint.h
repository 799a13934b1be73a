#pragma once

#include "PortArgument.h"

#include <QString>

// What kestrel-cli adds when the port it was given names no serial port (no device, or one that
// is none): the other ports the COM folder holds that are there, and where to see them all.
// Empty when the port's device is a serial port.
QString PortsHint(const PortArgument& port);
