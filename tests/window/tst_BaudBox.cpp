#include "SerialLink.h"
#include "WindowOnLine.h"

#include <QtTest/qtestspontaneevent.h>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTest>
#include <QWheelEvent>

namespace {
const QStringList kRates{"1200", "2400", "4800", "9600", "14400", "19200", "28800", "57600"};
}  // namespace

// The baud box as a user meets it: typed with the keyboard, on a real line.
class BaudBoxTest : public WindowOnLine {
  Q_OBJECT

  QComboBox* combo = nullptr;

  QStringList Items() const {
    QStringList items;
    for (int index = 0; index < combo->count(); ++index) items << combo->itemText(index);
    return items;
  }

  // Selects the box's text and types over it, the way a user would, reading the line's rate
  // after every key.
  QList<int> TypeOver(const QString& text) {
    combo->setFocus();
    combo->lineEdit()->selectAll();
    QList<int> rates;
    for (const QChar key : text) {
      QTest::keyClick(combo->lineEdit(), key.toLatin1());
      rates << pty->SlaveBaud();
    }
    return rates;
  }

 private slots:
  void init() {
    OpenLine(std::nullopt);
    combo = window->get<QComboBox>("BaudCombo");
  }
  void cleanup() { CloseLine(); }

  // The list is always the eight rates, whatever is typed and entered.
  void enterAddsNothing_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("a rate of no item") << "38400";
    QTest::newRow("no rate at all") << "abc";
  }
  void enterAddsNothing() {
    QFETCH(QString, text);
    TypeOver(text);
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    QCOMPARE(Items(), kRates);
    QCOMPARE(combo->currentText(), text);
  }

  // Each key applies the text as it stands: nothing is completed from the list.
  void typedRateAppliesAsTyped() {
    window->click("ConnectButton");
    QVERIFY(window->form().Com().IsOpen());
    QCOMPARE(TypeOver("19200"), (QList<int>{1, 19, 192, 1920, 19200}));
    QCOMPARE(combo->currentText(), QString("19200"));
    QCOMPARE(window->get<QLabel>("BaudStatic")->text(), QString("19200"));
    QVERIFY(closer->boxes.isEmpty());
  }

  // The label shows the rate in force: a rate that the port cannot take leaves the port and the
  // label as they were and is noted in the status bar, not in a box.
  void refusedRate_data() {
    QTest::addColumn<bool>("connectFirst");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("boxes");  // a text that is no integer is still an error
    QTest::newRow("-5 while connected")
        << true << "-5" << QStringList{"Kestrel|'-' is not a valid integer value|error"};
    QTest::newRow("0 while connected") << true << "0" << QStringList();
    QTest::newRow("0, then connect") << false << "0" << QStringList();
  }
  void refusedRate() {
    QFETCH(bool, connectFirst);
    QFETCH(QString, text);
    QFETCH(QStringList, boxes);
    auto* label = window->get<QLabel>("BaudStatic");
    if (connectFirst) window->click("ConnectButton");
    TypeOver(text);
    if (!connectFirst) {
      QCOMPARE(label->text(), text);  // while disconnected any text is taken
      window->click("ConnectButton");
    }
    QVERIFY(window->form().Com().IsOpen());
    QCOMPARE(pty->SlaveBaud(), 9600);
    QCOMPARE(label->text(), QString("9600"));
    QCOMPARE(closer->boxes, boxes);
    QCOMPARE(window->get<QStatusBar>("StatusBar")->currentMessage(),
             "The port cannot run at " + text + " baud; it stays at 9600.");

    // A rate that the port takes is applied and shown again, and the note goes.
    TypeOver("4800");
    QCOMPARE(pty->SlaveBaud(), 4800);
    QCOMPARE(label->text(), QString("4800"));
    QCOMPARE(window->get<QStatusBar>("StatusBar")->currentMessage(), QString());
  }

  // A wheel turn over the box retunes the line only while the box has the keyboard focus;
  // otherwise it goes on to the window, which grows by 10 pixels (details shown).
  void wheelOverTheBox_data() {
    QTest::addColumn<bool>("overText");  // over the text part, else over the arrow
    QTest::addColumn<bool>("focused");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<int>("growth");
    QTest::newRow("passing over the arrow") << false << false << "9600" << 10;
    QTest::newRow("passing over the text") << true << false << "9600" << 10;
    QTest::newRow("with the focus") << false << true << "14400" << 0;
  }
  void wheelOverTheBox() {
    QFETCH(bool, overText);
    QFETCH(bool, focused);
    QFETCH(QString, rate);
    QFETCH(int, growth);
    window->click("ConnectButton");
    window->click("BtnDetails");
    if (focused) combo->setFocus();
    const int height = window->form().frameGeometry().height();
    // As the system delivers it: to the control under the mouse, one notch down.
    const QPoint point(overText ? combo->lineEdit()->geometry().center().x() : combo->width() - 6,
                       combo->height() / 2);
    QWidget* target = combo->childAt(point);
    if (!target) target = combo;
    QCOMPARE(target == combo->lineEdit(), overText);
    const QPointF at = target->mapFromGlobal(combo->mapToGlobal(point));
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::sendEvent(target, &wheel);
    QCOMPARE(combo->currentText(), rate);
    QCOMPARE(pty->SlaveBaud(), rate.toInt());
    QCOMPARE(window->form().frameGeometry().height(), height + growth);
    QCOMPARE(combo->hasFocus(), focused);
  }
};

QTEST_MAIN(BaudBoxTest)
#include "tst_BaudBox.moc"
