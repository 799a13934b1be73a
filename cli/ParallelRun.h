#pragma once

#include "PortArgument.h"
#include "RunReport.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>

#include <functional>
#include <memory>
#include <vector>

class QEventLoop;
class QProcess;

// Programs several ports at once, each run in a child kestrel-cli of its own, so that one
// stuck line cannot hold another. Their progress lines come through prefixed with the port.
class ParallelRun : public QObject {
  Q_OBJECT

 public:
  // options: what every child gets besides its port, --json, --log and --history (--baud);
  // logFile: empty, or the log name that each child's port is put into; history: empty, or the
  // history every child appends to. A child that ends without its report gets its line here.
  ParallelRun(const QString& program, const QList<PortArgument>& ports, const QString& file,
              const QStringList& options, const QString& logFile, const QString& history);
  ~ParallelRun() override;

  // Starts every child and returns when all have ended, in the order of the ports; ended is
  // called with each run's result the moment its child ends.
  QList<RunResult> Run(const std::function<void(const RunResult&)>& ended);
  // Passes the stop request named signalName on, as StopSignal::PassedOnAs names it: every
  // child aborts at the next step it can, as Abort Programming does. A child still waiting for
  // its start is not started.
  void Abort(const QString& signalName);
  // How many runs have not ended.
  qsizetype Unfinished() const;

  // The process id of each child while it runs, 0 otherwise, for a StopSignal to follow.
  std::shared_ptr<std::atomic<int>[]> ChildIds() const { return m_childIds; } qsizetype
      Count() const {
    return qsizetype(m_children.size());
  }

  // The log of one port: "traffic.log" for COM5 is "traffic-COM5.log", for /dev/ttyUSB0
  // "traffic-dev_ttyUSB0.log".
  static QString LogFor(const QString& logFile, const PortArgument& port);

 private:
  struct Child;
  // Every child holds a few descriptors here: the soft limit goes up to what they need, as far
  // as the hard limit lets it, and a note says when that is not enough.
  void RaiseOpenFileLimit() const;
  // Starts the children that wait, as far as the open-file limit leaves room.
  void StartWaiting();
  void Forward(Child& child);
  RunResult Finished(Child& child);
  void AppendToHistory(const RunResult& result);

  QString m_file;
  QString m_history;
  QDateTime m_started;
  std::vector<std::unique_ptr<Child>> m_children;
  std::shared_ptr<std::atomic<int>[]> m_childIds;
  qsizetype m_nextToStart = 0;
  qsizetype m_running = 0;
  bool m_aborted = false;
  std::function<void(const RunResult&)> m_ended;
  QEventLoop* m_loop = nullptr;
};
