#pragma once

#include <QEventLoop>
#include <QTimer>

#include <functional>

// Runs the event loop until done() holds, looking every millisecond: QTRY_* and qWaitFor sleep
// 10 to 50 ms between looks outside the event loop, which would stall the link past the very
// gaps under test.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  if (done()) return true;
  QEventLoop loop;
  QTimer look;
  look.setTimerType(Qt::PreciseTimer);
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  look.start(1);
  QTimer::singleShot(timeoutMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
  return done();
}
