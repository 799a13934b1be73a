#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QSocketNotifier;

// A request from outside to stop (Ctrl-C's SIGINT, SIGTERM, SIGHUP), delivered once as a Qt
// signal in the event loop, so that the program can end cleanly. From then on a Ctrl-C ends the
// program at once, and the child processes it follows with it; a further SIGTERM or SIGHUP
// changes nothing, since the clean end is under way. A signal that was ignored when the program
// started (a background job's SIGINT, nohup's SIGHUP) stays ignored. One per program.
class StopSignal : public QObject {
  Q_OBJECT

 public:
  explicit StopSignal(QObject* parent = nullptr);
  ~StopSignal() override;

  // For a child process, between fork and exec: the terminal's Ctrl-C is the parent's to pass
  // on, and the child is asked to stop by SIGTERM when its parent ends, however it ends.
  static void ForChild();
  // What a stop request named name is passed on as to a child that ignores SIGINT: SIGTERM for
  // SIGINT, the same signal otherwise.
  static QString PassedOnAs(const QString& name);
  // Sends the stop signal named name ("SIGINT", "SIGTERM", "SIGHUP") to the process pid.
  static void Send(qint64 pid, const QString& name);
  // "ended by SIGKILL" for a process that signal ended.
  static QString Described(int signal);
  // A reader of the program's output may go away: writes then fail instead of ending it.
  static void IgnoreBrokenPipe();

  // The child processes that a second Ctrl-C ends at once (SIGKILL) with this one: count
  // places, each a process id while that child runs, 0 otherwise.
  void Follow(std::shared_ptr<std::atomic<int>[]> children, qsizetype count);

  // How many stop signals have arrived, counted as they come, even where the event loop has not
  // yet run to deliver them: a wait gives up when the count rises while it waits.
  static int Arrivals();

  // Once a stop was requested, ends the program by that signal's default action, as shells,
  // make and CI runners expect of a program stopped from outside; otherwise returns.
  void EndAsRequested() const;

 signals:
  // name: "SIGINT", "SIGTERM" or "SIGHUP".
  void Requested(const QString& name);

 private:
  void Take();

  QSocketNotifier* m_notifier = nullptr;
  int m_requested = 0;  // the signal of the request taken
  std::shared_ptr<std::atomic<int>[]> m_children;
};
