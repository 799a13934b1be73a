#include "CliBench.h"

#include <QTest>
#include <QTimer>

// The far end of the line goes away in each phase of a run (an adapter unplugged): kestrel-cli
// says that the line was lost, with the status of a run that ended without an outcome, and never
// an outcome that blames the Pod.
class CliLostLineTest : public QObject {
  Q_OBJECT

 private slots:
  void lostInEachPhase_data() {
    QTest::addColumn<QString>("phase");
    QTest::addColumn<QByteArray>("heard");  // the Pod's line goes once it has received this ...
    QTest::addColumn<QByteArray>("said");   // ... or once it has sent this
    QTest::addColumn<QString>("sentLast");  // what the lost line's text names
    QTest::newRow("handshake") << "handshake" << QByteArray("|") << QByteArray() << "\"|\"";
    QTest::newRow("version query") << "version" << QByteArray("V") << QByteArray() << "\"V\"";
    QTest::newRow("record, whole line")
        << "line" << QByteArray(":020100001234B7") << QByteArray() << "\":020100001234B7\"";
    QTest::newRow("record, byte echo")
        << "byte" << QByteArray(":0201000012") << QByteArray() << "\"12\"";
    QTest::newRow("checksum wait")
        << "checksum" << QByteArray(":00000001FF") << QByteArray() << "\":00000001FF\"";
    QTest::newRow("burn start") << "burn start" << QByteArray("/0000\r") << QByteArray()
                                << "\"<0D>\"";
    QTest::newRow("burn, between dots")
        << "dots" << QByteArray() << QByteArray("PROGRAMMING.") << "\"<0D>\"";
  }
  void lostInEachPhase() {
    QFETCH(QString, phase);
    QFETCH(QByteArray, heard);
    QFETCH(QByteArray, said);
    QFETCH(QString, sentLast);
    PodBehaviour behaviour = QuickPod();
    if (phase == "handshake") behaviour.handshake.mode = Handshake::Never;
    if (phase == "version") behaviour.version.answer.clear();
    if (phase == "line") behaviour.version.answer = "31";
    if (phase == "byte") {
      behaviour.version.answer = "2F";
      // The echo takes long enough to be cut off.
      behaviour.output.baud = 300;
    }
    if (phase == "checksum") behaviour.endRecord.answer = ChecksumAnswer::Missing;
    if (phase == "burn start") {
      behaviour.burn.start.clear();
      behaviour.burn.stallAfterDots = 0;
    }
    if (phase == "dots") {
      behaviour.burn.dots = 5;
      behaviour.burn.dotIntervalMs = 2000;
    }
    CliBench bench;
    PodSimulator& pod = bench.AddPod(5, behaviour);
    const QString file = bench.WriteFile("fw.hex", {":020100001234B7", ":00000001FF"});
    bool gone = false;
    const auto hangUpOnce = [&] {
      if (gone || !(heard.isEmpty() ? pod.Sent().endsWith(said) : pod.Received().endsWith(heard)))
        return;
      gone = true;
      // Not from inside the simulator's own read or write.
      QTimer::singleShot(0, [&] { bench.HangUp(5); });
    };
    connect(&pod, &PodSimulator::BytesReceived, this, hangUpOnce);
    connect(&pod, &PodSimulator::BytesSent, this, hangUpOnce);

    const CliResult result = bench.Run({"program", "--port", "5", file});

    QVERIFY(gone);
    QCOMPARE(result.status, 6);
    // The box's caption and text end what it says on standard error.
    const QString told = QString::fromLocal8Bit(result.err);
    QVERIFY2(told.contains("kestrel-cli: the line was lost: "), qPrintable(told));
    const QString lost = "\nKestrel\nThe line to the Pod was lost after Kestrel sent " + sentLast +
                         ": " + bench.Folder() + "/COM5 (";
    QVERIFY2(told.contains(lost), qPrintable(told));
  }
};

QTEST_MAIN(CliLostLineTest)
#include "tst_CliLostLine.moc"
