#pragma once

#include <QObject>

class QSocketNotifier;

// Ctrl-C (SIGINT) and SIGTERM, delivered as a Qt signal in the event loop. Only the first is
// caught: a second one ends the program at once. A SIGINT that was ignored when the program
// started (a background job, or one port of a parallel run) stays ignored. One per program.
class InterruptSignal : public QObject {
  Q_OBJECT

 public:
  explicit InterruptSignal(QObject* parent = nullptr);
  ~InterruptSignal() override;

  // For a child process, between fork and exec: the terminal's Ctrl-C is the parent's to
  // pass on.
  static void IgnoreInterrupt();

 signals:
  void Interrupted();

 private:
  QSocketNotifier* m_notifier = nullptr;
};
