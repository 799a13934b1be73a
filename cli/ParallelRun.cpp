#include "ParallelRun.h"

#include "StopSignal.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>

#include <cstdio>

struct ParallelRun::Child {
  quint8 port = 0;
  QProcess process;
  QByteArray pendingError;  // stderr text not yet ending in a line end
};

ParallelRun::ParallelRun(const QString& program, const QList<quint8>& ports, const QString& file,
                         const QStringList& options, const QString& logFile)
    : m_file(file) {
  for (const quint8 port : ports) {
    auto child = std::make_unique<Child>();
    child->port = port;
    QStringList childArguments{QStringLiteral("program"), QStringLiteral("--json"),
                               QStringLiteral("--port"), QString::number(port)};
    if (!logFile.isEmpty()) childArguments << QStringLiteral("--log") << LogFor(logFile, port);
    child->process.setProgram(program);
    child->process.setArguments(childArguments + options + QStringList{QStringLiteral("--"), file});
    child->process.setChildProcessModifier(&StopSignal::IgnoreInterrupt);
    m_children.push_back(std::move(child));
  }
}

ParallelRun::~ParallelRun() = default;

QString ParallelRun::LogFor(const QString& logFile, quint8 port) {
  const QFileInfo info(logFile);
  const QString suffix = info.completeSuffix().isEmpty() ? QString() : '.' + info.completeSuffix();
  return info.dir().filePath(info.baseName() + QStringLiteral("-COM%1").arg(port) + suffix);
}

QList<RunResult> ParallelRun::Run() {
  QEventLoop loop;
  int running = 0;
  for (const auto& child : m_children) {
    Child& c = *child;
    connect(&c.process, &QProcess::readyReadStandardError, this, [this, &c] { Forward(c); });
    connect(&c.process, &QProcess::finished, &loop, [&running, &loop] {
      if (--running == 0) loop.quit();
    });
    c.process.start();
    if (!c.process.waitForStarted()) continue;
    ++running;
  }
  if (running > 0) loop.exec();

  QList<RunResult> results;
  for (const auto& child : m_children) results << Finished(*child);
  return results;
}

void ParallelRun::Abort() {
  for (const auto& child : m_children)
    if (child->process.state() == QProcess::Running) child->process.terminate();
}

void ParallelRun::Forward(Child& child) {
  child.pendingError += child.process.readAllStandardError();
  qsizetype end;
  while ((end = child.pendingError.indexOf('\n')) >= 0) {
    const QByteArray line = child.pendingError.left(end + 1);
    child.pendingError.remove(0, end + 1);
    std::fprintf(stderr, "COM%d: %s", child.port, line.constData());
  }
  std::fflush(stderr);
}

RunResult ParallelRun::Finished(Child& child) {
  Forward(child);
  const QJsonDocument report = QJsonDocument::fromJson(child.process.readAllStandardOutput());
  if (const auto result = RunResult::FromJson(report.object())) return *result;
  RunResult result;
  result.File = m_file;
  result.Port = child.port;
  result.Caption = QStringLiteral("Kestrel");
  result.Text =
      child.process.error() == QProcess::FailedToStart
          ? QStringLiteral("The run on COM%1 did not start: %2")
                .arg(child.port)
                .arg(child.process.errorString())
          : QStringLiteral("The run on COM%1 ended without a report (%2).")
                .arg(child.port)
                .arg(child.process.exitStatus() == QProcess::CrashExit
                         ? QStringLiteral("ended by a signal")
                         : QStringLiteral("exit status %1").arg(child.process.exitCode()));
  return result;
}
