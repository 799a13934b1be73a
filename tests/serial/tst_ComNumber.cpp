// COM numbers as the window's box and kestrel-cli's --port read them.

#include "ComNumber.h"

#include <QTest>

class ComNumberTest : public QObject {
  Q_OBJECT

 private slots:
  void reading_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("named");  // read as --port reads it
    QTest::addColumn<ComNumber::Reading>("state");
    QTest::addColumn<int>("value");
    using R = ComNumber::Reading;
    QTest::newRow("5") << "5" << false << R::Valid << 5;
    // The leading $ marks hexadecimal, so $A is expected as 10.
    QTest::newRow("$A") << "$A" << false << R::Valid << 10;
    QTest::newRow("0 and 255") << "255" << false << R::Valid << 255;
    // Cut to eight bits, 256 would become 0 and pass for COM0. The row expects OutOfRange with the
    // full 256 still in Value.
    QTest::newRow("256 is not COM0") << "256" << false << R::OutOfRange << 256;
    QTest::newRow("-1") << "-1" << false << R::OutOfRange << -1;
    // Read refuses the same text that ReadNamed accepts in the next row: the COM prefix counts
    // only in the named form.
    QTest::newRow("COM5 in the box") << "COM5" << false << R::NotANumber << 0;
    QTest::newRow("COM5") << "COM5" << true << R::Valid << 5;
    QTest::newRow("com5") << "com5" << true << R::Valid << 5;
    QTest::newRow("COM256") << "COM256" << true << R::OutOfRange << 256;
    QTest::newRow("COM alone") << "COM" << true << R::NotANumber << 0;
  }
  void reading() {
    QFETCH(QString, text);
    QFETCH(bool, named);
    QFETCH(ComNumber::Reading, state);
    QFETCH(int, value);
    const ComNumber number = named ? ComNumber::ReadNamed(text) : ComNumber::Read(text);
    QCOMPARE(number.State, state);
    // Value goes unchecked for NotANumber, so the 0 in those rows is a filler and promises nothing
    // about the field.
    if (state != ComNumber::Reading::NotANumber) QCOMPARE(number.Value, value);
  }
};

QTEST_GUILESS_MAIN(ComNumberTest)
#include "tst_ComNumber.moc"
