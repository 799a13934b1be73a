// kestrel-cli program on several ports at once: a child per port, the summary, stop signals.

#include "CliBench.h"
#include "JsonSchema.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <map>

namespace {

const QByteArray kData = ":0400000001020304F2";
const QByteArray kEnd = ":00000001FF";
const QByteArray kEsc = "\x1b";

PodBehaviour FailingPod() {
  PodBehaviour pod = QuickPod();
  pod.records.faults = {{FaultKind::ReportAfterRecord, 0, 0, 0x3C, {}}};
  return pod;
}

}  // namespace

class CliParallelTest : public QObject {
  Q_OBJECT

 private slots:
  // Three Pods, the middle one failing: its line the moment it fails, while the others still
  // burn; then the summary with its status, the others burned; and the runs side by side:
  // every Pod has heard from its run before any run sends its end record.
  void threePortsOneFailing() {
    CliBench bench;
    QStringList events;
    for (const int port : {5, 6, 7}) {
      PodBehaviour behaviour = port == 6 ? FailingPod() : QuickPod();
      behaviour.burn.dots = 5;
      behaviour.burn.dotIntervalMs = 300;
      PodSimulator& pod = bench.AddPod(port, behaviour);
      QObject::connect(&pod, &PodSimulator::BytesReceived, [&events, &pod, port] {
        const QString start = QStringLiteral("start %1").arg(port);
        if (!events.contains(start)) events << start;
        if (pod.Received().contains(kEnd) && !events.contains(QStringLiteral("end %1").arg(port)))
          events << QStringLiteral("end %1").arg(port);
      });
    }
    // What the parent had printed when the failing run's line first showed.
    QProcess* parent = nullptr;
    QByteArray shownAtFailure;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
      if (parent == nullptr || !shownAtFailure.isEmpty()) return;
      const QByteArray out = parent->peek(1 << 20);
      if (out.contains("COM6: ")) shownAtFailure = out;
    });
    sampler.start(10);
    const QString file = bench.WriteFile("a.hex", {kData, kData, kEnd});
    const CliResult result = bench.Run({"program", "--port", "5", "--port", "6,7", file},
                                       [&parent](QProcess& process) { parent = &process; });
    sampler.stop();
    QCOMPARE(result.status, 1);

    QVERIFY2(shownAtFailure.startsWith("COM6: PodError after "), shownAtFailure.constData());
    QVERIFY(!shownAtFailure.contains("COM5") && !shownAtFailure.contains("COM7"));
    const QByteArrayList rows = result.out.trimmed().split('\n');
    QCOMPARE(rows.size(), 8);
    QVERIFY(rows[0].startsWith("COM6: PodError after "));
    const QByteArrayList burned{rows[1].left(19), rows[2].left(19)};
    QVERIFY2(burned.contains("COM5: Burned after ") && burned.contains("COM7: Burned after "),
             result.out.constData());
    QVERIFY(rows[3].startsWith("Port   Outcome"));
    QVERIFY(rows[4].startsWith("COM5   Burned "));
    QVERIFY2(rows[5].startsWith("COM6   PodError "), rows[5].constData());
    QVERIFY(rows[5].endsWith("Error - Pod reported error 3C."));
    QVERIFY(rows[6].startsWith("COM7   Burned "));
    QCOMPARE(rows[7], QByteArray("2 of 3 burned."));

    QCOMPARE(events.size(), 5);  // the failing Pod never gets the end record
    for (int i = 0; i < 3; ++i)
      QVERIFY2(events[i].startsWith("start"), qPrintable(events.join(',')));
    // Progress comes through with the port in front.
    QVERIFY(result.err.contains("COM5: Upload 100%"));
    QVERIFY(result.err.contains("COM7: Burn 100%"));
  }

  // One JSON object per port as each run ends, then the summary object; one log each.
  void jsonObjectPerRun() {
    CliBench bench;
    bench.AddPod(5, QuickPod());
    const QString file = bench.WriteFile("a.hex", {kData, kEnd});
    // COM8 has no Pod: its run cannot open the port.
    const CliResult result = bench.Run(
        {"program", "--json", "--log", bench.Folder() + "/traffic.log", "--port", "5,8", file});
    QCOMPARE(result.status, 1);
    const QByteArrayList lines = result.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 3);
    std::map<int, QJsonObject> runs;
    for (const QByteArray& line : lines.first(2)) {
      const QJsonObject run = QJsonDocument::fromJson(line).object();
      QCOMPARE(run.value("schema").toInt(), kJsonSchema);
      QCOMPARE(run.value("type").toString(), QString("run"));
      runs[run.value("port").toInt()] = run;
    }
    QCOMPARE(runs.size(), 2u);
    QCOMPARE(runs[5].value("outcome").toString(), QString("Burned"));
    QCOMPARE(runs[5].value("pod_version").toString(), QString("30"));
    QCOMPARE(runs[5].value("records").toInt(), 1);
    QCOMPARE(runs[8].value("status").toInt(), 7);
    QVERIFY(runs[8].value("outcome").isNull());
    QCOMPARE(runs[8].value("caption").toString(), QString("Can't Connect"));

    const QJsonObject summary = QJsonDocument::fromJson(lines[2]).object();
    QCOMPARE(summary.value("schema").toInt(), kJsonSchema);
    QCOMPARE(summary.value("type").toString(), QString("summary"));
    QCOMPARE(summary.value("file").toString(), file);
    QCOMPARE(summary.value("runs").toInt(), 2);
    QCOMPARE(summary.value("runs_burned").toInt(), 1);
    QCOMPARE(summary.value("not_burned").toArray(), QJsonArray{"COM8"});
    QCOMPARE(summary.value("status").toInt(), 1);
    QVERIFY(summary.value("seconds").toDouble() >= runs[5].value("seconds").toDouble());
    // A log per port, the port in its name.
    QFile log(bench.Folder() + "/traffic-COM5.log");
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains(kEnd));
  }

  // Ctrl-C typed on the terminal that a parallel run writes to: the terminal echoes "^C" where
  // the cursor stands, and whatever line the run writes next covers it.
  void ctrlCEchoIsCovered() {
    CliBench bench;
    for (const int port : {5, 6}) bench.AddPod(port, QuickPod());
    const QString file = bench.WriteFile("a.hex", {kData, kData, kData, kData, kData, kEnd});
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
    const QByteArray slave = ::ptsname(master);
    // The run in a session of its own with the terminal as its controlling one, as a shell
    // starts it: the terminal's Ctrl-C goes to it.
    bench.childSetup = [slave] {
      ::setsid();
      const int terminal = ::open(slave.constData(), O_RDWR);
      ::ioctl(terminal, TIOCSCTTY, 0);
      for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(terminal, fd);
    };
    QByteArray screen;
    const auto readScreen = [&] {
      char buffer[4096];
      ssize_t n;
      while ((n = ::read(master, buffer, sizeof buffer)) > 0) screen.append(buffer, n);
    };
    QSocketNotifier output(master, QSocketNotifier::Read);
    QObject::connect(&output, &QSocketNotifier::activated, readScreen);
    bool typed = false;
    const CliResult result = bench.Run({"program", "--port", "5,6", file}, [&](QProcess&) {
      if (typed || !bench.Pod(5).Received().contains(kData) ||
          !bench.Pod(6).Received().contains(kData))
        return;
      typed = ::write(master, "\x03", 1) == 1;
    });
    readScreen();
    ::close(master);
    QVERIFY(typed);
    QCOMPARE(result.signal, SIGINT);
    QVERIFY2(screen.contains("^C"), screen.constData());
    for (qsizetype at = screen.indexOf("^C"); at >= 0; at = screen.indexOf("^C", at + 1))
      QVERIFY2(screen.mid(at + 2, 1) == "\r", screen.mid(at, 40).constData());
    QVERIFY(screen.contains("\rkestrel-cli: Ctrl-C: stopping all 2 runs"));
    QVERIFY(screen.contains("\n\rPort   Outcome"));
  }

  // Ctrl-C, SIGTERM or SIGHUP to the parent while every Pod is receiving records: the parent
  // passes it on, each run stops at once with its ESC, the one after the message follows, and
  // the summary still prints. The runs ignore Ctrl-C's SIGINT, so it goes on as SIGTERM, and
  // the parent's note names what each run reports.
  void stopSignalAbortsEveryRun_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<QByteArray>("note");
    QTest::addColumn<QByteArray>("passedOn");
    const QByteArray each =
        "stopping all 3 runs, each at the next step it can (a burn under way runs to its end)";
    QTest::newRow("Ctrl-C") << int(SIGINT)
                            << "Ctrl-C: " + each +
                                   "; press Ctrl-C again to stop at once and leave the Pods as "
                                   "they are.\n"
                            << QByteArray("SIGTERM");
    QTest::newRow("SIGTERM") << int(SIGTERM) << "SIGTERM: " + each + ".\n" << QByteArray("SIGTERM");
    QTest::newRow("SIGHUP") << int(SIGHUP) << "SIGHUP: " + each + ".\n" << QByteArray("SIGHUP");
  }
  void stopSignalAbortsEveryRun() {
    QFETCH(int, signal);
    QFETCH(QByteArray, note);
    QFETCH(QByteArray, passedOn);
    CliBench bench;
    for (const int port : {5, 6, 7}) bench.AddPod(port, QuickPod());
    const QString file = bench.WriteFile("a.hex", {kData, kData, kData, kData, kData, kEnd});
    bool sent = false;
    const CliResult result =
        bench.Run({"program", "--port", "5,6,7", file}, [&](QProcess& process) {
          if (sent) return;
          for (const int port : {5, 6, 7})
            if (!bench.Pod(port).Received().contains(kData)) return;
          sent = true;
          ::kill(pid_t(process.processId()), signal);
        });
    QVERIFY(sent);
    QCOMPARE(result.signal, signal);
    for (const int port : {5, 6, 7}) {
      const QByteArray received = bench.Pod(port).Received();
      QVERIFY2(received.endsWith(kEsc + kEsc), qPrintable(QString::number(port)));
      QVERIFY(!received.contains(kEnd));
    }
    // The parent says once that it passed the signal on, and each run names what it got; each
    // run's line, then the summary.
    QCOMPARE(result.err.count("kestrel-cli: " + note), 1);
    for (const QByteArray port : {"COM5", "COM6", "COM7"})
      QVERIFY2(result.err.contains(port + ": kestrel-cli: " + passedOn + ": Aborting"),
               result.err.constData());
    const QByteArrayList rows = result.out.trimmed().split('\n');
    QCOMPARE(rows.size(), 8);
    for (int i = 0; i < 3; ++i) QVERIFY2(rows[i].contains(": Aborted after "), rows[i].constData());
    for (int i = 4; i <= 6; ++i) QVERIFY2(rows[i].contains(" Aborted "), rows[i].constData());
    QCOMPARE(rows[7], QByteArray("0 of 3 burned."));
  }

  // A parallel run holds a few descriptors per run: under a low soft limit of open files it
  // raises the limit itself and every run starts; when even the hard limit is too low, it says
  // so, and the runs that do not fit wait for others to end instead of failing. Ports without
  // Pods end at once, so their runs come and go fastest.
  void openFileLimit_data() {
    QTest::addColumn<bool>("hardLimitLow");
    QTest::addColumn<int>("pods");   // ports 5 onwards with a Pod
    QTest::addColumn<int>("empty");  // ports 100 onwards with none
    QTest::newRow("soft limit low") << false << 8 << 0;
    QTest::newRow("hard limit low too") << true << 8 << 0;
    QTest::newRow("soft limit low, 60 ports without Pods") << false << 0 << 60;
    QTest::newRow("hard limit low too, 60 ports without Pods") << true << 0 << 60;
  }
  void openFileLimit() {
    QFETCH(bool, hardLimitLow);
    QFETCH(int, pods);
    QFETCH(int, empty);
    constexpr rlim_t kLimit = 24;
    CliBench bench;
    QStringList ports;
    for (int port = 5; port < 5 + pods; ++port) {
      bench.AddPod(port, QuickPod());
      ports << QString::number(port);
    }
    for (int port = 100; port < 100 + empty; ++port) ports << QString::number(port);
    const QString file = bench.WriteFile("a.hex", {kData, kEnd});
    bench.childSetup = [hardLimitLow] {
      rlimit limit{};
      ::getrlimit(RLIMIT_NOFILE, &limit);
      limit.rlim_cur = kLimit;
      if (hardLimitLow) limit.rlim_max = kLimit;
      ::setrlimit(RLIMIT_NOFILE, &limit);
    };
    const CliResult result = bench.Run({"program", "--port", ports.join(','), file});
    const int runs = pods + empty;
    const QByteArray note = QString(
                                "kestrel-cli: %1 runs need about %2 open files, but this system "
                                "lets kestrel-cli open only 24 (ulimit -Hn): the runs that do "
                                "not fit wait for others to end.\n")
                                .arg(runs)
                                .arg(32 + 4 * runs)
                                .toLocal8Bit();
    if (hardLimitLow)
      QVERIFY2(result.err.startsWith(note), result.err.constData());
    else
      QVERIFY2(!result.err.contains("open files"), result.err.constData());
    QVERIFY2(!result.out.contains("did not start"), result.out.constData());
    QCOMPARE(result.out.count(": PortNotOpened after "), empty);
    QVERIFY(result.out.contains(QString("%1 of %2 burned.").arg(pods).arg(runs).toLocal8Bit()));
  }
};

QTEST_MAIN(CliParallelTest)
#include "tst_CliParallel.moc"
