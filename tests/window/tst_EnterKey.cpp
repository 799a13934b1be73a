#include "SerialLink.h"
#include "TemporaryFile.h"
#include "WindowOnLine.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWindow>

namespace {
const QByteArray kFile = ":020100001234B7\r\n:00000001FF\r\n";
}  // namespace

// Enter presses a button as Space does. A box closed by a Return sent to its own window (as
// automation and assistive tools deliver keys) starts nothing more, and one press starts at
// most one run.
class EnterKeyTest : public WindowOnLine {
  Q_OBJECT

  QStringList boxes;
  QTimer boxWatch;

  void StartPod(const PodBehaviour& behaviour) {
    pod = std::make_unique<PodSimulator>(*pty, behaviour);
  }

  void ConnectAndChooseFile() {
    window->click("ConnectButton");
    QVERIFY(window->form().Com().IsOpen());
    window->form().ChooseFile(WriteFile(folder, "fw.hex", kFile));
    QCOMPARE(QApplication::focusWidget(), window->get<QWidget>("DoProgramBtn"));
  }

  // Each box that opens is noted and closed by Return, sent to the box's own window; after
  // three boxes, Escape closes them, so that a fault cannot run forever.
  void CloseBoxesWithReturn() {
    connect(&boxWatch, &QTimer::timeout, this, [this] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box || !box->isVisible() || !box->windowHandle()) continue;
        boxes << box->windowTitle();
        const Qt::Key key = boxes.size() > 3 ? Qt::Key_Escape : Qt::Key_Return;
        QTest::keyClick(box->windowHandle(), key);
        return;
      }
    });
    boxWatch.start(5);
  }

  void StartRun(bool byKey) {
    if (byKey)
      QTest::keyClick(window->form().windowHandle(), Qt::Key_Return);
    else
      window->click("DoProgramBtn");
  }

  // The run has ended with a box, the box is closed, and a few more event-loop turns have let
  // any queued press come out.
  void Settle() {
    const auto idle = [this] {
      for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(widget) && widget->isVisible()) return false;
      return window->get<QPushButton>("DoProgramBtn")->isEnabled();
    };
    QTRY_VERIFY(!boxes.isEmpty() && idle());
    QTest::qWait(300);
    QTRY_VERIFY(idle());
  }

 private slots:
  void init() {
    OpenLine(std::nullopt);
    // These tests answer the boxes themselves, by a key to the box.
    closer.reset();
    boxes.clear();
  }
  void cleanup() {
    boxWatch.stop();
    boxWatch.disconnect();
    CloseLine();
  }

  void startedBy_data() {
    QTest::addColumn<bool>("byKey");
    QTest::newRow("a click") << false;
    QTest::newRow("Return") << true;
  }

  // The Pod answers the version query with text that is no version: the run ends with the
  // error report "Kestrel" while the port stays open.
  void afterAnErrorReport_data() { startedBy_data(); }
  void afterAnErrorReport() {
    QFETCH(bool, byKey);
    PodBehaviour behaviour;
    behaviour.version.answer = "V\r";
    StartPod(behaviour);
    ConnectAndChooseFile();
    CloseBoxesWithReturn();
    StartRun(byKey);
    Settle();
    QCOMPARE(boxes, QStringList{"Kestrel"});
    QCOMPARE(pod->Received(), QByteArray("|V"));
    QVERIFY(window->form().Com().IsOpen());
  }

  // The line dies while the run waits for the prompt: "Connection Lost", and the next Connect
  // opens the port and sends nothing.
  void afterConnectionLost_data() { startedBy_data(); }
  void afterConnectionLost() {
    QFETCH(bool, byKey);
    PodBehaviour behaviour;
    behaviour.handshake.mode = Handshake::Never;
    StartPod(behaviour);
    ConnectAndChooseFile();
    connect(pod.get(), &PodSimulator::BytesReceived, this, [this] {
      pod->disconnect(this);
      QTimer::singleShot(0, this, [this] {
        pod->Stop();
        pty->HangUp();
      });
    });
    CloseBoxesWithReturn();
    StartRun(byKey);
    Settle();
    QCOMPARE(boxes, QStringList{"Connection Lost"});
    QCOMPARE(window->connectionPanel(), QString("Not Connected"));

    RenewLine();
    StartPod({});
    window->click("ConnectButton");
    QVERIFY(window->form().Com().IsOpen());
    QTest::qWait(300);
    QCOMPARE(pod->Received(), QByteArray());
    QCOMPARE(boxes, QStringList{"Connection Lost"});
  }

  // A key held down repeats its press; the button is pressed once, when the key comes up.
  void heldKeyPressesOnce() {
    StartPod({});
    ConnectAndChooseFile();
    CloseBoxesWithReturn();
    QWindow* handle = window->form().windowHandle();
    QTest::keyPress(handle, Qt::Key_Return);
    for (int repeat = 0; repeat < 3; ++repeat) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString("\r"), true);
      QApplication::sendEvent(window->get<QWidget>("DoProgramBtn"), &press);
    }
    QTest::qWait(100);
    QCOMPARE(pod->Received(), QByteArray());
    QTest::keyRelease(handle, Qt::Key_Return);
    Settle();
    QCOMPARE(boxes, QStringList{"Burn Successful"});
    QCOMPARE(pod->Received().count('|'), 1);
  }

  // Repeats of a key that went down elsewhere (no press here first) and their release press
  // nothing; the click that follows starts one run.
  void repeatsWithoutAPressPressNothing() {
    StartPod({});
    ConnectAndChooseFile();
    CloseBoxesWithReturn();
    QWidget* button = window->get<QWidget>("DoProgramBtn");
    for (int repeat = 0; repeat < 3; ++repeat) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString("\r"), true);
      QApplication::sendEvent(button, &press);
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QString("\r"));
    QApplication::sendEvent(button, &release);
    QTest::qWait(100);
    QCOMPARE(pod->Received(), QByteArray());
    QVERIFY(boxes.isEmpty());
    window->click("DoProgramBtn");
    Settle();
    QCOMPARE(boxes, QStringList{"Burn Successful"});
    QCOMPARE(pod->Received().count('|'), 1);
  }
};

QTEST_MAIN(EnterKeyTest)
#include "tst_EnterKey.moc"
