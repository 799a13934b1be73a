#include "DeviceExclusion.h"
#include "DialogCloser.h"
#include "FirmwareUploader.h"
#include "PodSimulator.h"
#include "PseudoTerminal.h"
#include "SerialLink.h"
#include "StopSignal.h"
#include "TemporaryFile.h"
#include "TickCounter.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <csignal>

namespace {

const QByteArray kEsc = "\x1b";
const QByteArray kFile = ":020100001234B7\r\n:00000001FF\r\n";
const QByteArray kRecord =
    ":0201000012"
    "34"
    "B7\r";
const QByteArray kEnd = ":00000001FF";
const QByteArray kBurn = "/0000\r";

// Where in the run the request lands; the Pod is made to stay silent there, so that the request
// does not race its answer.
struct Phase {
  QByteArray trigger;  // the request comes as soon as the Pod has received this
  QByteArray wire;     // all the Pod receives when the request is acted on (or not)
  QString box;         // the outcome box of a press of Abort Programming
  bool fastClock = false;
};

// Notes when an object gets an event of one type.
class EventWatch : public QObject {
 public:
  EventWatch(QObject* watched, QEvent::Type type, std::function<void()> seen)
      : m_type(type), m_seen(std::move(seen)) {
    watched->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == m_type) m_seen();
    return false;
  }

 private:
  QEvent::Type m_type;
  std::function<void()> m_seen;
};

}  // namespace

// A press of Abort Programming, Ctrl-C, SIGTERM and SIGHUP in every phase of a run: up to the
// end record the run stops at once with ESC; from there on the Pod is past stopping and the run
// goes on to its end. A signal also closes the window without a box and frees the port.
class StopRequestsTest : public QObject {
  Q_OBJECT

  QTemporaryDir folder;
  std::unique_ptr<PseudoTerminal> pty;
  std::unique_ptr<PodSimulator> pod;
  std::unique_ptr<WindowFixture> window;
  std::unique_ptr<DialogCloser> closer;
  QTimer clockShifter;

 private slots:
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
  void init() {
    pty = std::make_unique<PseudoTerminal>(5, folder.path());
    QVERIFY(pty->IsValid());
    qputenv("KESTREL_COM_DIR", folder.path().toLocal8Bit());
    window = std::make_unique<WindowFixture>();
    closer = std::make_unique<DialogCloser>();
    clockShifter.setInterval(5);
    connect(&clockShifter, &QTimer::timeout, [] { TickCounter::Shift(200); });
  }
  void cleanup() {
    clockShifter.stop();
    clockShifter.disconnect();
    closer.reset();
    window.reset();
    pod.reset();
    pty.reset();
  }

  void stopInEveryPhase_data() {
    QTest::addColumn<QString>("phase");
    QTest::addColumn<int>("request");  // 0: Abort Programming, otherwise the signal
    const QStringList phases{"handshake", "version query", "record", "checksum wait", "burn"};
    for (const QString& phase : phases) {
      for (const auto& [name, request] :
           {std::pair{"Abort Programming", 0}, std::pair{"Ctrl-C", int(SIGINT)},
            std::pair{"SIGTERM", int(SIGTERM)}, std::pair{"SIGHUP", int(SIGHUP)}})
        QTest::newRow(qPrintable(phase + ": " + name)) << phase << request;
    }
  }
  void stopInEveryPhase() {
    QFETCH(QString, phase);
    QFETCH(int, request);
    PodBehaviour behaviour;
    behaviour.burn.dots = 5;
    behaviour.burn.dotIntervalMs = 100;
    const QString aborted = "Abort|Programming aborted.|information";
    Phase p;
    if (phase == "handshake") {
      behaviour.handshake.mode = Handshake::Never;
      p = {"|", "|" + kEsc + kEsc, aborted};
    } else if (phase == "version query") {
      behaviour.version.answer.clear();
      p = {"V", "|V" + kEsc + kEsc, aborted};
    } else if (phase == "record") {
      // The header's silence check: the run listens 200 ms for an error report.
      p = {":02010000", "|V:02010000" + kEsc + kEsc, aborted};
    } else if (phase == "checksum wait") {
      behaviour.endRecord.answer = ChecksumAnswer::Missing;
      p = {kEnd, "|V" + kRecord + kEnd + kEsc,
           "Error|Error - Did not receive final checksum.|exclamation", true};
    } else {
      p = {kBurn, "|V" + kRecord + kEnd + kBurn,
           QString("Burn Successful|File \"%1\" burned successfully!|information")
               .arg(folder.filePath("fw.hex"))};
    }
    pod = std::make_unique<PodSimulator>(*pty, behaviour);
    StopSignal stop;
    connect(&stop, &StopSignal::Requested, &window->form(), &MainForm::EndBySignal);
    window->click("ConnectButton");
    closer->fileToChoose = WriteFile(folder, "fw.hex", kFile);
    window->click("FileButton");

    QElapsedTimer sincePress;
    QString panelAfterPress;
    connect(pod.get(), &PodSimulator::BytesReceived, this, [&, this] {
      if (sincePress.isValid() || !pod->Received().endsWith(p.trigger)) return;
      sincePress.start();
      if (p.fastClock) clockShifter.start();
      if (request == 0) {
        window->click("StopProgramBtn");
        // Toggling the details keeps the note.
        window->click("BtnDetails");
        panelAfterPress = window->guidancePanel();
      } else {
        ::raise(request);
      }
    });
    qint64 endedAfter = -1;
    closer->whileOpen = [&](const QString&) {
      if (endedAfter < 0) endedAfter = sincePress.elapsed();
    };
    EventWatch hidden(&window->form(), QEvent::Hide, [&] {
      if (endedAfter < 0) endedAfter = sincePress.elapsed();
    });

    window->click("DoProgramBtn");

    QVERIFY(sincePress.isValid());
    QTRY_COMPARE(pod->Received(), p.wire);
    QVERIFY(!window->form().Uploader().AbortRequested);
    if (request == 0) {
      QCOMPARE(panelAfterPress, FirmwareUploader::AbortNote());
      QCOMPARE(closer->boxes, QStringList{p.box});
      QVERIFY(window->form().isVisible());
      // The note gives way to the run's end.
      QVERIFY(window->guidancePanel() != FirmwareUploader::AbortNote());
    } else {
      // No box waits for an answer: the window closes and lets the port go.
      QTRY_VERIFY(!window->form().isVisible());
      QCOMPARE(closer->boxes, QStringList());
      QVERIFY(!window->form().Com().IsOpen());
      QCOMPARE(DeviceExclusion::LockHolder(DeviceExclusion::Resolved(pty->LinkPath())), QString());
    }
    qInfo("%s: the run ended %lld ms after the request", QTest::currentDataTag(), endedAfter);
    // Up to the end record the run stops at once (well within the 10 s that the handshake
    // alone would wait, with room for a loaded machine); after it, it runs to its end.
    if (!p.fastClock && p.trigger != kBurn)
      QVERIFY2(endedAfter < 8000, qPrintable(QString::number(endedAfter)));
  }

  // A signal while a box waits for its answer closes the box and the window.
  void signalClosesAnOpenBox() {
    StopSignal stop;
    connect(&stop, &StopSignal::Requested, &window->form(), &MainForm::EndBySignal);
    closer.reset();
    bool boxSeen = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
      if (boxSeen || !qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) return;
      boxSeen = true;
      ::raise(SIGTERM);
    });
    watch.start(5);
    // Port 0 names no device: Connect answers with a box.
    window->get<QLineEdit>("PortEdit")->setText("0");
    window->click("ConnectButton");
    QVERIFY(boxSeen);
    QTRY_VERIFY(!window->form().isVisible());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
  }
};

QTEST_MAIN(StopRequestsTest)
#include "tst_StopRequests.moc"
