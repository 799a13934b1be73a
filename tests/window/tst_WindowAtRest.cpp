/*
 * Checks the main window before a port is opened or a run started: its first state, its keys, its
 * size rules and the box for a reported error. Each test builds its own WindowFixture, so no click
 * or resize carries over, and reaches the widgets by name through it. Wheel feeds the height test,
 * where each step starts from the height the one before it left.
 */
#include "DialogCloser.h"
#include "SerialLink.h"
#include "WindowFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

// Qt Test runs the private slots as tests, with the "_data" slot supplying rows to its namesake;
// Wheel stands outside them because it is a helper.
class WindowAtRestTest : public QObject {
  Q_OBJECT

  void Wheel(WindowFixture& window, int notches) {
    // Over the window's own background, between the Abort button and the progress bars.
    const QPoint at(248, 150);
    // A child at this point could take the wheel event instead of the form. A failure here returns
    // from Wheel only, so the calling test is marked failed but runs on.
    QCOMPARE(window.form().childAt(at), nullptr);
    QWheelEvent event(at, window.form().mapToGlobal(at), {}, {0, 120 * notches}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Sent to the native window's handle, the event takes Qt's own route to the widget under the
    // point, and it is handled before sendEvent returns.
    QApplication::sendEvent(window.form().windowHandle(), &event);
  }

 private slots:
  // Enter presses the focused button as Space does.
  void enterPressesTheFocusedButton_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
  }
  void enterPressesTheFocusedButton() {
    QFETCH(int, key);
    WindowFixture window;
    auto* details = window.get<QPushButton>("BtnDetails");
    details->setFocus();
    QTest::keyClick(details, Qt::Key(key));
    // Polls with the event loop running, so a click that takes effect after keyClick returns still
    // counts.
    QTRY_COMPARE(details->text(), QString("Hide Details <<"));
    QVERIFY(window.get<QWidget>("DetailsPanel")->isVisible());
    QTest::keyClick(details, Qt::Key(key));
    QTRY_COMPARE(details->text(), QString("Show Details >>"));
  }

  void startsAtRest() {
    WindowFixture window;
    MainForm& form = window.form();
    QCOMPARE(form.windowTitle(),
             QString("Kestrel: REMOTE QUARRA Firmware Upload Progam for Windows"));
    QCOMPARE(window.get<QPushButton>("BtnDetails")->text(), QString("Show Details >>"));
    QVERIFY(!window.get<QWidget>("DetailsPanel")->isVisible());
    QCOMPARE(form.height(), 193);
    QCOMPARE(form.CompactHeight(), 193 + form.frameGeometry().height() - form.height());
    // Both heights include the window frame: with a frame of 30 pixels, CompactHeight is 223 and
    // SavedHeight, the height that opening the details restores, is 463.
    QCOMPARE(form.SavedHeight(), 433 + form.frameGeometry().height() - form.height());
    QCOMPARE(QApplication::focusWidget(), window.get<QWidget>("ConnectButton"));
    QVERIFY(window.get<QPushButton>("ConnectButton")->font().bold());
    QVERIFY(!window.get<QPushButton>("FileButton")->font().bold());
    QCOMPARE(window.get<QComboBox>("BaudCombo")->currentText(), QString("9600"));
    QCOMPARE(window.get<QLabel>("BaudStatic")->text(), QString("9600"));
    QCOMPARE(window.get<QLineEdit>("PortEdit")->text(), QString("5"));
    QCOMPARE(window.get<QLabel>("PathPanel")->text(), QString("No File Selected"));
    QVERIFY(!window.get<QPushButton>("DoProgramBtn")->isEnabled());
    QVERIFY(!window.get<QPushButton>("StopProgramBtn")->isEnabled());
    QCOMPARE(window.get<QProgressBar>("UploadBar")->value(), 0);
    QCOMPARE(window.get<QProgressBar>("BurnBar")->value(), 0);
    // The window gives the burn bar its range: the run fills it to this at "DONE".
    QCOMPARE(window.get<QProgressBar>("BurnBar")->maximum(), 122);
    QCOMPARE(window.connectionPanel(), QString("Not Connected"));
    QCOMPARE(window.guidancePanel(),
             QString("Next: Select the baud rate and COM number, then connect"));
    QCOMPARE(form.Guidance(), GuidanceStep::ChooseBaudAndPort);
    // A fresh log is one empty entry, not an empty list.
    QCOMPARE(window.sentLog(), QList<QByteArray>{""});
    QCOMPARE(window.receivedLog(), QList<QByteArray>{""});
    QVERIFY(!form.Com().IsOpen());
  }

  void detailsToggleKeepsTheHeight() {
    WindowFixture window;
    MainForm& form = window.form();
    Wheel(window, -3);  // the height is fixed while the details are hidden
    QCOMPARE(form.height(), 193);
    window.click("BtnDetails");
    QCOMPARE(window.get<QPushButton>("BtnDetails")->text(), QString("Hide Details <<"));
    QVERIFY(window.get<QWidget>("DetailsPanel")->isVisible());
    QCOMPARE(form.height(), 433);
    QCOMPARE(form.SavedHeight(), 0);
    QCOMPARE(window.get<QWidget>("DetailsPanel")->y(), 173);

    Wheel(window, -2);  // wheel down: taller
    // Each notch is worth 10 pixels: 433 + 2 x 10 = 453.
    QCOMPARE(form.height(), 453);
    Wheel(window, 1);
    QCOMPARE(form.height(), 443);
    Wheel(window, 40);  // never below the compact height
    // Forty notches would leave 443 - 400 = 43, so the limit holds it at 193.
    QCOMPARE(form.height(), 193);
    Wheel(window, -5);
    // Counted from the limited height, 193 + 50, with nothing left over from the notches that went
    // too far.
    QCOMPARE(form.height(), 243);

    window.click("BtnDetails");
    QCOMPARE(form.height(), 193);
    QCOMPARE(form.SavedHeight(), 243 + form.frameGeometry().height() - form.height());
    window.click("BtnDetails");
    QCOMPARE(form.height(), 243);
  }

  void cannotBecomeNarrowerThanAtActivation() {
    WindowFixture window;
    window.form().resize(300, window.form().height());
    QCOMPARE(window.form().width(), 564);
    window.form().resize(700, window.form().height());
    QCOMPARE(window.form().width(), 700);
    // The button moves with the right edge: 700 - 564 = 136 pixels.
    QCOMPARE(window.get<QWidget>("BtnDetails")->x(), 448 + 136);
  }

  void generalErrorReportShowsWhatAHandlerThrew() {
    WindowFixture window;
    DialogCloser closer;
    window.form().Com().OnError(QStringLiteral("  broken\r\n"));
    // The blanks and the CR LF around the text are gone, and a single entry means that one box
    // came up.
    QCOMPARE(closer.boxes, QStringList{"Kestrel|broken|error"});
  }
};

QTEST_MAIN(WindowAtRestTest)
#include "tst_WindowAtRest.moc"
