/*
 * Reads the steady clock in milliseconds, cut to 32 bits, with a shift and a hold shared by the
 * whole process.
 */
#include "TickCounter.h"

#include <atomic>
#include <chrono>
#include <cstdlib>

namespace {

std::atomic<qint64> g_shift{0};
std::atomic<bool> g_held{false};
std::atomic<qint64> g_heldAt{0};

qint64 ClockMs() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

}  // namespace

quint32 TickCounter::Now() {
  const qint64 ms = g_held.load() ? g_heldAt.load() : ClockMs();
  return static_cast<quint32>(ms + g_shift.load());
}

void TickCounter::Shift(qint64 ms) { g_shift += ms; }

void TickCounter::Hold() {
  // Stored before g_held is set, so that a reader who sees the hold finds its time.
  g_heldAt = ClockMs();
  g_held = true;
}

quint32 TickCounter::ElapsedSince(quint32 start) {
  const auto diff = static_cast<qint32>(Now() - start);
  // From 0xFFFFFFF0 to 0x00000010 this gives 32, across the wrap.
  return diff < 0 ? 0u - static_cast<quint32>(diff) : static_cast<quint32>(diff);
}
