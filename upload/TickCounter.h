#pragma once

#include <QtGlobal>

// Milliseconds from a monotonic clock as a wrapping 32-bit value, like a system tick count.
// Tests shift it to reach long limits without waiting and to cross the wrap.
namespace TickCounter {

quint32 Now();

// Adds ms to every later reading (negative values move it back).
void Shift(qint64 ms);

// Signed 32-bit difference now - start, taken as an absolute value: what every timeout compares.
quint32 ElapsedSince(quint32 start);

}  // namespace TickCounter
