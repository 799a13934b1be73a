/*
 * Runs one child process per port and gathers a RunResult from each. The constructor only prepares
 * the command lines; Run starts the children and waits in a local event loop until the last of
 * them has finished. Standard error is passed on line by line as it arrives, while standard output
 * is read once, at the end, as a JSON report. Where that report cannot be read, a result is made
 * up here and added to the history.
 */
#include "ParallelRun.h"

#include "HistoryFile.h"
#include "OpenFileLimit.h"
#include "OutcomeMessage.h"
#include "Progress.h"
#include "StopSignal.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>

#include <cstdio>
#include <optional>

namespace {
// A running child holds the write end of its input and the read ends of its output, its errors
// and its process descriptor; starting one holds a few more for a moment.
constexpr quint64 kFilesPerChild = 4;
// This process's own: the standard streams, the event loop's, the stop signal's, a history file
// and a child being started.
constexpr quint64 kOwnFiles = 32;
}  // namespace

struct ParallelRun::Child {
  PortArgument port;
  QProcess process;
  QByteArray pendingError;  // stderr text not yet ending in a line end
  std::optional<RunResult> result;
};

ParallelRun::ParallelRun(const QString& program, const QList<PortArgument>& ports,
                         const QString& file, const QStringList& options, const QString& logFile,
                         const QString& history)
    : m_file(file), m_history(history) {
  for (const PortArgument& port : ports) {
    auto child = std::make_unique<Child>();
    child->port = port;
    QStringList childArguments{QStringLiteral("program"), QStringLiteral("--json"),
                               QStringLiteral("--port"), port.Given};
    if (!logFile.isEmpty()) childArguments << QStringLiteral("--log") << LogFor(logFile, port);
    if (!history.isEmpty()) childArguments << QStringLiteral("--history") << history;
    child->process.setProgram(program);
    // The "--" keeps a file name that begins with a dash from being read as an option.
    child->process.setArguments(childArguments + options + QStringList{QStringLiteral("--"), file});
    // Qt calls this in the child between fork and exec, so it may make only async-signal-safe
    // calls.
    child->process.setChildProcessModifier(&StopSignal::IgnoreInterrupt);
    m_children.push_back(std::move(child));
  }
}

ParallelRun::~ParallelRun() = default;

QString ParallelRun::LogFor(const QString& logFile, const PortArgument& port) {
  const QFileInfo info(logFile);
  // The port goes in before the first dot: "run.1.log" for COM5 becomes "run-COM5.1.log".
  const QString suffix = info.completeSuffix().isEmpty() ? QString() : '.' + info.completeSuffix();
  const QString name = port.Number >= 0 ? port.Label() : port.Path.mid(1).replace('/', '_');
  return info.dir().filePath(info.baseName() + '-' + name + suffix);
}

QList<RunResult> ParallelRun::Run(const std::function<void(const RunResult&)>& ended) {
  m_started = LocalNow();
  RaiseOpenFileLimit();
  QEventLoop loop;
  int running = 0;
  for (const auto& child : m_children) {
    Child& c = *child;
    connect(&c.process, &QProcess::readyReadStandardError, this, [this, &c] { Forward(c); });
    // The loop is the context object, so this connection ends with Run, as do the locals that the
    // lambda holds by reference.
    connect(&c.process, &QProcess::finished, &loop, [this, &c, &running, &loop, &ended] {
      c.result = Finished(c);
      ended(*c.result);
      if (--running == 0) loop.quit();
    });
    c.process.start();
    // A process that fails to start emits no finished: it is not counted, and gets its result
    // after the loop.
    if (!c.process.waitForStarted()) continue;
    ++running;
  }
  // With nothing running, no handler would ever quit the loop.
  if (running > 0) loop.exec();

  QList<RunResult> results;
  for (const auto& child : m_children) {
    if (!child->result) {
      child->result = Finished(*child);
      ended(*child->result);
    }
    // Taken in the order of the ports, whichever child ended first.
    results << *child->result;
  }
  return results;
}

void ParallelRun::Abort(const QString& signalName) {
  // processId is 0 for a process that is not running, so only running children are sent the
  // signal.
  const QString passedOn = StopSignal::PassedOnAs(signalName);
  for (const auto& child : m_children)
    if (child->process.state() == QProcess::Running)
      StopSignal::Send(child->process.processId(), passedOn);
}

void ParallelRun::RaiseOpenFileLimit() const {
  // For 10 ports this is 32 + 4 * 10 = 72 files. Falling short only prints a note; the runs are
  // still tried.
  const quint64 needed = kOwnFiles + kFilesPerChild * m_children.size();
  const quint64 limit = OpenFileLimit::RaiseTo(needed);
  if (limit >= needed) return;
  std::fprintf(stderr,
               "%skestrel-cli: %zu runs need about %llu open files, but this system lets "
               "kestrel-cli open only %llu (ulimit -Hn): some runs may not start.\n",
               LineStart(stderr), m_children.size(), static_cast<unsigned long long>(needed),
               static_cast<unsigned long long>(limit));
  std::fflush(stderr);
}

void ParallelRun::Forward(Child& child) {
  child.pendingError += child.process.readAllStandardError();
  qsizetype end;
  // One read may hold several lines or end inside one. Only whole lines go out, so that the output
  // of two children cannot mix within a line.
  while ((end = child.pendingError.indexOf('\n')) >= 0) {
    const QByteArray line = child.pendingError.left(end + 1);
    child.pendingError.remove(0, end + 1);
    std::fprintf(stderr, "%s%s: %s", LineStart(stderr), qPrintable(child.port.Label()),
                 line.constData());
  }
  std::fflush(stderr);
}

RunResult ParallelRun::Finished(Child& child) {
  // Takes what is left of the child's errors first, so that they are printed before its result is
  // handed on.
  Forward(child);
  const QJsonDocument report = QJsonDocument::fromJson(child.process.readAllStandardOutput());
  // A readable report is taken as it stands, whatever the exit status.
  if (const auto result = RunResult::FromJson(report.object())) return *result;
  RunResult result;
  result.Started = m_started;
  result.File = m_file;
  result.Port = child.port.Number;
  result.PortGiven = child.port.Given;
  result.Caption = ErrorCaption();
  // The failed start is tested first: a process that never ran has an exit status too, but it
  // means nothing.
  result.Text =
      child.process.error() == QProcess::FailedToStart
          ? QStringLiteral("The run on %1 did not start: %2")
                .arg(child.port.Label(), child.process.errorString())
          : QStringLiteral("The run on %1 ended without a report (%2).")
                .arg(child.port.Label())
                .arg(child.process.exitStatus() == QProcess::CrashExit
                         ? QStringLiteral("ended by a signal")
                         : QStringLiteral("exit status %1").arg(child.process.exitCode()));
  AppendToHistory(result);
  return result;
}

void ParallelRun::AppendToHistory(const RunResult& result) {
  HistoryFile history;
  QString error;
  if (m_history.isEmpty()) return;
  // A history that cannot be written is only noted on stderr; the result stays as it was.
  if (!history.Open(m_history, error) || !history.Append(result.ToJson(), error))
    std::fprintf(stderr, "kestrel-cli: %s\n", qPrintable(error));
}
