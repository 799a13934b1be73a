/*
 * Asks Qt's accessibility interfaces directly for the role, name, label tie and description that a
 * screen reader gets from the window's controls. One window is built before the first test and
 * shared, so the expected texts, such as "9600" and "Not Connected", are those of a window that
 * nobody has touched. The data functions pick controls out of it by object name; the test
 * functions turn each into its interface and compare. A test that has to change a control builds a
 * window of its own.
 */
#include "WindowFixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

// The window as a screen reader reads it, through Qt's accessibility interfaces in process.
class AccessibilityTest : public QObject {
  Q_OBJECT

  std::unique_ptr<WindowFixture> window;

  QObject* Control(const char* name) const { return window->get<QObject>(name); }

  // The interface belongs to Qt's own cache, so callers must not delete it. It is null when Qt has
  // none for the object, which is why the table-driven role test checks it before use.
  static QAccessibleInterface* Interface(QObject* control) {
    return QAccessible::queryAccessibleInterface(control);
  }
  static QString Name(QObject* control) { return Interface(control)->text(QAccessible::Name); }

 private slots:
  // QtTest runs this before the data functions too, so their rows can hold pointers to controls of
  // the shared window.
  void initTestCase() { window = std::make_unique<WindowFixture>(); }
  void cleanupTestCase() { window.reset(); }

  void everyControlSaysWhatItIs_data() {
    QTest::addColumn<QObject*>("control");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("name");
    using A = QAccessible;
    QTest::newRow("COM port") << Control("PortEdit") << A::EditableText << "COM Port:";
    // On Linux Qt names a combo box by its text and ties the label by relation; the focus sits
    // in its editor.
    QTest::newRow("baud box") << Control("BaudCombo") << A::ComboBox << "9600";
    // The cast is needed because a row value must have exactly the column's type, and lineEdit()
    // returns a QLineEdit*.
    QTest::newRow("baud box's editor")
        << static_cast<QObject*>(window->get<QComboBox>("BaudCombo")->lineEdit()) << A::EditableText
        << "Baud Rate";
    QTest::newRow("rate in force") << Control("BaudStatic") << A::StaticText << "9600";
    QTest::newRow("connect") << Control("ConnectButton") << A::Button << "Connect";
    QTest::newRow("COM group") << Control("ComGroup") << A::Grouping << "COM Settings";
    QTest::newRow("file group") << Control("FileGroup") << A::Grouping << "Firmware HEX File";
    QTest::newRow("file path") << Control("PathPanel") << A::StaticText << "No File Selected";
    QTest::newRow("select file") << Control("FileButton") << A::Button << "Select File";
    QTest::newRow("transmission group")
        << Control("TransmissionGroup") << A::Grouping << "Transmission Messages (Debug)";
    QTest::newRow("send text") << Control("SendButton") << A::Button << "Send Text";
    QTest::newRow("text to send") << Control("SendEdit") << A::EditableText << "Text to send";
    QTest::newRow("greeting") << Control("GreetButton") << A::Button << "Greeting";
    QTest::newRow("firmware revision") << Control("FirmButton") << A::Button << "Firmware Revision";
    QTest::newRow("program") << Control("DoProgramBtn") << A::Button << "PROGRAM";
    QTest::newRow("abort") << Control("StopProgramBtn") << A::Button << "Abort Programming";
    QTest::newRow("details") << Control("BtnDetails") << A::Button << "Show Details >>";
    QTest::newRow("upload bar") << Control("UploadBar") << A::ProgressBar << "Upload progress";
    QTest::newRow("burn bar") << Control("BurnBar") << A::ProgressBar << "Burn progress";
    QTest::newRow("sent log") << Control("SentMemo") << A::EditableText << "Sent";
    QTest::newRow("received log") << Control("ReceivedMemo") << A::EditableText << "Received";
    QTest::newRow("splitter") << Control("Splitter1") << A::Splitter << "Sent and Received";
    QTest::newRow("connection panel")
        << Control("ConnectionPanel") << A::StaticText << "Not Connected";
    QTest::newRow("guidance panel") << Control("GuidancePanel") << A::StaticText
                                    << "Next: Select the baud rate and COM number, then connect";
  }
  void everyControlSaysWhatItIs() {
    QFETCH(QObject*, control);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, name);
    QVERIFY(control);
    QAccessibleInterface* accessible = Interface(control);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), role);
    QCOMPARE(accessible->text(QAccessible::Name), name);
  }

  void barsAreDistinct() {
    const QString upload = Name(Control("UploadBar"));
    const QString burn = Name(Control("BurnBar"));
    // If one bar had lost its name, the two would still differ and pass the last check, so both
    // names are checked first.
    QVERIFY(!upload.isEmpty());
    QVERIFY(!burn.isEmpty());
    QVERIFY(upload != burn);
  }

  // Each label beside a control names it and is tied to it, as the reader's "labelled by".
  void labelsNameTheirControls_data() {
    QTest::addColumn<QObject*>("control");
    QTest::addColumn<QString>("label");
    QTest::newRow("COM port") << Control("PortEdit") << "PortLabel";
    QTest::newRow("baud box") << Control("BaudCombo") << "BaudLabel";
    QTest::newRow("baud box's editor")
        << static_cast<QObject*>(window->get<QComboBox>("BaudCombo")->lineEdit()) << "BaudLabel";
    QTest::newRow("sent log") << Control("SentMemo") << "SentLabel";
    QTest::newRow("received log") << Control("ReceivedMemo") << "ReceivedLabel";
  }
  void labelsNameTheirControls() {
    QFETCH(QObject*, control);
    QFETCH(QString, label);
    auto* heading = window->get<QLabel>(label.toLatin1().constData());
    // The editor inside the baud box carries the name that Qt does not give the box itself.
    QObject* tied = qobject_cast<QComboBox*>(control->parent()) ? control->parent() : control;
    // For the row "baud box's editor" the control's parent is the combo box, so the tie is looked
    // for on the box; for "COM port" the parent is no combo box and the edit box itself is used.
    QCOMPARE(heading->buddy(), tied);
    QStringList labelledBy;
    for (const auto& [other, relation] : Interface(tied)->relations(QAccessible::Label))
      labelledBy << other->text(QAccessible::Name);
    QVERIFY2(labelledBy.contains(heading->text()), qPrintable(labelledBy.join(u'|')));
    // The baud box's own name is its text, "9600", so its row skips this check and the editor's
    // row makes it.
    if (!qobject_cast<QComboBox*>(control)) QCOMPARE(Name(control), heading->text());
  }

  void descriptionsAreTheToolTips() {
    for (QWidget* control : window->form().findChildren<QWidget*>()) {
      QAccessibleInterface* accessible = Interface(control);
      QVERIFY(accessible);
      // Qt falls back to the tooltip only when no description is set, so one set by hand would
      // hide later changes of the tooltip.
      QVERIFY(control->accessibleDescription().isEmpty());
      QCOMPARE(accessible->text(QAccessible::Description), control->toolTip());
    }
  }

  // A buddy would give its control a keyboard accelerator if its text held one.
  void noTextHoldsAnAccelerator() {
    for (const auto* label : window->form().findChildren<QLabel*>())
      QVERIFY2(!label->text().contains(u'&'), qPrintable(label->text()));
    // Buttons and group boxes take an accelerator from an ampersand in their own text, with no
    // buddy involved.
    for (const auto* button : window->form().findChildren<QAbstractButton*>())
      QVERIFY2(!button->text().contains(u'&'), qPrintable(button->text()));
    for (const auto* group : window->form().findChildren<QGroupBox*>())
      QVERIFY2(!group->title().contains(u'&'), qPrintable(group->title()));
  }

  void rateLabelNamesTheRateInForce() {
    // A rate changed in the shared window would no longer fit the "9600" rows, so this test has
    // its own.
    WindowFixture fresh;
    auto* combo = fresh.get<QComboBox>("BaudCombo");
    combo->setCurrentText(QStringLiteral("19200"));
    QCOMPARE(Name(fresh.get<QLabel>("BaudStatic")), QString("19200"));
    // The editor keeps its label's name while its text changes, so the reader still says what the
    // box is for.
    QCOMPARE(Name(combo->lineEdit()), QString("Baud Rate"));
  }
};

QTEST_MAIN(AccessibilityTest)
#include "tst_Accessibility.moc"
