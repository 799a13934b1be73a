/*
 * Bytes join one buffer at the back and leave it from the front, so a caller repeats TakeFinished
 * until it returns nothing.
 */
#include "ReadAssembler.h"

#include <utility>

void ReadAssembler::Arrive(const QByteArray& bytes, Clock::time_point at) {
  if (bytes.isEmpty()) return;
  m_gathered += bytes;
  m_lastArrival = at;
}

std::optional<QByteArray> ReadAssembler::TakeFinished(Clock::time_point now) {
  if (m_gathered.isEmpty()) return std::nullopt;
  // At exactly 5 ms the read is still open. 600 bytes arriving at once give 255, 255, then 90
  // after the gap.
  if (m_gathered.size() < kReadMax && now - m_lastArrival <= kGap) return std::nullopt;
  QByteArray read = m_gathered.left(kReadMax);
  m_gathered.remove(0, read.size());
  return read;
}

std::optional<ReadAssembler::Clock::time_point> ReadAssembler::GapEnd() const {
  if (m_gathered.isEmpty()) return std::nullopt;
  return m_lastArrival + kGap;
}

QByteArray ReadAssembler::TakeAll() { return std::exchange(m_gathered, {}); }
