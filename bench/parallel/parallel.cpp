// kestrel-cli programming many simulated Pods at once against one alone, each Pod a
// kestrel-podsim of its own paced at 9600 baud in whole-line mode. The runs wait on their lines,
// not on each other: the wall time of the many may be at most a little more than that of one
// (1.2 for 8 and 64 Pods, 1.05 for 255 with the 4 KB image, 1.15 for 255 with pod-demo.hex,
// where the start weighs more against a shorter run), and the CPU time per run no higher than
// alone. Each case also prints when the runs' first bytes reached their Pods (the spread from
// the first to the last), and the CPU each run's process had used by then: what is lost at the
// start.
// Usage: parallel [--cli PATH]... [Pods [data bytes | FILE]]
// Without Pods: 8, 64 and 255 Pods with a 4 KB image, then 255 with examples/pod-demo.hex.
// Two or more --cli take turns in each case (old and new builds side by side on the same
// machine); the default is this build's kestrel-cli.

#include "Image.h"
#include "OpenFileLimit.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <sys/resource.h>

namespace {

constexpr int kBaud = 9600;
constexpr int kDefaultBytes = 4096;

// CPU seconds of the children that have ended so far.
double ChildrenCpu() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Seconds that a process has spent on a CPU so far, or -1 once it is gone.
double OnCpu(qint64 pid) {
  QFile schedstat(QStringLiteral("/proc/%1/schedstat").arg(pid));
  if (!schedstat.open(QIODevice::ReadOnly)) return -1;
  return schedstat.readLine().split(' ').value(0).toDouble() / 1e9;
}

// The processes whose parent is parent, by the port their command line names. Each process is
// looked at until it is known (another's, or a run with its port) and then remembered in seen,
// so that a look costs the folder listing and the processes new since the last.
void FindRuns(qint64 parent, std::map<int, qint64>& runs, std::set<qint64>& seen) {
  const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
  for (const QString& name : pids) {
    bool number = false;
    const qint64 pid = name.toLongLong(&number);
    if (!number || seen.count(pid) > 0) continue;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray line = stat.readAll();
    // pid (name) state ppid ...
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 2 || fields[1].toLongLong() != parent) {
      seen.insert(pid);
      continue;
    }
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly)) continue;
    const QList<QByteArray> arguments = cmdline.readAll().split('\0');
    const auto port = std::find(arguments.begin(), arguments.end(), "--port");
    // A child not yet past its exec still shows the parent's command line.
    const int given =
        port != arguments.end() && port + 1 != arguments.end() ? (port + 1)->toInt() : 0;
    if (given <= 0) continue;
    runs[given] = pid;
    seen.insert(pid);
  }
}

// A simulated Pod whose traffic is watched for the first byte a run sends it.
struct Pod {
  std::unique_ptr<QProcess> process;
  QByteArray pending;
  bool armed = false;
};

struct Measure {
  double wall = 0;
  double cpu = 0;
  QByteArray out;
  int status = -1;
  // Per run that reached its Pod: seconds from the start to its first byte, and its process's
  // CPU seconds by then.
  std::vector<double> firstBytes, cpuToFirstByte;
};

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Mean(const std::vector<double>& values) {
  double sum = 0;
  for (double value : values) sum += value;
  return values.empty() ? 0 : sum / values.size();
}

class Bench {
 public:
  Bench(const QString& comDir, int pods) : m_comDir(comDir) {
    for (int port = 1; port <= pods; ++port) {
      Pod pod;
      pod.process = std::make_unique<QProcess>();
      pod.process->start(QStringLiteral(KESTREL_PODSIM_PATH),
                         {"--port", QString::number(port), "--dir", comDir, "--baud",
                          QString::number(kBaud), "--version-answer", "31"});
      // The first lines name the folder and the link: the link is in place.
      if (!pod.process->waitForReadyRead(10000)) {
        std::fprintf(stderr, "parallel: kestrel-podsim for COM%d did not start\n", port);
        return;
      }
      pod.process->readAllStandardOutput();
      QProcess* process = pod.process.get();
      QObject::connect(process, &QProcess::readyReadStandardOutput,
                       [this, process, port] { Traffic(*process, port); });
      m_pods.push_back(std::move(pod));
    }
  }

  bool Ready(int pods) const { return int(m_pods.size()) >= pods; }

  ~Bench() {
    for (const Pod& pod : m_pods) pod.process->terminate();
    for (const Pod& pod : m_pods) pod.process->waitForFinished(5000);
  }

  Measure Program(const QString& cli, int pods, const QString& file) {
    QStringList ports;
    for (int port = 1; port <= pods; ++port) {
      ports << QString::number(port);
      m_pods[port - 1].armed = true;
    }
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KESTREL_COM_DIR"), m_comDir);
    run.setProcessEnvironment(environment);
    run.setStandardErrorFile(QProcess::nullDevice());  // the progress lines
    m_measure = {};
    m_runs.clear();
    m_seen.clear();
    const double cpuBefore = ChildrenCpu();
    m_clock.start();
    run.start(cli, {"program", "--port", ports.join(','), file});
    m_parent = run.waitForStarted() ? run.processId() : 0;
    QEventLoop loop;
    QObject::connect(&run, &QProcess::finished, &loop, &QEventLoop::quit);
    if (run.state() != QProcess::NotRunning) loop.exec();
    m_measure.wall = m_clock.elapsed() / 1000.0;
    m_measure.cpu = ChildrenCpu() - cpuBefore;
    m_measure.out = run.readAllStandardOutput();
    m_measure.status = run.exitStatus() == QProcess::NormalExit ? run.exitCode() : -1;
    for (Pod& pod : m_pods) pod.armed = false;
    return m_measure;
  }

 private:
  // The Pod prints "<seconds> recv <bytes>" for what it receives.
  void Traffic(QProcess& process, int port) {
    Pod& pod = m_pods[port - 1];
    pod.pending += process.readAllStandardOutput();
    if (!pod.armed) {
      pod.pending.clear();
      return;
    }
    if (!pod.pending.contains(" recv ")) {
      pod.pending = pod.pending.right(8);
      return;
    }
    pod.armed = false;
    pod.pending.clear();
    m_measure.firstBytes.push_back(m_clock.nsecsElapsed() / 1e9);
    // A single run is the parent itself.
    if (m_runs.count(port) == 0) FindRuns(m_parent, m_runs, m_seen);
    const qint64 pid = m_runs.count(port) > 0 ? m_runs[port] : m_parent;
    const double cpu = OnCpu(pid);
    if (cpu >= 0) m_measure.cpuToFirstByte.push_back(cpu);
  }

  QString m_comDir;
  std::vector<Pod> m_pods;
  QElapsedTimer m_clock;
  qint64 m_parent = 0;
  std::map<int, qint64> m_runs;
  std::set<qint64> m_seen;
  Measure m_measure;
};

void PrintRun(const char* label, int runs, const Measure& measure) {
  std::printf("  %-10s wall %7.2f s  CPU %8.4f s (%7.4f s per run)  status %d\n", label,
              measure.wall, measure.cpu, measure.cpu / runs, measure.status);
  if (measure.firstBytes.empty()) return;
  const auto [first, last] =
      std::minmax_element(measure.firstBytes.begin(), measure.firstBytes.end());
  std::printf(
      "  %-10s first bytes of %zu runs from %.3f to %.3f s after the start (median %.3f): "
      "spread %.3f s; CPU of a run to its first byte %.1f ms (median %.1f, most %.1f)\n",
      "", measure.firstBytes.size(), *first, *last, Median(measure.firstBytes), *last - *first,
      Mean(measure.cpuToFirstByte) * 1000, Median(measure.cpuToFirstByte) * 1000,
      measure.cpuToFirstByte.empty()
          ? 0.0
          : *std::max_element(measure.cpuToFirstByte.begin(), measure.cpuToFirstByte.end()) * 1000);
}

struct Case {
  int pods;
  QString file;
  QString name;
  double goal;
};

bool RunCase(Bench& bench, const QStringList& clis, const Case& c) {
  std::printf("parallel: %d Pods at %d baud (whole-line mode), %s, kestrel-cli program\n", c.pods,
              kBaud, qPrintable(c.name));
  std::fflush(stdout);
  bool met = true;
  for (const QString& cli : clis) {
    if (clis.size() > 1) std::printf(" %s\n", qPrintable(cli));
    const Measure alone = bench.Program(cli, 1, c.file);
    PrintRun("1 alone:", 1, alone);
    std::fflush(stdout);
    const Measure together = bench.Program(cli, c.pods, c.file);
    PrintRun(qPrintable(QStringLiteral("%1 at once:").arg(c.pods)), c.pods, together);
    const QByteArray summary = together.out.mid(together.out.lastIndexOf('\n', -2) + 1);
    std::printf("  %s", summary.constData());
    const double wallRatio = together.wall / alone.wall;
    const double cpuRatio = together.cpu / c.pods / alone.cpu;
    std::printf("  wall ratio %.3f (goal <= %.2f): %s\n", wallRatio, c.goal,
                wallRatio <= c.goal ? "met" : "NOT met");
    std::printf("  CPU per run against alone %.4f, %+.1f ms (goal <= 1.0): %s\n", cpuRatio,
                (together.cpu / c.pods - alone.cpu) * 1000, cpuRatio <= 1.0 ? "met" : "NOT met");
    std::fflush(stdout);
    met =
        met && alone.status == 0 && together.status == 0 && wallRatio <= c.goal && cpuRatio <= 1.0;
  }
  return met;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QStringList arguments = app.arguments().mid(1);
  QStringList clis;
  while (arguments.size() >= 2 && arguments.first() == QLatin1String("--cli")) {
    clis << arguments[1];
    arguments = arguments.mid(2);
  }
  if (clis.isEmpty()) clis << QStringLiteral(KESTREL_CLI_PATH);

  QTemporaryDir folder;
  const QString comDir = folder.filePath(QStringLiteral("com"));
  const auto imageOf = [&folder](int bytes) {
    const QString file = folder.filePath(QStringLiteral("image-%1.hex").arg(bytes));
    QFile image(file);
    if (image.open(QIODevice::WriteOnly)) image.write(Image(bytes));
    return file;
  };
  const auto caseOf = [&](int pods, const QString& given) {
    bool bytes = false;
    const int size = given.isEmpty() ? kDefaultBytes : given.toInt(&bytes);
    if (!given.isEmpty() && !bytes)
      return Case{pods, QFileInfo(given).absoluteFilePath(), given, pods >= 255 ? 1.15 : 1.2};
    return Case{pods, imageOf(std::max(1, size)), QStringLiteral("%1-byte image").arg(size),
                pods >= 255 ? 1.05 : 1.2};
  };
  std::vector<Case> cases;
  if (!arguments.isEmpty()) {
    cases.push_back(caseOf(std::max(1, arguments[0].toInt()), arguments.value(1)));
  } else {
    for (const int pods : {8, 64, 255}) cases.push_back(caseOf(pods, {}));
    cases.push_back(caseOf(255, QStringLiteral(KESTREL_SOURCE_DIR "/examples/pod-demo.hex")));
  }
  int pods = 0;
  for (const Case& c : cases) pods = std::max(pods, c.pods);

  // Each Pod here and each run in kestrel-cli holds a few pipes.
  const quint64 needed = 64 + 8ull * pods;
  if (OpenFileLimit::RaiseTo(needed) < needed) {
    std::fprintf(stderr, "parallel: %d Pods need about %llu open files (ulimit -Hn)\n", pods,
                 static_cast<unsigned long long>(needed));
    return 1;
  }
  Bench bench(comDir, pods);
  if (!bench.Ready(pods)) return 1;
  bool met = true;
  for (const Case& c : cases) met = RunCase(bench, clis, c) && met;
  return met ? 0 : 1;
}
