// Ctrl-C, SIGTERM and SIGHUP to the real programs: kestrel-cli in every phase of a run against a
// simulated Pod, and the window.

#include "CliBench.h"
#include "DeviceExclusion.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <csignal>

namespace {

const QByteArray kData = ":0400000001020304F2";
const QByteArray kEnd = ":00000001FF";
const QByteArray kBurn = "/0000\r";
const QByteArray kEsc = "\x1b";
const QByteArray kNote = "Aborting: the run stops at the next step it can";

// Whether the process catches the signal yet, read from the kernel's view of it.
bool Catches(qint64 pid, int signal) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("SigCgt:"))
      return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
  return false;
}

}  // namespace

class StopSignalsTest : public QObject {
  Q_OBJECT

 private slots:
  // Up to the end record the run stops at once: ESC, outcome Aborted, the ESC after it. During
  // the checksum wait and the burn the Pod is past stopping: the run burns on. Either way the
  // request is printed once.
  void cliStopsInEveryPhase_data() {
    QTest::addColumn<QString>("phase");
    QTest::addColumn<int>("signal");
    for (const char* phase : {"handshake", "version query", "record", "checksum wait", "burn"})
      for (const auto& [name, signal] :
           {std::pair{"Ctrl-C", int(SIGINT)}, std::pair{"SIGTERM", int(SIGTERM)},
            std::pair{"SIGHUP", int(SIGHUP)}})
        QTest::newRow(qPrintable(QString("%1: %2").arg(phase, name))) << phase << signal;
  }
  void cliStopsInEveryPhase() {
    QFETCH(QString, phase);
    QFETCH(int, signal);
    PodBehaviour pod;
    pod.version.answer = "30";  // whole lines: a record is answered by silence alone
    pod.burn.dots = 5;
    pod.burn.dotIntervalMs = 100;
    QByteArray trigger;
    QByteArray wire;
    bool stops = true;
    if (phase == "handshake") {
      pod.handshake.mode = Handshake::Never;
      trigger = "|";
      wire = "|";
    } else if (phase == "version query") {
      pod.version.answer.clear();
      trigger = "V";
      wire = "|V";
    } else if (phase == "record") {
      // The line's silence check: the run listens 200 ms for an error report.
      trigger = kData;
      wire = "|V" + kData;
    } else if (phase == "checksum wait") {
      // Paced at 110 baud, the Pod's "(" and sum take over 400 ms to come.
      pod.output.baud = 110;
      trigger = kEnd;
      stops = false;
    } else {
      trigger = kBurn;
      stops = false;
    }
    CliBench bench;
    PodSimulator& com5 = bench.AddPod(5, pod);
    const QString file = bench.WriteFile("a.hex", {kData, kEnd});
    QElapsedTimer sinceSignal;
    const CliResult result = bench.Run({"program", "--port", "5", file}, [&](QProcess& process) {
      if (sinceSignal.isValid() || !com5.Received().endsWith(trigger)) return;
      sinceSignal.start();
      ::kill(pid_t(process.processId()), signal);
    });
    const qint64 endedAfter = sinceSignal.elapsed();
    QVERIFY(sinceSignal.isValid());
    qInfo("%s: kestrel-cli ended %lld ms after the signal", QTest::currentDataTag(), endedAfter);
    QCOMPARE(result.err.count(kNote), 1);
    // Whatever the outcome, kestrel-cli ends by the signal, so that a shell's loop stops too.
    QCOMPARE(result.signal, signal);
    if (stops) {
      QCOMPARE(result.out, QByteArray("Abort\nProgramming aborted.\n"));
      QCOMPARE(com5.Received(), wire + kEsc + kEsc);
      // At once: well within the 10 s that the handshake alone would wait, with room for a
      // loaded machine.
      QVERIFY2(endedAfter < 8000, qPrintable(QString::number(endedAfter)));
    } else {
      QVERIFY(result.out.startsWith("Burn Successful\n"));
      QVERIFY(com5.Received().endsWith(kEnd + kBurn));
    }
    QCOMPARE(DeviceExclusion::LockHolder(DeviceExclusion::Resolved(bench.Folder() + "/COM5")),
             QString());
  }

  // The window, asked to end by a signal, closes and exits cleanly.
  void windowEndsOnSignal_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("Ctrl-C") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
  }
  void windowEndsOnSignal() {
    QFETCH(int, signal);
    CliBench bench;
    const QString file = bench.WriteFile("a.hex", {kData, kEnd});
    QProcess window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    window.setProcessEnvironment(environment);
    window.start(QStringLiteral(KESTREL_PATH), {file});
    QVERIFY(window.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(Catches(window.processId(), signal), 20000);
    ::kill(pid_t(window.processId()), signal);
    QVERIFY(window.waitForFinished(10000));
    QCOMPARE(window.exitStatus(), QProcess::NormalExit);
    QCOMPARE(window.exitCode(), 0);
  }
};

QTEST_MAIN(StopSignalsTest)
#include "tst_StopSignals.moc"
