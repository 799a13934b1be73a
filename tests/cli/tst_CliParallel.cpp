// kestrel-cli program on several ports at once: a child per port, the summary, stop signals.

#include "CliBench.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <csignal>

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
  // Three Pods, the middle one failing: its status in the summary, the others burned, and
  // the runs side by side: every Pod has heard from its run before any run sends its end
  // record.
  void threePortsOneFailing() {
    CliBench bench;
    QStringList events;
    for (const int port : {5, 6, 7}) {
      PodSimulator& pod = bench.AddPod(port, port == 6 ? FailingPod() : QuickPod());
      QObject::connect(&pod, &PodSimulator::BytesReceived, [&events, &pod, port] {
        const QString start = QStringLiteral("start %1").arg(port);
        if (!events.contains(start)) events << start;
        if (pod.Received().contains(kEnd) && !events.contains(QStringLiteral("end %1").arg(port)))
          events << QStringLiteral("end %1").arg(port);
      });
    }
    const QString file = bench.WriteFile("a.hex", {kData, kData, kEnd});
    const CliResult result = bench.Run({"program", "--port", "5", "--port", "6,7", file});
    QCOMPARE(result.status, 1);

    const QByteArrayList rows = result.out.trimmed().split('\n');
    QCOMPARE(rows.size(), 5);
    QVERIFY(rows[0].startsWith("Port   Outcome"));
    QVERIFY(rows[1].startsWith("COM5   Burned "));
    QVERIFY2(rows[2].startsWith("COM6   PodError "), rows[2].constData());
    QVERIFY(rows[2].endsWith("Error - Pod reported error 3C."));
    QVERIFY(rows[3].startsWith("COM7   Burned "));
    QCOMPARE(rows[4], QByteArray("2 of 3 burned."));

    QCOMPARE(events.size(), 5);  // the failing Pod never gets the end record
    for (int i = 0; i < 3; ++i)
      QVERIFY2(events[i].startsWith("start"), qPrintable(events.join(',')));
    // Progress comes through with the port in front.
    QVERIFY(result.err.contains("COM5: Upload 100%\n"));
    QVERIFY(result.err.contains("COM7: Burn 100%\n"));
  }

  // One JSON object per port, in the order of the ports, and one log each.
  void jsonObjectPerRun() {
    CliBench bench;
    bench.AddPod(5, QuickPod());
    const QString file = bench.WriteFile("a.hex", {kData, kEnd});
    // COM8 has no Pod: its run cannot open the port.
    const CliResult result = bench.Run(
        {"program", "--json", "--log", bench.Folder() + "/traffic.log", "--port", "5,8", file});
    QCOMPARE(result.status, 1);
    const QByteArrayList lines = result.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    const QJsonObject com5 = QJsonDocument::fromJson(lines[0]).object();
    const QJsonObject com8 = QJsonDocument::fromJson(lines[1]).object();
    QCOMPARE(com5.value("port").toInt(), 5);
    QCOMPARE(com5.value("outcome").toString(), QString("Burned"));
    QCOMPARE(com8.value("port").toInt(), 8);
    QCOMPARE(com8.value("status").toInt(), 7);
    QVERIFY(com8.value("outcome").isNull());
    // A log per port, the port in its name.
    QFile log(bench.Folder() + "/traffic-COM5.log");
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains(kEnd));
  }

  // Ctrl-C, SIGTERM or SIGHUP to the parent while every Pod is receiving records: the parent
  // passes it on, each run stops at once with its ESC, the one after the message follows, and
  // the summary still prints.
  void stopSignalAbortsEveryRun_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("Ctrl-C") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
  }
  void stopSignalAbortsEveryRun() {
    QFETCH(int, signal);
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
    QCOMPARE(result.status, 1);
    for (const int port : {5, 6, 7}) {
      const QByteArray received = bench.Pod(port).Received();
      QVERIFY2(received.endsWith(kEsc + kEsc), qPrintable(QString::number(port)));
      QVERIFY(!received.contains(kEnd));
    }
    const QByteArrayList rows = result.out.trimmed().split('\n');
    QCOMPARE(rows.size(), 5);
    for (int i = 1; i <= 3; ++i) QVERIFY2(rows[i].contains(" Aborted "), rows[i].constData());
    QCOMPARE(rows[4], QByteArray("0 of 3 burned."));
  }
};

QTEST_MAIN(CliParallelTest)
#include "tst_CliParallel.moc"
