/*
 * Checks how ScanInt turns typed text into an int, or rejects it with a position, using one table
 * row per spelling or limit. A separate test makes sure that GuidanceText has words for the listed
 * steps and pins two of them exactly.
 */
#include "GuidanceText.h"
#include "ScanInt.h"

#include <QTest>

class ScanIntTest : public QObject {
  Q_OBJECT

 private slots:
  // In rows marked false the last column is only a filler; scanInt() does not compare it.
  void scanInt_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");
    QTest::newRow("decimal") << "5" << true << 5;
    // A leading zero does not mean octal, which would give 8.
    QTest::newRow("leading zero") << "010" << true << 10;
    QTest::newRow("leading blanks") << "  12" << true << 12;
    QTest::newRow("plus") << "+7" << true << 7;
    QTest::newRow("minus") << "-251" << true << -251;
    QTest::newRow("dollar hex") << "$A" << true << 10;
    QTest::newRow("0x hex") << "0x0A" << true << 10;
    QTest::newRow("0X hex") << "0XfF" << true << 255;
    QTest::newRow("x hex") << "x1f" << true << 31;
    QTest::newRow("X hex") << "X10" << true << 16;
    // Hex digits fill the 32 bits directly, so all ones reads as -1, whereas decimal input beyond
    // 2147483647 is refused.
    QTest::newRow("eight F digits") << "$FFFFFFFF" << true << -1;
    QTest::newRow("leading zeros do not count") << "$000000001" << true << 1;
    QTest::newRow("nine significant digits") << "$1FFFFFFFF" << false << 0;
    QTest::newRow("largest") << "2147483647" << true << 2147483647;
    // The LL suffix states a 64-bit type, as 2147483648 does not fit an int before the minus is
    // applied.
    QTest::newRow("smallest") << "-2147483648" << true << int(-2147483648LL);
    QTest::newRow("too large") << "2147483648" << false << 0;
    QTest::newRow("too small") << "-2147483649" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("blanks only") << "   " << false << 0;
    QTest::newRow("trailing blank") << "5 " << false << 0;
    QTest::newRow("letters") << "COM5" << false << 0;
    QTest::newRow("sign without digits") << "-" << false << 0;
    QTest::newRow("signed hex") << "-$A" << false << 0;
    QTest::newRow("prefix without digits") << "0x" << false << 0;
    QTest::newRow("tab is not a blank") << "\t5" << false << 0;
    QTest::newRow("decimal point") << "9600.0" << false << 0;
  }
  void scanInt() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    const ScanResult result = ScanInt(text);
    // A rejected text must give a position above zero, even when it is empty.
    QCOMPARE(result.IsValid(), valid);
    if (valid)
      QCOMPARE(result.Value, value);
    else
      QVERIFY(result.Position > 0);
  }

  void guidanceHasTextForEveryStep() {
    using namespace GuidanceStep;
    // The list is kept by hand, so a new step is covered only once it is added here. On failure
    // the message is the step's number.
    for (const Step step :
         {ChooseBaudAndPort, ChoosePort, ChooseBaud, Connect, ChooseFileDetailsHidden,
          ChooseFileDetailsShown, StartProgrammingDetailsHidden, StartProgrammingDetailsShown,
          Programming, ProgrammingFailed, ProgrammingSucceeded})
      QVERIFY2(!GuidanceText(step).isEmpty(), qPrintable(QString::number(step)));
    QCOMPARE(GuidanceText(ChooseBaudAndPort),
             QString("Next: Select the baud rate and COM number, then connect"));
    QCOMPARE(GuidanceText(Programming),
             QString("Programming... (Optionally, press Abort Programming to abort)"));
  }
};

QTEST_GUILESS_MAIN(ScanIntTest)
#include "tst_ScanInt.moc"
