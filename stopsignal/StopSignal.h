#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

// A request from outside to stop (Ctrl-C's SIGINT, SIGTERM, SIGHUP), delivered once as a Qt
// signal in the event loop, so that the program can end cleanly. From then on a Ctrl-C ends the
// program at once; a further SIGTERM or SIGHUP changes nothing, since the clean end is under
// way. A signal that was ignored when the program started (a background job's SIGINT, nohup's
// SIGHUP) stays ignored. One per program.
class StopSignal : public QObject {
  Q_OBJECT

 public:
  explicit StopSignal(QObject* parent = nullptr);
  ~StopSignal() override;

  // For a child process, between fork and exec: the terminal's Ctrl-C is the parent's to pass
  // on.
  static void IgnoreInterrupt();
  // What a stop request named name is passed on as to a child that ignores SIGINT: SIGTERM for
  // SIGINT, the same signal otherwise.
  static QString PassedOnAs(const QString& name);
  // Sends the stop signal named name ("SIGINT", "SIGTERM", "SIGHUP") to the process pid.
  static void Send(qint64 pid, const QString& name);
  // A reader of the program's output may go away: writes then fail instead of ending it.
  static void IgnoreBrokenPipe();

 signals:
  // name: "SIGINT", "SIGTERM" or "SIGHUP".
  void Requested(const QString& name);

 private:
  void Take();

  QSocketNotifier* m_notifier = nullptr;
  bool m_requested = false;
};
