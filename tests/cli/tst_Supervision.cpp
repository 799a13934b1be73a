// No run outlives its supervisor: a parallel kestrel-cli killed from outside, a second Ctrl-C,
// and a shell loop stopped by Ctrl-C, against simulated Pods.

#include "CliBench.h"
#include "DeviceExclusion.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <unistd.h>
#include <csignal>
#include <memory>

namespace {

const QByteArray kData = ":0400000001020304F2";
const QByteArray kOther = ":0400000005060708DE";
const QByteArray kEnd = ":00000001FF";
const QByteArray kBurn = "/0000\r";
const QByteArray kEsc = "\x1b";
// Limits that only a fault reaches; the runs end well within them.
constexpr int kWaitMs = 60000;

QByteArray Read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The processes whose parent is parent.
QList<pid_t> ChildrenOf(pid_t parent) {
  QList<pid_t> children;
  for (const QString& name : QDir("/proc").entryList(QDir::Dirs)) {
    bool isPid = false;
    const pid_t pid = name.toInt(&isPid);
    if (!isPid) continue;
    // The parent's pid is the second field after the command name in brackets.
    const QByteArray stat = Read("/proc/" + name + "/stat");
    const QByteArrayList fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() >= 2 && fields[1].toInt() == parent) children << pid;
  }
  return children;
}

// Whether the process has ended (a zombie that nobody reaps has).
bool Ended(pid_t pid) {
  const QByteArray stat = Read(QStringLiteral("/proc/%1/stat").arg(pid));
  return stat.isEmpty() || stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
}

bool AllEnded(const QList<pid_t>& pids) { return std::all_of(pids.cbegin(), pids.cend(), Ended); }

}  // namespace

class SupervisionTest : public QObject {
  Q_OBJECT

 private slots:
  // The parent killed while every run sends records: each run aborts as SIGTERM makes it (ESC,
  // its Abort line in the history, lock and port released) instead of burning unsupervised.
  void runsAbortWhenTheirParentDies() {
    CliBench bench;
    for (const int port : {5, 6, 7}) bench.AddPod(port, QuickPod());
    QByteArrayList lines(20, kData);
    lines << kEnd;
    const QString file = bench.WriteFile("a.hex", lines);
    const QString history = bench.Folder() + "/history.jsonl";
    QList<pid_t> runs;
    const CliResult result = bench.Run({"program", "--history", history, "--port", "5,6,7", file},
                                       [&](QProcess& parent) {
                                         if (!runs.isEmpty()) return;
                                         for (const int port : {5, 6, 7})
                                           if (!bench.Pod(port).Received().contains(kData)) return;
                                         runs = ChildrenOf(pid_t(parent.processId()));
                                         ::kill(pid_t(parent.processId()), SIGKILL);
                                       });
    QCOMPARE(result.signal, SIGKILL);
    QCOMPARE(runs.size(), 3);
    QVERIFY(QTest::qWaitFor([&] { return AllEnded(runs); }, kWaitMs));
    for (const int port : {5, 6, 7}) {
      const QByteArray received = bench.Pod(port).Received();
      QVERIFY2(received.endsWith(kEsc + kEsc), received.right(40).constData());
      QVERIFY(!received.contains(kEnd));
      QCOMPARE(DeviceExclusion::LockHolder(bench.Device(port)), QString());
    }
    const QByteArrayList written = Read(history).trimmed().split('\n');
    QCOMPARE(written.size(), 3);
    for (const QByteArray& line : written)
      QCOMPARE(QJsonDocument::fromJson(line).object().value("outcome").toString(),
               QString("Aborted"));
  }

  // A second Ctrl-C during the burn, pressed once the first one's note is out, ends every run
  // at once with kestrel-cli and leaves each Pod as it is: no ESC, no wait for the burn that
  // the Pods never finish.
  void secondCtrlCEndsEveryRunAtOnce_data() {
    QTest::addColumn<QList<int>>("ports");
    QTest::newRow("one port") << QList<int>{5};
    QTest::newRow("three ports") << QList<int>{5, 6, 7};
  }
  void secondCtrlCEndsEveryRunAtOnce() {
    QFETCH(QList<int>, ports);
    CliBench bench;
    QStringList given;
    for (const int port : ports) {
      bench.AddPod(port, With(QuickPod(), [](PodBehaviour& pod) { pod.burn.stallAfterDots = 1; }));
      given << QString::number(port);
    }
    const QString file = bench.WriteFile("a.hex", {kData, kEnd});
    const std::unique_ptr<QProcess> parent =
        bench.Start({"program", "--port", given.join(','), file});
    QList<pid_t> runs;
    bool first = false;
    for (const int port : ports)
      QObject::connect(&bench.Pod(port), &PodSimulator::BytesReceived, [&] {
        if (first) return;
        for (const int each : ports)
          if (!bench.Pod(each).Received().endsWith(kBurn)) return;
        runs = ChildrenOf(pid_t(parent->processId()));
        first = ::kill(pid_t(parent->processId()), SIGINT) == 0;
      });
    QByteArray said;
    bool again = false;
    QObject::connect(parent.get(), &QProcess::readyReadStandardError, [&] {
      said += parent->readAllStandardError();
      if (again || !said.contains("press Ctrl-C again")) return;
      again = ::kill(pid_t(parent->processId()), SIGINT) == 0;
    });
    QEventLoop loop;
    QObject::connect(parent.get(), &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
    loop.exec();
    QVERIFY2(again, said.constData());
    QCOMPARE(parent->exitStatus(), QProcess::CrashExit);
    QCOMPARE(parent->exitCode(), SIGINT);
    // One port runs in kestrel-cli itself; several in a child each.
    QCOMPARE(runs.size(), ports.size() == 1 ? 0 : ports.size());
    // SIGKILL: gone at once; the limit is only for a run that carries on.
    QVERIFY(QTest::qWaitFor([&] { return AllEnded(runs); }, 20000));
    for (const int port : ports) {
      QVERIFY2(bench.Pod(port).Received().endsWith(kBurn), bench.Pod(port).Received().constData());
      QCOMPARE(DeviceExclusion::LockHolder(bench.Device(port)), QString());
    }
  }

  // Ctrl-C to a shell loop's process group: kestrel-cli aborts (ESC) and ends by SIGINT, so the
  // shell stops the loop and b.hex never starts.
  void ctrlCStopsTheShellLoop() {
    CliBench bench;
    PodSimulator& com5 = bench.AddPod(5, QuickPod());
    bench.WriteFile("a.hex", {kData, kData, kData, kData, kData, kEnd});
    bench.WriteFile("b.hex", {kOther, kEnd});
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KESTREL_COM_DIR", bench.Folder());
    environment.insert("KESTREL_CLI", KESTREL_CLI_PATH);
    shell.setProcessEnvironment(environment);
    shell.setWorkingDirectory(bench.Folder());
    // A job of its own, as a shell's foreground job is, for the Ctrl-C to reach as a whole.
    shell.setChildProcessModifier([] { ::setpgid(0, 0); });
    bool typed = false;
    QObject::connect(&com5, &PodSimulator::BytesReceived, [&] {
      if (typed || !com5.Received().contains(kData)) return;
      typed = ::kill(-pid_t(shell.processId()), SIGINT) == 0;
    });
    QEventLoop loop;
    QObject::connect(&shell, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
    shell.start("bash", {"-c",
                         "for f in a.hex b.hex; do \"$KESTREL_CLI\" program --port 5 \"$f\"; "
                         "done"});
    QVERIFY(shell.waitForStarted());
    loop.exec();
    QVERIFY(typed);
    QCOMPARE(shell.state(), QProcess::NotRunning);
    QCOMPARE(shell.exitStatus(), QProcess::CrashExit);
    QCOMPARE(shell.exitCode(), SIGINT);
    QVERIFY(shell.readAllStandardOutput().startsWith("Abort\n"));
    const QByteArray received = com5.Received();
    QVERIFY2(received.endsWith(kEsc + kEsc), received.constData());
    QCOMPARE(received.count('|'), 1);
    QVERIFY(!received.contains(kOther));
  }
};

QTEST_MAIN(SupervisionTest)
#include "tst_Supervision.moc"
