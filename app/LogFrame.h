#pragma once

#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>

#include "TickCounter.h"

class MemoLog;

// Shows the console logs at a frame rate: a log's document takes every line at once, inside an
// edit block that the frame ends, so that its layout and view hear of a frame's lines once,
// however many came between. A log whose line count changed shows at most a few times a
// second: that sets its scroll range, which repaints both bars and the frame around them
// whether anything moved or not, and under a stream of echoes cost more than the lines
// themselves.
class LogFrame : public QObject {
  Q_OBJECT

 public:
  static constexpr int kFrameMs = 33;
  static constexpr int kRangeMs = 250;

  using Clock = std::function<quint32()>;

  // clock gives the milliseconds that hold the scroll range back, the tick counter's unless a
  // test steps its own.
  explicit LogFrame(QObject* parent = nullptr, Clock clock = TickCounter::Now);

  // log has changed: it shows at the next frame that may show it.
  void Hold(MemoLog& log);
  // log is going away.
  void Forget(MemoLog& log);

  // How long the scroll range is held back at least; 0 sets it at every frame. Benchmarks set
  // it to compare the two.
  void SetRangeInterval(int ms) { m_rangeMs = ms; }

 private:
  void Show();

  Clock m_clock;
  QTimer m_timer;
  QList<MemoLog*> m_held;
  int m_rangeMs = kRangeMs;
  // When a log's scroll range was last set, on m_clock.
  quint32 m_rangeSetAt = 0;
  bool m_rangeSet = false;
};
