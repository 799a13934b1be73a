#pragma once

#include <QByteArray>

#include <chrono>
#include <optional>

// Gathers received bytes into reads the way the port's read completes: a read is finished when
// more than 5 ms pass without a new byte, or as soon as 255 bytes have arrived. Time is given,
// so that the rule does not depend on when the event loop gets round to asking.
class ReadAssembler {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr qsizetype kReadMax = 255;
  static constexpr auto kGap = std::chrono::milliseconds(5);

  void Arrive(const QByteArray& bytes, Clock::time_point at);
  // The oldest finished read at time now, or nothing while the gathering read is still open.
  std::optional<QByteArray> TakeFinished(Clock::time_point now);
  // When the gathering read finishes unless another byte arrives; nothing when none is gathered.
  std::optional<Clock::time_point> GapEnd() const;
  // Everything gathered, finished or not.
  QByteArray TakeAll();

 private:
  QByteArray m_gathered;
  Clock::time_point m_lastArrival;
};
