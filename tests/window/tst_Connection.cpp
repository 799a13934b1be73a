/*
 * Drives the real window against pseudo-terminals that stand in for serial ports, and checks its
 * texts, its guidance step, its message boxes and the state of the line itself. Two terminals are
 * made afresh for each test as COM5 and COM10, and environment variables point the program at
 * temporary folders instead of the system's. A test then builds a window, adds a pod simulator or
 * a box closer where it needs one, and works the controls by name. The folders are shared by all
 * the tests, so a test that adds an adapter link must take it away again.
 */
#include "DialogCloser.h"
#include "PodSimulator.h"
#include "PseudoTerminal.h"
#include "SerialLink.h"
#include "WindowFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

class ConnectionTest : public QObject {
  Q_OBJECT

  QTemporaryDir comDir;
  QTemporaryDir byId;  // stands in for /dev/serial/by-id: no adapter plugged in
  // The terminals are replaced around each test, while the two folders above live as long as the
  // test object.
  std::unique_ptr<PseudoTerminal> com5;
  std::unique_ptr<PseudoTerminal> com10;

  // Empties the box, then sends one key event per character, so that the window reacts as it does
  // to a user's typing. An empty text leaves the box empty.
  static void Type(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    edit->del();
    QTest::keyClicks(edit, text);
  }

 private slots:
  // Runs before each test and each data row. COM5 is the port that a new window's box names; COM10
  // is there for the hexadecimal texts and as the other port that must stay free.
  void init() {
    com5 = std::make_unique<PseudoTerminal>(5, comDir.path());
    com10 = std::make_unique<PseudoTerminal>(10, comDir.path());
    QVERIFY(com5->IsValid() && com10->IsValid());
    // Set again each time because comFolderWithoutTheEnvironment removes it, and the test after
    // that one relies on it.
    qputenv("KESTREL_COM_DIR", comDir.path().toLocal8Bit());
    qputenv("KESTREL_TEST_BY_ID_DIR", byId.path().toLocal8Bit());
  }
  // A test's own window and simulator are locals, gone by now, so nothing still uses the terminals
  // when they are destroyed.
  void cleanup() {
    com5.reset();
    com10.reset();
  }

  // The COM Port box keeps its text and its tooltip's own words, and the tooltip (and so the
  // box's accessible description) lists the adapters plugged in when it is shown.
  void portBoxTellsTheAdaptersHere() {
    WindowFixture window;
    auto* box = window.get<QLineEdit>("PortEdit");
    const QString own =
        "Type the number of the COM port you wish to use.  This should be the same port you have "
        "the Pod connected to, and must be an RS485 port";
    // Sends the tooltip event straight to the box and returns the text then on show. The event is
    // also what brings the adapter list up to date, so it has to come before the tooltip is read
    // from the box.
    const auto shown = [box] {
      QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), box->mapToGlobal(QPoint(2, 2)));
      QApplication::sendEvent(box, &help);
      return QToolTip::text();
    };
    QCOMPARE(shown(), own + "\n\nNo USB serial adapter is plugged in.");

    // This terminal's own link goes into a subfolder, so it is not found as COM1. The window
    // learns of it through the by-id link alone and numbers it COM3.
    PseudoTerminal adapter(1, comDir.path() + "/ptys");
    QVERIFY(QFile::link(adapter.SlavePath(), byId.filePath("usb-Kestrel_Bench_A1-if00")));
    const QString listed = own + "\n\nAdapters here: COM3 usb-Kestrel_Bench_A1-if00.";
    QCOMPARE(shown(), listed);
    QCOMPARE(box->toolTip(), listed);
    QCOMPARE(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Description), listed);
    QCOMPARE(box->text(), QString("5"));
    QToolTip::hideText();
    // Both folders outlive this test. A by-id link left behind would change the messages that
    // later tests expect with no adapter plugged in; COM3 is the link for the adapter in the port
    // folder.
    QFile::remove(byId.filePath("usb-Kestrel_Bench_A1-if00"));
    QFile::remove(comDir.filePath("COM3"));
  }

  // A fresh lock file holding only a live program's number keeps the port for it: the box
  // names the holder, and the lock is left as it was.
  void liveLockFileRefusesConnect() {
    // The lock needs the number of a process that is running while the window tries to connect.
    // Its program name, sleep, also appears in the expected box.
    QProcess holder;
    holder.start("sleep", {"60"});
    QVERIFY(holder.waitForStarted());
    const qint64 pid = holder.processId();
    const QString device = com5->SlavePath();
    // The name is the device path without /dev/ and with underscores for slashes: /dev/pts/3 gives
    // /var/lock/LCK..pts_3. The test needs to be able to write in /var/lock.
    const QString lockPath =
        "/var/lock/LCK.." + device.mid(QStringLiteral("/dev/").size()).replace('/', '_');
    // The number is padded with blanks to ten columns and ended by a newline, the usual text form
    // of such lock files: 1234 becomes six blanks, the digits and the newline.
    const QByteArray content = QByteArray::number(pid).rightJustified(10) + '\n';
    QFile lock(lockPath);
    QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
    lock.write(content);
    lock.close();
    WindowFixture window;
    DialogCloser closer;
    window.click("ConnectButton");
    // The lock is read back, then removed, and the holder stopped, before any check on the
    // outcome: a failed check returns at once and would leave the lock file on the system. A lock
    // that the window had deleted reads as empty and fails the last comparison.
    const QByteArray left = [&] {
      QFile file(lockPath);
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QFile::remove(lockPath);
    holder.kill();
    holder.waitForFinished();
    QVERIFY(!window.form().Com().IsOpen());
    QCOMPARE(closer.boxes, QStringList{QString("Can't Connect|Failed to connect: COM5 (%1): in use "
                                               "by sleep (process %2)|exclamation")
                                           .arg(device)
                                           .arg(pid)});
    QCOMPARE(left, content);
  }

  void connectByPortText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("opened");  // the pty's COM number, 0 when nothing opens
    QTest::addColumn<QString>("box");
    const QString missing =
        "Can't Connect|Failed to connect: %1 No USB serial adapter is plugged in.|exclamation";
    const QString range =
        "Can't Connect|Failed to connect: the port number must be from 0 to 255.|exclamation";
    // Blanks before the number are accepted, as are the hexadecimal forms $A and 0x0A, both 10.
    QTest::newRow("5") << "5" << 5 << "";
    QTest::newRow("leading blank") << " 5" << 5 << "";
    QTest::newRow("$A") << "$A" << 10 << "";
    QTest::newRow("0x0A") << "0x0A" << 10 << "";
    // A text that is no number, which a blank after the digits is enough to cause, opens nothing
    // and shows no box either.
    QTest::newRow("trailing blank") << "5 " << 0 << "";
    QTest::newRow("empty") << "" << 0 << "";
    QTest::newRow("COM5") << "COM5" << 0 << "";
    // COM numbers count from 1 and ttyS devices from 0, hence 199 for 200.
    QTest::newRow("missing device")
        << "200" << 0 << missing.arg("COM200 names /dev/ttyS199, which does not exist.");
    QTest::newRow("COM0") << "0" << 0 << missing.arg("COM0 names no device.");
    // Cut down to eight bits, 261 and -251 would both become 5, a port that exists here, and 256
    // would become 0. The range message shows that the whole number is checked first.
    QTest::newRow("261 is not COM5") << "261" << 0 << range;
    QTest::newRow("-251 is not COM5") << "-251" << 0 << range;
    QTest::newRow("256 is not COM0") << "256" << 0 << range;
  }
  void connectByPortText() {
    QFETCH(QString, text);
    QFETCH(int, opened);
    QFETCH(QString, box);
    WindowFixture window;
    DialogCloser closer;
    Type(window.get<QLineEdit>("PortEdit"), text);
    // Read after the typing, which can itself move the guidance on. A failed connect must leave
    // this step as it is.
    const GuidanceStep::Step stepBefore = window.form().Guidance();
    window.click("ConnectButton");
    QCOMPARE(closer.boxes, box.isEmpty() ? QStringList() : QStringList{box});
    QCOMPARE(window.form().Com().IsOpen(), opened != 0);
    auto* connect = window.get<QPushButton>("ConnectButton");
    if (!opened) {
      QCOMPARE(connect->text(), QString("Connect"));
      QVERIFY(connect->font().bold());
      QCOMPARE(window.connectionPanel(), QString("Not Connected"));
      QCOMPARE(window.form().Guidance(), stepBefore);
      return;
    }
    // The panel repeats the text as typed, not the number it stands for: $A reads "Connected on
    // COM$A".
    QCOMPARE(window.connectionPanel(), "Connected on COM" + text);
    QCOMPARE(connect->text(), QString("Disconnect"));
    QVERIFY(!connect->font().bold());
    // Bold type marks the button to use next. It passes from Connect to the file button, which
    // also takes the focus.
    QVERIFY(window.get<QPushButton>("FileButton")->font().bold());
    QCOMPARE(QApplication::focusWidget(), window.get<QWidget>("FileButton"));
    QCOMPARE(window.form().Guidance(), GuidanceStep::ChooseFileDetailsHidden);
    // The link is on the named device: the other one stays free.
    PseudoTerminal& other = opened == 5 ? *com10 : *com5;
    SerialLink probe;
    QVERIFY(probe.Open(opened == 5 ? 10 : 5));
    Q_UNUSED(other);

    window.click("ConnectButton");
    QVERIFY(!window.form().Com().IsOpen());
    QCOMPARE(connect->text(), QString("Connect"));
    QVERIFY(!connect->font().bold());
    QCOMPARE(window.connectionPanel(), QString("Not Connected"));
    // Disconnecting leads to the Connect step even though the baud box was not touched in this
    // test.
    QCOMPARE(window.form().Guidance(), GuidanceStep::Connect);
  }

  // At the window's default (and smallest) width a connected step's text is cut: the panel's
  // tooltip holds it whole, and pointing at the panel shows it. A text that fits, or a window
  // wide enough, gives no tooltip.
  void guidanceCutShowsItsWholeTextAsTooltip() {
    WindowFixture window;
    auto* panel = window.get<QLabel>("GuidancePanel");
    QCOMPARE(window.form().width(), 564);
    QCOMPARE(panel->toolTip(), QString());  // step 0 fits
    window.click("ConnectButton");
    const QString step4 =
        "Next: Select the .HEX file (Optionally, show details and transmit messages to confirm "
        "the connection)";
    QCOMPARE(window.guidancePanel(), step4);
    // Makes sure that the text really is cut with the fonts in use; otherwise the tooltip checks
    // would say nothing about a cut text.
    QVERIFY(panel->fontMetrics().horizontalAdvance(step4) > panel->width());
    QCOMPARE(panel->toolTip(), step4);
    const QPoint at = panel->rect().center();
    QHelpEvent help(QEvent::ToolTip, at, panel->mapToGlobal(at));
    QApplication::sendEvent(panel, &help);
    QVERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), step4);
    QToolTip::hideText();

    window.form().resize(1400, window.form().height());
    // The layout gives the panel its new width some time after the resize, so the test waits for
    // that before it looks at the tooltip.
    QTRY_VERIFY(panel->width() > panel->fontMetrics().horizontalAdvance(step4));
    QCOMPARE(panel->toolTip(), QString());
    window.form().resize(564, window.form().height());
    QTRY_COMPARE(panel->toolTip(), step4);

    window.click("ConnectButton");
    QCOMPARE(window.guidancePanel(), QString("Next: Connect"));
    QCOMPARE(panel->toolTip(), QString());
  }

  void baudRateFollowsTheBox() {
    WindowFixture window;
    auto* combo = window.get<QComboBox>("BaudCombo");
    // While disconnected, a choice changes the label and the guidance; the rate reaches the line
    // when the port opens.
    combo->setCurrentIndex(combo->findText("19200"));
    QCOMPARE(window.get<QLabel>("BaudStatic")->text(), QString("19200"));
    QCOMPARE(window.form().Guidance(), GuidanceStep::ChoosePort);
    window.click("ConnectButton");
    QCOMPARE(com5->SlaveBaud(), 19200);

    QList<int> applied;
    // With all the text selected, the first key replaces 19200, so the line goes to 5, then 57,
    // 576, 5760 and 57600.
    combo->lineEdit()->selectAll();
    for (const char key : QByteArray("57600")) {
      QTest::keyClick(combo->lineEdit(), key);
      applied << com5->SlaveBaud();
    }
    QCOMPARE(applied, (QList<int>{5, 57, 576, 5760, 57600}));
    QCOMPARE(window.get<QLabel>("BaudStatic")->text(), QString("57600"));
  }

  void invalidBaudWhileConnectedChangesNothing() {
    WindowFixture window;
    DialogCloser closer;
    window.click("ConnectButton");
    auto* combo = window.get<QComboBox>("BaudCombo");
    combo->lineEdit()->selectAll();
    // Deleting the selected text leaves the box empty, and that is no integer. It costs one error
    // box, while the label, the line and the guidance stay as they were.
    QTest::keyClick(combo->lineEdit(), Qt::Key_Delete);
    QCOMPARE(closer.boxes.size(), 1);
    QVERIFY(closer.boxes[0].startsWith("Kestrel|"));
    QVERIFY(closer.boxes[0].endsWith("|error"));
    QCOMPARE(window.get<QLabel>("BaudStatic")->text(), QString("9600"));
    QCOMPARE(com5->SlaveBaud(), 9600);
    QCOMPARE(window.form().Guidance(), GuidanceStep::ChooseFileDetailsHidden);
  }

  void invalidBaudWhileDisconnectedFailsAfterOpening() {
    WindowFixture window;
    DialogCloser closer;
    auto* combo = window.get<QComboBox>("BaudCombo");
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), "fast");
    QCOMPARE(window.get<QLabel>("BaudStatic")->text(), QString("fast"));
    QVERIFY(closer.boxes.isEmpty());
    // The port is opened first and the text converted after that. The error therefore leaves the
    // window connected, with the line at 9600 and the guidance at the file step.
    window.click("ConnectButton");
    QCOMPARE(closer.boxes.size(), 1);
    QVERIFY(closer.boxes[0].startsWith("Kestrel|"));
    QVERIFY(window.form().Com().IsOpen());
    QCOMPARE(com5->SlaveBaud(), 9600);
    QCOMPARE(window.connectionPanel(), QString("Connected on COM5"));
    QCOMPARE(window.form().Guidance(), GuidanceStep::ChooseFileDetailsHidden);
  }

  // Steps 0 to 3 are two flags that the baud box and the port box set and never clear.
  void guidanceFlags_data() {
    using namespace GuidanceStep;
    QTest::addColumn<QStringList>("actions");
    // One step for each action, read right after it.
    QTest::addColumn<QList<Step>>("steps");
    QTest::newRow("baud, then port")
        << QStringList{"baud", "port:6"} << QList<Step>{ChoosePort, Connect};
    QTest::newRow("port, then baud")
        << QStringList{"port:6", "baud"} << QList<Step>{ChooseBaud, Connect};
    QTest::newRow("port cleared stays")
        << QStringList{"port:6", "port:"} << QList<Step>{ChooseBaud, ChooseBaud};
    // Typing first clears the 5 that the box starts with, so this row also shows that emptying the
    // box does not count as choosing a port.
    QTest::newRow("letters change nothing")
        << QStringList{"port:COM"} << QList<Step>{ChooseBaudAndPort};
    QTest::newRow("connect from 0")
        << QStringList{"connect"} << QList<Step>{ChooseFileDetailsHidden};
    // The details button changes the step only once connected, where the file step has one form
    // with details shown and one without.
    QTest::newRow("connect with details")
        << QStringList{"details", "connect", "details"}
        << QList<Step>{ChooseBaudAndPort, ChooseFileDetailsShown, ChooseFileDetailsHidden};
    // Neither box was touched, yet after the disconnect the step is Connect, not the first one.
    QTest::newRow("disconnect") << QStringList{"connect", "connect"}
                                << QList<Step>{ChooseFileDetailsHidden, Connect};
    QTest::newRow("at 3 no change") << QStringList{"baud", "port:6", "baud", "port:7"}
                                    << QList<Step>{ChoosePort, Connect, Connect, Connect};
  }
  void guidanceFlags() {
    QFETCH(QStringList, actions);
    QFETCH(QList<GuidanceStep::Step>, steps);
    WindowFixture window;
    QList<GuidanceStep::Step> seen;
    for (const QString& action : actions) {
      if (action == "baud") {
        auto* combo = window.get<QComboBox>("BaudCombo");
        // Moves to the next rate, and from the last to the first, so that the selection really
        // changes; choosing the current item again would signal nothing.
        combo->setCurrentIndex((combo->currentIndex() + 1) % combo->count());
      } else if (action.startsWith("port:")) {
        Type(window.get<QLineEdit>("PortEdit"), action.mid(5));
      } else if (action == "connect") {
        window.click("ConnectButton");
      } else if (action == "details") {
        window.click("BtnDetails");
      }
      seen << window.form().Guidance();
    }
    QCOMPARE(seen, steps);
  }

  // Started from the desktop menu, the window has no KESTREL_COM_DIR: the link in the user's
  // configuration folder names the port, and an adapter plugged in gets a number at start.
  void comFolderWithoutTheEnvironment() {
    QTemporaryDir config;
    qunsetenv("KESTREL_COM_DIR");
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    PseudoTerminal simulated(5, config.filePath("kestrel/com"));
    // The terminals and the by-id link must be in place before the window is made, because
    // adapters get their numbers when it starts.
    PseudoTerminal adapter(1, config.filePath("ptys"));
    QVERIFY(QFile::link(adapter.SlavePath(), byId.filePath("usb-Kestrel_Bench_A1-if00")));
    PodSimulator pod(simulated);
    WindowFixture window;
    // The window has made the link COM3 itself, in the configuration folder, and it leads to the
    // adapter's device.
    QCOMPARE(QFileInfo(config.filePath("kestrel/com/COM3")).canonicalFilePath(),
             adapter.SlavePath());
    window.click("ConnectButton");
    QVERIFY(window.form().Com().IsOpen());
    QCOMPARE(window.form().Com().Device(), simulated.SlavePath());
    window.click("BtnDetails");
    window.click("GreetButton");
    QTRY_COMPARE(window.receivedLog(), (QList<QByteArray>{"", "KESTREL POD SIMULATOR"}));
    QCOMPARE(pod.Received(), QByteArray("H\r"));

    // A number without a link or device says so, and names the adapter that is here.
    window.click("ConnectButton");
    DialogCloser closer;
    Type(window.get<QLineEdit>("PortEdit"), "200");
    window.click("ConnectButton");
    // Unlike the tooltip, this message also gives the device that the adapter is on.
    QCOMPARE(
        closer.boxes,
        QStringList{"Can't Connect|Failed to connect: COM200 names /dev/ttyS199, which does not "
                    "exist. Adapters here: COM3 usb-Kestrel_Bench_A1-if00 on " +
                    adapter.SlavePath() + ".|exclamation"});
    QFile::remove(byId.filePath("usb-Kestrel_Bench_A1-if00"));
    qunsetenv("XDG_CONFIG_HOME");
  }

  void consoleExchangeWithThePod() {
    PodSimulator pod(*com5);
    WindowFixture window;
    window.click("ConnectButton");
    window.click("BtnDetails");
    window.click("GreetButton");
    // Both logs start with an empty line, so the first exchange is the second entry.
    QTRY_COMPARE(window.receivedLog(), (QList<QByteArray>{"", "KESTREL POD SIMULATOR"}));
    window.click("FirmButton");
    QTRY_COMPARE(window.receivedLog().last(), QByteArray("FIRMWARE REVISION 2F"));
    QCOMPARE(window.sentLog(), (QList<QByteArray>{"", "H", "V"}));

    // Two commands before any reply: the first placeholder stays for good.
    window.click("GreetButton");
    window.click("FirmButton");
    // Each command adds a placeholder to the received log. The first reply fills the latest one,
    // at index 4, so the one at index 3 remains; the second reply has none to fill and adds a
    // line, matched by a placeholder in the sent log.
    QTRY_COMPARE(window.receivedLog().size(), 6);
    QTRY_COMPARE(window.receivedLog().mid(3),
                 (QList<QByteArray>{"...", "KESTREL POD SIMULATOR", "FIRMWARE REVISION 2F"}));
    QCOMPARE(window.sentLog().mid(3), (QList<QByteArray>{"H", "V", "..."}));

    // Enter in the empty edit box sends a lone CR; "Send Text" with it empty sends nothing.
    auto* edit = window.get<QLineEdit>("SendEdit");
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    window.click("SendButton");
    QTest::keyClicks(edit, "?");
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_VERIFY(window.receivedLog().last() != "...");
    // Enter, the button and the question mark each add a line to the sent log, though the button
    // puts nothing on the wire: the pod's bytes at the end hold a single lone CR before the
    // question mark.
    QCOMPARE(window.sentLog().mid(6, 3), (QList<QByteArray>{"", "", "?"}));
    // The third entry is left out because the wording of the reply to the question mark is not
    // under test; the wait above only needs it to have arrived.
    QCOMPARE(window.receivedLog().mid(6, 3).first(2), (QList<QByteArray>{"...", "..."}));
    // Placeholders on both sides keep the logs equally long, so that a line in one stands beside
    // its counterpart in the other.
    QCOMPARE(window.sentLog().size(), window.receivedLog().size());
    QTRY_COMPARE(pod.Received(), QByteArray("H\rV\rH\rV\r\r?\r"));
    QCOMPARE(edit->text(), QString());
  }
};

QTEST_MAIN(ConnectionTest)
#include "tst_Connection.moc"
