#include "PodBuilders.h"
#include "SerialLink.h"
#include "TemporaryFile.h"
#include "TickCounter.h"
#include "WindowOnLine.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace {
const QByteArray kFile = ":020100001234B7\r\n:00000001FF\r\n";
}  // namespace

// The far end of the line goes away while the window is connected (the adapter unplugged, the
// Pod's side closed): the window says so once and shows the state that Disconnect leaves.
class LostLineTest : public WindowOnLine {
  Q_OBJECT

  QString LostBox() const {
    return "Connection Lost|The connection on COM5 was lost: " + pty->LinkPath() +
           ": %1|exclamation";
  }

  void HangUp() {
    pod->Stop();
    pty->HangUp();
  }

  void CheckDisconnectedState() {
    QVERIFY(!window->form().Com().IsOpen());
    QCOMPARE(window->get<QPushButton>("ConnectButton")->text(), QString("Connect"));
    QCOMPARE(window->connectionPanel(), QString("Not Connected"));
    QCOMPARE(window->form().Guidance(), GuidanceStep::Connect);
  }

  void CheckReconnects() {
    RenewLine();
    const qsizetype before = closer->boxes.size();
    window->click("ConnectButton");
    QCOMPARE(closer->boxes.mid(before).join(" / "), QString());
    QVERIFY(window->form().Com().IsOpen());
    QCOMPARE(window->connectionPanel(), QString("Connected on COM5"));
    QCOMPARE(window->get<QPushButton>("ConnectButton")->text(), QString("Disconnect"));
  }

  // The box text without the system's own words, which differ between systems.
  static QString WithoutReason(const QString& box) {
    // The link's path and the reason; the device behind the link is the link tests' concern.
    const qsizetype link = box.indexOf("/COM5");
    if (link < 0 || box.indexOf(": ", link) < 0) return box;
    return box.left(link + 5) + ": %1" + box.mid(box.lastIndexOf('|'));
  }

 private slots:
  void init() { OpenLine(DotsEvery(20)); }
  void cleanup() { CloseLine(); }

  void lostWhileConnected() {
    window->click("ConnectButton");
    QVERIFY(window->form().Com().IsOpen());
    HangUp();
    QTRY_COMPARE(closer->boxes.size(), 1);
    QCOMPARE(WithoutReason(closer->boxes[0]), LostBox());
    QVERIFY2(!closer->boxes[0].endsWith(": |exclamation"), qPrintable(closer->boxes[0]));
    CheckDisconnectedState();
    QVERIFY(!window->get<QPushButton>("ConnectButton")->font().bold());
    // Told once: nothing more comes while the line stays dead.
    QTest::qWait(200);
    QCOMPARE(closer->boxes.size(), 1);
    CheckReconnects();
  }

  // The run ends at the loss without an outcome: what a dead line did not say blames nothing on
  // the Pod. The window is restored and shows the lost line.
  void lostDuringARun_data() {
    QTest::addColumn<QByteArray>("hangUpAfter");  // what the Pod has received last, or
    QTest::addColumn<int>("burnBar");             // where the burn bar stands
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("silentAt");  // the phase where the Pod keeps quiet, so that the
                                            // hang-up does not race its answer
    QTest::newRow("during the handshake") << QByteArray("|") << 0 << QString() << "handshake";
    QTest::newRow("during the version query") << QByteArray("V") << 0 << QString() << "version";
    QTest::newRow("during a header's silence check")
        << QByteArray(":02010000") << 0 << QString() << QString();
    QTest::newRow("during a data byte's echo")
        << QByteArray(":0201000012") << 0 << QString() << QString();
    QTest::newRow("during a record's CR") << QByteArray("B7\r") << 0 << QString() << QString();
    QTest::newRow("during the end record's checksum wait")
        << QByteArray(":00000001FF") << 0 << QString() << "checksum";
    QTest::newRow("during the burn start")
        << QByteArray("/0000\r") << 0 << QString() << "burn start";
    QTest::newRow("between dots") << QByteArray() << 2 << QString() << QString();
  }
  void lostDuringARun() {
    QFETCH(QByteArray, hangUpAfter);
    QFETCH(int, burnBar);
    QFETCH(QString, outcome);
    QFETCH(QString, silentAt);
    PodBehaviour behaviour;
    behaviour.burn.dotIntervalMs = 20;
    if (silentAt == "handshake") behaviour.handshake.mode = Handshake::Never;
    if (silentAt == "version") behaviour.version.answer.clear();
    if (silentAt == "checksum") behaviour.endRecord.answer = ChecksumAnswer::Missing;
    if (silentAt == "burn start") {
      behaviour.burn.start.clear();
      behaviour.burn.stallAfterDots = 0;
    }
    pod = std::make_unique<PodSimulator>(*pty, behaviour);
    window->click("ConnectButton");
    closer->fileToChoose = WriteFile(folder, "fw.hex", kFile);
    window->click("FileButton");
    auto* bar = window->get<QProgressBar>("BurnBar");
    quint32 lostAt = 0;
    const auto hangUpOnce = [&, this, bar] {
      if (burnBar ? bar->value() < burnBar : !pod->Received().endsWith(hangUpAfter)) return;
      pod->disconnect(this);
      bar->disconnect(this);
      // Not from inside the simulator's own read.
      QTimer::singleShot(0, this, [this, &lostAt] {
        HangUp();
        lostAt = TickCounter::Now();
        clockShifter.start();
      });
    };
    connect(pod.get(), &PodSimulator::BytesReceived, this, hangUpOnce);
    connect(bar, &QProgressBar::valueChanged, this, hangUpOnce);
    QStringList stateUnderTheBoxes;
    quint32 endedAfterLoss = 0;
    closer->whileOpen = [&](const QString&) {
      if (stateUnderTheBoxes.isEmpty()) endedAfterLoss = TickCounter::ElapsedSince(lostAt);
      stateUnderTheBoxes << window->connectionPanel() + '|' +
                                QString::number(window->get<QWidget>("ComGroup")->isVisible());
    };

    window->click("DoProgramBtn");

    QStringList expected;
    if (!outcome.isEmpty()) expected << outcome + "|exclamation";
    expected << LostBox();
    QTRY_COMPARE(closer->boxes.size(), expected.size());
    QCOMPARE(closer->boxes.mid(0, expected.size() - 1) << WithoutReason(closer->boxes.last()),
             expected);
    // The outcome comes while the run still holds the window; the lost line once it is restored.
    QStringList states;
    if (!outcome.isEmpty()) states << "Connected on COM5|0";
    states << "Not Connected|1";
    QCOMPARE(stateUnderTheBoxes, states);
    // The run ends at the loss, not after its remaining limits (the clock runs 40 times faster
    // from the loss on, so this bound leaves the real time some slack).
    QVERIFY2(endedAfterLoss <= 30000, qPrintable(QString::number(endedAfterLoss)));
    // Nothing went out after the loss: the record's data byte never followed a dead silence.
    if (outcome.isEmpty()) QVERIFY(pod->Received().endsWith(hangUpAfter));
    CheckDisconnectedState();
    QVERIFY(window->get<QPushButton>("DoProgramBtn")->isEnabled());
    QVERIFY(window->get<QPushButton>("FileButton")->isEnabled());
    QVERIFY(!window->get<QPushButton>("StopProgramBtn")->isEnabled());
    QVERIFY(window->get<QWidget>("TransmissionGroup")->isVisible());
    QVERIFY(window->form().Com().RawSink == nullptr);
    clockShifter.stop();
    CheckReconnects();
  }
};

QTEST_MAIN(LostLineTest)
#include "tst_LostLine.moc"
