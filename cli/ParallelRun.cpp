/*
 * Runs each port in its own child process and turns the child's JSON report, or the lack of one,
 * into a RunResult. Run connects the children's signals and calls StartWaiting, which starts
 * children in port order while enough descriptors are free. When a child ends, its handler stores
 * the result and calls StartWaiting again, until nothing runs and the event loop quits. m_running
 * and m_nextToStart carry the state between these calls, and m_aborted stops further starts. A
 * child counts as ended once its result is set.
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
// Added to kFilesPerChild: while another child runs, a start needs 4 + 6 = 10 free descriptors.
constexpr quint64 kFilesWhileStarting = 6;
// This process's own: the standard streams, the event loop's, the stop signal's, a history file
// and a child being started.
constexpr quint64 kOwnFiles = 32;
}  // namespace

// Held by unique_ptr, so its address stays the same while m_children grows: the handlers that Run
// connects keep references to it.
struct ParallelRun::Child {
  qsizetype index = 0;
  bool started = false;  // start was asked for
  PortArgument port;
  QProcess process;
  QByteArray pendingError;  // stderr text not yet ending in a line end
  std::optional<RunResult> result;
};

ParallelRun::ParallelRun(const QString& program, const QList<PortArgument>& ports,
                         const QString& file, const QStringList& options, const QString& logFile,
                         const QString& history)
    : m_file(file), m_history(history), m_childIds(new std::atomic<int>[size_t(ports.size())]) {
  for (const PortArgument& port : ports) {
    auto child = std::make_unique<Child>();
    child->index = qsizetype(m_children.size());
    m_childIds[size_t(child->index)] = 0;
    child->port = port;
    QStringList childArguments{QStringLiteral("program"), QStringLiteral("--json"),
                               QStringLiteral("--port"), port.Given};
    if (!logFile.isEmpty()) childArguments << QStringLiteral("--log") << LogFor(logFile, port);
    if (!history.isEmpty()) childArguments << QStringLiteral("--history") << history;
    child->process.setProgram(program);
    // The "--" keeps a file name that begins with a dash from being read as an option.
    child->process.setArguments(childArguments + options + QStringList{QStringLiteral("--"), file});
    child->process.setChildProcessModifier(&StopSignal::ForChild);
    m_children.push_back(std::move(child));
  }
}

ParallelRun::~ParallelRun() = default;

// Only the part before the first dot gets the port: "run.1.log" for COM5 becomes "run-COM5.1.log".
// A device path loses its leading slash, and its other slashes become underscores, so the log
// stays in the same folder.
QString ParallelRun::LogFor(const QString& logFile, const PortArgument& port) {
  const QFileInfo info(logFile);
  const QString suffix = info.completeSuffix().isEmpty() ? QString() : '.' + info.completeSuffix();
  const QString name = port.Number >= 0 ? port.Label() : port.Path.mid(1).replace('/', '_');
  return info.dir().filePath(info.baseName() + '-' + name + suffix);
}

QList<RunResult> ParallelRun::Run(const std::function<void(const RunResult&)>& ended) {
  m_started = LocalNow();
  m_ended = ended;
  RaiseOpenFileLimit();
  QEventLoop loop;
  m_loop = &loop;
  for (const auto& child : m_children) {
    Child& c = *child;
    connect(&c.process, &QProcess::readyReadStandardError, this, [this, &c] { Forward(c); });
    connect(&c.process, &QProcess::finished, this, [this, &c] {
      // Cleared before anything else, as the system may give the id of an ended process to another
      // one.
      m_childIds[size_t(c.index)] = 0;
      --m_running;
      c.result = Finished(c);
      m_ended(*c.result);
      // Its pipes go now, not when every run has ended: they are what the waiting ones need.
      QMetaObject::invokeMethod(
          &c.process, [&c] { c.process.close(); }, Qt::QueuedConnection);
      StartWaiting();
    });
  }
  StartWaiting();
  // When no start succeeded, no finished signal will come, and a quit called before exec has no
  // effect: entering the loop would then wait forever.
  if (m_running > 0) loop.exec();
  m_loop = nullptr;

  QList<RunResult> results;
  for (const auto& child : m_children) {
    // Only an abort leaves children without a result here: otherwise StartWaiting goes on to the
    // last one, since it needs no free descriptors when nothing runs.
    if (!child->result) {
      child->result = Finished(*child);
      ended(*child->result);
    }
    results << *child->result;
  }
  return results;
}

void ParallelRun::StartWaiting() {
  const auto hasRoom = [this] {
    // With nothing running, the next one starts whatever the count says: it can only fail.
    return m_running == 0 || OpenFileLimit::Free() >= kFilesPerChild + kFilesWhileStarting;
  };
  while (!m_aborted && m_nextToStart < Count() && hasRoom()) {
    Child& c = *m_children[size_t(m_nextToStart++)];
    c.started = true;
    c.process.start();
    // A failed start emits no finished signal, so the result is stored and reported here,
    // m_running is not raised, and the next child gets its turn.
    if (!c.process.waitForStarted()) {
      c.result = Finished(c);
      m_ended(*c.result);
      continue;
    }
    m_childIds[size_t(c.index)] = int(c.process.processId());
    ++m_running;
  }
  if (m_running == 0 && m_loop) m_loop->quit();
}

void ParallelRun::Abort(const QString& signalName) {
  // Set before the signals go out, so that a child ending because of them does not make
  // StartWaiting start the next one.
  m_aborted = true;
  const QString passedOn = StopSignal::PassedOnAs(signalName);
  for (const auto& child : m_children)
    if (child->process.state() == QProcess::Running)
      StopSignal::Send(child->process.processId(), passedOn);
}

qsizetype ParallelRun::Unfinished() const {
  return std::count_if(m_children.cbegin(), m_children.cend(),
                       [](const auto& child) { return !child->result; });
}

void ParallelRun::RaiseOpenFileLimit() const {
  // For 20 ports this is 32 + 4 * 20 = 112. A lower limit is no error, only a reason for
  // StartWaiting to hold runs back.
  const quint64 needed = kOwnFiles + kFilesPerChild * m_children.size();
  const quint64 limit = OpenFileLimit::RaiseTo(needed);
  if (limit >= needed) return;
  std::fprintf(stderr,
               "%skestrel-cli: %zu runs need about %llu open files, but this system lets "
               "kestrel-cli open only %llu (ulimit -Hn): the runs that do not fit wait for "
               "others to end.\n",
               LineStart(stderr), m_children.size(), static_cast<unsigned long long>(needed),
               static_cast<unsigned long long>(limit));
  std::fflush(stderr);
}

void ParallelRun::Forward(Child& child) {
  child.pendingError += child.process.readAllStandardError();
  qsizetype end;
  // Prints whole lines only, so that the output of several children does not mix within a line: of
  // "ab\ncd", "ab" goes out now and "cd" stays for the next call.
  while ((end = child.pendingError.indexOf('\n')) >= 0) {
    const QByteArray line = child.pendingError.left(end + 1);
    child.pendingError.remove(0, end + 1);
    std::fprintf(stderr, "%s%s: %s", LineStart(stderr), qPrintable(child.port.Label()),
                 line.constData());
  }
  std::fflush(stderr);
}

// Called once per child, as it uses up the child's output and may add to the history. Forward goes
// first, so that the child's last progress lines come out before its result is reported.
RunResult ParallelRun::Finished(Child& child) {
  Forward(child);
  const QJsonDocument report = QJsonDocument::fromJson(child.process.readAllStandardOutput());
  if (const auto result = RunResult::FromJson(report.object())) return *result;
  RunResult result;
  result.Started = m_started;
  result.File = m_file;
  result.Port = child.port.Number;
  result.PortGiven = child.port.Given;
  result.Caption = ErrorCaption();
  if (!child.started) {
    result.Text =
        QStringLiteral("The run on %1 was not started: the runs were asked to stop first.")
            .arg(child.port.Label());
  } else if (child.process.error() == QProcess::FailedToStart) {
    result.Text = QStringLiteral("The run on %1 did not start: %2")
                      .arg(child.port.Label(), child.process.errorString());
  } else {
    // What it sent and how far it came went with it.
    result.CountsKnown = false;
    result.Text = QStringLiteral("The run on %1 ended without a report (%2).")
                      .arg(child.port.Label())
                      .arg(child.process.exitStatus() == QProcess::CrashExit
                               ? StopSignal::Described(child.process.exitCode())
                               : QStringLiteral("exit status %1").arg(child.process.exitCode()));
  }
  // Reached only by a result made up here: a child whose report could be read has returned above
  // and gets no second line from this process.
  AppendToHistory(result);
  return result;
}

void ParallelRun::AppendToHistory(const RunResult& result) {
  HistoryFile history;
  QString error;
  if (m_history.isEmpty()) return;
  // A failure is only printed and leaves the run's result as it is. Append may wait for the lock
  // in an event loop of its own, so the handlers of other children can run before this call
  // returns.
  if (!history.Open(m_history, error) || !history.Append(result.ToJson(), error))
    std::fprintf(stderr, "kestrel-cli: %s\n", qPrintable(error));
}
