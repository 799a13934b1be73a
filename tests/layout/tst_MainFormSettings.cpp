/*
 * Checks the main window as it stands right after construction: control properties, baud rates,
 * fonts, tab order and hover hints. A fresh LayoutForm is built before each test row and destroyed
 * after it, so a row that enables buttons or moves the focus leaves nothing behind for the next.
 * The data tables name controls by object name, and the tests look them up through the form's
 * Find. The tab and hint tests must show the form before they send events, while the others read
 * the hidden form directly.
 */
#include "fixture/LayoutForm.h"

#include <QFontInfo>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

namespace {

// The order starts at BtnDetails because tabCycle puts the focus there first. Each name must equal
// the control's objectName, since that is what the visited list is built from.
const QStringList kFullTabCycle{
    u"BtnDetails"_qs,    u"ReceivedMemo"_qs, u"SentMemo"_qs,      u"PortEdit"_qs,   u"BaudCombo"_qs,
    u"ConnectButton"_qs, u"FileButton"_qs,   u"GreetButton"_qs,   u"FirmButton"_qs, u"SendEdit"_qs,
    u"SendButton"_qs,    u"DoProgramBtn"_qs, u"StopProgramBtn"_qs};

}  // namespace

class MainFormSettingsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<LayoutForm> form;

 private slots:
  void init() { form = std::make_unique<LayoutForm>(); }
  void cleanup() {
    // hideText only starts the hiding, so the wait below is needed. Without it, a tip left from
    // one row could still be visible when a later row expects no hint.
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    form.reset();
  }

  void initialProperties_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("expected");
    // Titles each row from its control and property, for example "BaudLabel text", so a failure
    // names both. Plain values such as true or 100 convert to QVariant at the call, while flags
    // and enums are wrapped with fromValue to keep their own type. The values are streamed in the
    // order in which the columns were added.
    const auto row = [](const char* name, const char* property, const QVariant& expected) {
      QTest::addRow("%s %s", name, property)
          << QString::fromLatin1(name) << QByteArray(property) << expected;
    };
    row("MainForm", "windowTitle", u"Kestrel: REMOTE QUARRA Firmware Upload Progam for Windows"_qs);
    row("BtnDetails", "text", u"Hide Details <<"_qs);
    row("ComGroup", "title", u"COM Settings"_qs);
    row("BaudLabel", "text", u"Baud Rate"_qs);
    row("BaudLabel", "alignment", QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter));
    row("PortLabel", "text", u"COM Port:"_qs);
    row("PortLabel", "alignment", QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter));
    row("BaudStatic", "text", u"9600"_qs);
    // AlignCenter is a single enumerator, so fromValue alone would store a Qt::AlignmentFlag. The
    // cast gives Qt::Alignment, the type the property has and the type that the `|` expressions in
    // the other rows already produce.
    row("BaudStatic", "alignment", QVariant::fromValue(Qt::Alignment(Qt::AlignCenter)));
    row("BaudStatic", "frameShape", QVariant::fromValue(QFrame::Panel));
    row("BaudStatic", "frameShadow", QVariant::fromValue(QFrame::Sunken));
    row("BaudCombo", "editable", true);
    // No rate is chosen in the combo at start, although BaudStatic already shows 9600.
    row("BaudCombo", "currentText", QString());
    row("BaudCombo", "insertPolicy", QVariant::fromValue(QComboBox::NoInsert));
    row("BaudCombo", "focusPolicy", QVariant::fromValue(Qt::StrongFocus));
    row("PortEdit", "text", u"5"_qs);
    row("ConnectButton", "text", u"Connect"_qs);
    row("FileGroup", "title", u"Firmware HEX File"_qs);
    row("PathPanel", "text", u"No File Selected"_qs);
    row("PathPanel", "alignment", QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter));
    row("FileButton", "text", u"Select File"_qs);
    row("TransmissionGroup", "title", u"Transmission Messages (Debug)"_qs);
    row("SendButton", "text", u"Send Text"_qs);
    row("SendEdit", "text", QString());
    row("GreetButton", "text", u"Greeting"_qs);
    row("FirmButton", "text", u"Firmware Revision"_qs);
    row("DoProgramBtn", "text", u"PROGRAM"_qs);
    // Both programming buttons start disabled, which is also why tabCycle has a shorter list for
    // the initial state.
    row("DoProgramBtn", "enabled", false);
    row("StopProgramBtn", "text", u"Abort Programming"_qs);
    row("StopProgramBtn", "enabled", false);
    row("UploadBar", "minimum", 0);
    row("UploadBar", "maximum", 100);
    row("UploadBar", "value", 0);
    row("UploadBar", "textVisible", false);
    row("BurnBar", "minimum", 0);
    row("BurnBar", "value", 0);
    row("BurnBar", "textVisible", false);
    row("StatusBar", "sizeGripEnabled", true);
    row("SyncLabel", "text",
        u"This sample inserts ellipses (...) for synchronization purposes. These are not "
        u"actually transmitted or received."_qs);
    row("SentLabel", "text", u"Sent"_qs);
    row("SentLabel", "alignment", QVariant::fromValue(Qt::AlignHCenter | Qt::AlignBottom));
    row("ReceivedLabel", "text", u"Received"_qs);
    row("ReceivedLabel", "alignment", QVariant::fromValue(Qt::AlignHCenter | Qt::AlignBottom));
    // Both logs must be set up alike, so the same five rows are added for each, ten in all.
    for (const char* log : {"SentMemo", "ReceivedMemo"}) {
      row(log, "plainText", QString());
      row(log, "readOnly", false);
      row(log, "lineWrapMode", QVariant::fromValue(QPlainTextEdit::NoWrap));
      row(log, "horizontalScrollBarPolicy", QVariant::fromValue(Qt::ScrollBarAlwaysOn));
      row(log, "verticalScrollBarPolicy", QVariant::fromValue(Qt::ScrollBarAlwaysOn));
    }
  }
  void initialProperties() {
    QFETCH(QString, name);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, expected);
    QWidget* control = form->Find(name);
    // Stops the row when the name matches no control; the next line would otherwise dereference
    // null.
    QVERIFY(control);
    // A property the control lacks reads as an invalid QVariant, which equals none of the expected
    // values, so a misspelt property fails instead of passing unnoticed.
    QCOMPARE(control->property(property.constData()), expected);
  }

  void baudRatesInOrder() {
    const QStringList rates{u"1200"_qs,  u"2400"_qs,  u"4800"_qs,  u"9600"_qs,
                            u"14400"_qs, u"19200"_qs, u"28800"_qs, u"57600"_qs};
    QComboBox* combo = form->ui.BaudCombo;
    QStringList items;
    // Collects every entry in index order, so a missing, extra or misplaced rate makes the lists
    // differ.
    for (int index = 0; index < combo->count(); ++index) items << combo->itemText(index);
    QCOMPARE(items, rates);
  }

  void fonts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("monospaced");
    QTest::addColumn<bool>("bold");
    QTest::newRow("window") << u"MainForm"_qs << 11 << false << false;
    QTest::newRow("label") << u"BaudLabel"_qs << 11 << false << false;
    QTest::newRow("group title") << u"TransmissionGroup"_qs << 11 << false << false;
    QTest::newRow("Connect, the first step") << u"ConnectButton"_qs << 11 << false << true;
    QTest::newRow("Select File") << u"FileButton"_qs << 11 << false << false;
    QTest::newRow("PROGRAM") << u"DoProgramBtn"_qs << 11 << false << false;
    QTest::newRow("send edit") << u"SendEdit"_qs << 13 << true << false;
    QTest::newRow("Sent log") << u"SentMemo"_qs << 13 << true << false;
    QTest::newRow("Received log") << u"ReceivedMemo"_qs << 13 << true << false;
  }
  void fonts() {
    QFETCH(QString, name);
    QFETCH(int, pixelSize);
    QFETCH(bool, monospaced);
    QFETCH(bool, bold);
    // QFontInfo describes the font that was really matched, not the one requested. A monospaced
    // request that falls back to a proportional font on the test machine therefore fails here.
    const QFontInfo font(form->Find(name)->font());
    QCOMPARE(font.pixelSize(), pixelSize);
    QCOMPARE(font.fixedPitch(), monospaced);
    QCOMPARE(font.bold(), bold);
  }

  void tabCycle_data() {
    QTest::addColumn<bool>("programmingEnabled");
    QTest::addColumn<QStringList>("cycle");
    // Removing the two programming buttons from a copy leaves 11 of the 13 names in their order,
    // so both rows follow one list.
    QStringList atStart = kFullTabCycle;
    atStart.removeAll(u"DoProgramBtn"_qs);
    atStart.removeAll(u"StopProgramBtn"_qs);
    QTest::newRow("every control enabled") << true << kFullTabCycle;
    QTest::newRow("programming buttons disabled, as at start") << false << atStart;
  }
  void tabCycle() {
    QFETCH(bool, programmingEnabled);
    QFETCH(QStringList, cycle);
    form->ui.DoProgramBtn->setEnabled(programmingEnabled);
    form->ui.StopProgramBtn->setEnabled(programmingEnabled);
    QVERIFY(form->Show());
    // Keyboard focus needs an active window. Until it is active, focusWidget may be null and the
    // Tab keys would lead nowhere.
    form->Window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form->Window()));
    form->ui.BtnDetails->setFocus();

    // Gives an empty name when nothing has the focus, so a lost focus shows up in the compared
    // list instead of crashing the test.
    const auto focused = [] {
      const QWidget* widget = QApplication::focusWidget();
      return widget ? widget->objectName() : QString();
    };
    // Records where the focus really is, so a BtnDetails that refuses the focus already makes the
    // first entry wrong.
    QStringList visited{focused()};
    for (qsizetype step = 0; step < cycle.size(); ++step) {
      // The key goes to the window, which hands it to whichever widget has the focus. A memo that
      // kept Tab as text would hold the focus and appear twice in the list.
      QTest::keyClick(form->Window().windowHandle(), Qt::Key_Tab);
      visited << focused();
    }
    // One Tab per name gives one more entry than the cycle: 13 steps record 14 names, and the last
    // must be the first again.
    QCOMPARE(visited, cycle + QStringList{cycle.first()});
  }

  // Resting the mouse on a control shows its own hint, or none; a control without a hint must not
  // show the hint of a parent either.
  void hintUnderMouse_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("hint");
    QTest::newRow("BaudStatic")
        << u"BaudStatic"_qs
        << u"This is the current Baud Rate being used to communicate to the REMOTE QUARRA Pod"_qs;
    QTest::newRow("BaudCombo")
        << u"BaudCombo"_qs
        << u"Select the Baud Rate to use for communicating with the REMOTE QUARRA Pod"_qs;
    QTest::newRow("PortEdit") << u"PortEdit"_qs
                              << u"Type the number of the COM port you wish to use.  This should "
                                 u"be the same port you have the Pod connected to, and must be an "
                                 u"RS485 port"_qs;
    QTest::newRow("ConnectButton")
        << u"ConnectButton"_qs
        << u"Clicking here will attempt to initialize the selected COM port and connect to the "
           u"Pod. You should select the baud rate the Pod is at first, if you know it."_qs;
    QTest::newRow("FileButton") << u"FileButton"_qs
                                << u"Select a Firmware file to upload to the pod"_qs;
    QTest::newRow("TransmissionGroup")
        << u"TransmissionGroup"_qs
        << u"These functions are all related to sending commands to the Pod."_qs;
    QTest::newRow("SendButton")
        << u"SendButton"_qs
        << u"Clicking here will transmit the text contained in the edit box to the right."_qs;
    QTest::newRow("SendEdit")
        << u"SendEdit"_qs
        << u"Type any text you want to send to the Pod, then click \"Send Text\""_qs;
    QTest::newRow("GreetButton")
        << u"GreetButton"_qs << u"Clicking here will transmit the \"Hello\" message to the Pod."_qs;
    QTest::newRow("FirmButton") << u"FirmButton"_qs
                                << u"Clicking here will transmit the \"Get Firmware Revision "
                                   u"Number\" command to the Pod."_qs;
    QTest::newRow("DoProgramBtn")
        << u"DoProgramBtn"_qs
        << u"Clicking this button will initiate the firmware upload to the REMOTE pod."_qs;
    QTest::newRow("StopProgramBtn")
        << u"StopProgramBtn"_qs << u"HALT the Programming Process -- does not always work"_qs;
    QTest::newRow("BtnDetails") << u"BtnDetails"_qs
                                << u"Toggle the display of serial communication details"_qs;
    // The hint is looked for on the splitter's handle, where the mouse would rest to drag it.
    QTest::newRow("Splitter1") << u"Splitter1"_qs
                               << u"Drag this bar left or right to resize the Sent and Received "
                                  u"windows to suit you"_qs;
    QTest::newRow("StatusBar")
        << u"StatusBar"_qs
        << u"Information about the current status of the program will appear here."_qs;
    // These controls have no hint of their own. Several sit inside a parent, and an unhandled tool
    // tip event travels up the parents, so an empty result also shows that no ancestor answered.
    for (const char* silent :
         {"ComGroup", "BaudLabel", "FileGroup", "PathPanel", "DetailsPanel", "SentPanel",
          "SentLabel", "SentMemo", "ReceivedPanel", "ReceivedLabel", "ReceivedMemo", "UploadBar"}) {
      QTest::newRow(silent) << QString::fromLatin1(silent) << QString();
    }
  }
  void hintUnderMouse() {
    QFETCH(QString, name);
    QFETCH(QString, hint);
    QVERIFY(form->Show());
    QWidget* control = form->Find(name);
    // Handle 1 is the bar between the first and second panels; handle 0 exists but is always
    // hidden.
    if (auto* splitter = qobject_cast<QSplitter*>(control)) control = splitter->handle(1);
    // In a scroll area the mouse rests on the viewport, not on the frame around it, so the event
    // must start there.
    if (auto* log = qobject_cast<QPlainTextEdit*>(control)) control = log->viewport();
    const QPoint inside(2, 2);
    // Sending the help event directly spares the test the hover delay and any real mouse movement.
    // It needs the point in both local and global coordinates.
    QHelpEvent rest(QEvent::ToolTip, inside, control->mapToGlobal(inside));
    QApplication::sendEvent(control, &rest);
    // A tip that is not showing counts as an empty string, so rows with and without a hint share
    // one comparison.
    QCOMPARE(QToolTip::isVisible() ? QToolTip::text() : QString(), hint);
  }
};

// Creates a QApplication, which widgets, focus and tool tips need.
QTEST_MAIN(MainFormSettingsTest)
#include "tst_MainFormSettings.moc"
