#include "TickCounter.h"

#include <atomic>
#include <chrono>
#include <cstdlib>

namespace {
std::atomic<qint64> g_shift{0};
}

quint32 TickCounter::Now() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return static_cast<quint32>(ms + g_shift.load());
}

void TickCounter::Shift(qint64 ms) { g_shift += ms; }

quint32 TickCounter::ElapsedSince(quint32 start) {
  const auto diff = static_cast<qint32>(Now() - start);
  return diff < 0 ? 0u - static_cast<quint32>(diff) : static_cast<quint32>(diff);
}
