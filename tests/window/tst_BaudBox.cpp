#include "DialogCloser.h"
#include "PseudoTerminal.h"
#include "SerialLink.h"
#include "WindowFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {
const QStringList kRates{"1200", "2400", "4800", "9600", "14400", "19200", "28800", "57600"};
}  // namespace

// The baud box as a user meets it: typed with the keyboard, on a real line.
class BaudBoxTest : public QObject {
  Q_OBJECT

  QTemporaryDir folder;
  std::unique_ptr<PseudoTerminal> pty;
  std::unique_ptr<WindowFixture> window;
  std::unique_ptr<DialogCloser> closer;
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
    pty = std::make_unique<PseudoTerminal>(5, folder.path());
    QVERIFY(pty->IsValid());
    qputenv("KESTREL_COM_DIR", folder.path().toLocal8Bit());
    window = std::make_unique<WindowFixture>();
    closer = std::make_unique<DialogCloser>();
    combo = window->get<QComboBox>("BaudCombo");
  }
  void cleanup() {
    closer.reset();
    window.reset();
    pty.reset();
  }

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
};

QTEST_MAIN(BaudBoxTest)
#include "tst_BaudBox.moc"
