#pragma once

#include <QtGlobal>

// Milliseconds from a monotonic clock as a wrapping 32-bit value, like a system tick count.
// Tests shift it to reach long limits without waiting and to cross the wrap.
namespace TickCounter {

quint32 Now();

// Adds ms to every later reading (negative values move it back).
void Shift(qint64 ms);

// Stops the clock where it stands: from now on only Shift moves it, so that a test's steps
// alone make the times it reads, however loaded the machine.
void Hold();

// Signed 32-bit difference now - start, taken as an absolute value: what every timeout compares.
quint32 ElapsedSince(quint32 start);

}  // namespace TickCounter
