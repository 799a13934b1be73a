#pragma once

#include "RunReport.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QProcess;

// Programs several ports at once, each run in a child kestrel-cli of its own, so that one
// stuck line cannot hold another. Their progress lines come through prefixed with the port.
class ParallelRun : public QObject {
  Q_OBJECT

 public:
  // options: what every child gets besides its port, --json and --log (--baud ...);
  // logFile: empty, or the log name that each child's port is put into.
  ParallelRun(const QString& program, const QList<quint8>& ports, const QString& file,
              const QStringList& options, const QString& logFile);
  ~ParallelRun() override;

  // Starts every child and returns when all have ended, in the order of the ports.
  QList<RunResult> Run();
  // Passes an interrupt on: every child aborts at its next record, as Abort Programming does.
  void Abort();

  // The log of one port: "traffic.log" for COM5 is "traffic-COM5.log".
  static QString LogFor(const QString& logFile, quint8 port);

 private:
  struct Child;
  void Forward(Child& child);
  RunResult Finished(Child& child);

  QString m_file;
  std::vector<std::unique_ptr<Child>> m_children;
};
