/*
 * Tests the two steps that turn part of a record line into a number: RecordField cuts a field out
 * by position and length, and HexToInt converts hexadecimal text to a signed 32-bit value or
 * throws an UploadError that quotes the text. A field is cut short at the end of the line, and an
 * empty field is refused by the conversion.
 */
#include "HexToInt.h"
#include "UploadError.h"

#include <QTest>

class HexToIntTest : public QObject {
  Q_OBJECT

 private slots:
  void convertsOrRefuses_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint32>("value");
    QTest::addColumn<QString>("shownInError");

    const auto valid = [](const char* name, QByteArray field, qint32 value) {
      QTest::newRow(name) << field << true << value << QString();
    };
    const auto invalid = [](const char* name, QByteArray field, QString shown) {
      QTest::newRow(name) << field << false << 0 << shown;
    };
    valid("one digit", "7", 7);
    valid("upper case", "1F", 0x1F);
    valid("lower case", "1f", 0x1F);
    valid("mixed case", "aBcD", 0xABCD);
    valid("digits 0 to 7", "01234567", 0x01234567);
    // All 32 bits are used, so a value with the top bit set comes out negative: 89ABCDEF is
    // 2309737967 unsigned and -1985229329 here.
    valid("digits 8 to f", "89abcdef", qint32(0x89ABCDEF));
    valid("four digits", "FFFF", 0xFFFF);
    valid("eight digits", "7FFFFFFF", 0x7FFFFFFF);
    valid("FFFFFFFF is -1", "FFFFFFFF", -1);
    valid("top bit set", "80000000", std::numeric_limits<qint32>::min());
    // The limit of eight digits applies after leading zeros: these 16 digits pass as 12, while
    // 0123456789 below still has nine and is refused.
    valid("leading zeros beyond eight", "0000000000000012", 0x12);
    valid("leading zeros before eight significant", "00FFFFFFFF", -1);
    valid("NUL ends the field", QByteArray("1F\0ZZ", 5), 0x1F);
    valid("NUL after one digit", QByteArray("A\0", 2), 0xA);

    invalid("empty", "", "\"\"");
    // The literal is split because \012 would be an octal escape for a single LF. Nothing precedes
    // the NUL, so the field counts as empty, yet the message shows all three bytes.
    invalid("leading NUL",
            QByteArray("\0"
                       "12",
                       3),
            "\"<00>12\"");
    invalid("nine significant digits", "100000000", "\"100000000\"");
    invalid("nine F", "FFFFFFFFF", "\"FFFFFFFFF\"");
    invalid("nine significant after a leading zero", "0123456789", "\"0123456789\"");
    invalid("minus sign", "-1", "\"-1\"");
    invalid("plus sign", "+1", "\"+1\"");
    invalid("0x prefix", "0x1F", "\"0x1F\"");
    invalid("dollar prefix", "$1F", "\"$1F\"");
    invalid("leading blank", " 1F", "\" 1F\"");
    invalid("trailing blank", "1F ", "\"1F \"");
    invalid("only a blank", " ", "\" \"");
    // Line ends are not trimmed, so a field that takes one in is refused.
    invalid("trailing CR", "1F\r", "\"1F<0D>\"");
    invalid("trailing LF", "1F\n", "\"1F<0A>\"");
    invalid("letter beyond F", "1G", "\"1G\"");
    invalid("punctuation", "1.0", "\"1.0\"");
    invalid("H suffix", "1Fh", "\"1Fh\"");
  }
  void convertsOrRefuses() {
    QFETCH(QByteArray, field);
    QFETCH(bool, valid);
    QFETCH(qint32, value);
    QFETCH(QString, shownInError);
    if (valid) {
      QCOMPARE(HexToInt(field), value);
      return;
    }
    try {
      HexToInt(field);
      QFAIL("no UploadError");
    } catch (const UploadError& error) {
      const QString text = QString::fromStdString(error.what());
      QVERIFY2(text.contains(shownInError + " is not a valid hexadecimal value"), qPrintable(text));
    }
  }

  void recordFieldIsClamped_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("firstPosition");
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("field");

    // Positions count from 1, the colon. The record has 17 characters: count at 2, address at 4,
    // type at 8, data from 10 and checksum at 16.
    const QByteArray record = ":0300300002337A1E";
    QTest::newRow("byte count") << record << 2 << 2 << QByteArray("03");
    QTest::newRow("load address") << record << 4 << 4 << QByteArray("0030");
    QTest::newRow("record type") << record << 8 << 2 << QByteArray("00");
    QTest::newRow("last data byte") << record << 14 << 2 << QByteArray("7A");
    QTest::newRow("checksum at the end") << record << 16 << 2 << QByteArray("1E");
    QTest::newRow("runs past the end") << record << 16 << 4 << QByteArray("1E");
    // Position 12 is the last character, so one of the two asked for remains. HexToInt accepts a
    // single digit, so a field cut like this still converts.
    QTest::newRow("only the first digit exists")
        << QByteArray(":03003000023") << 12 << 2 << QByteArray("3");
    // Position 18 is one past the 17 characters and gives an empty field, not an error.
    QTest::newRow("starts right after the end") << record << 18 << 2 << QByteArray();
    QTest::newRow("starts far beyond the end") << record << 300 << 2 << QByteArray();
    QTest::newRow("empty line") << QByteArray() << 1 << 2 << QByteArray();
  }
  void recordFieldIsClamped() {
    QFETCH(QByteArray, line);
    QFETCH(int, firstPosition);
    QFETCH(int, length);
    QFETCH(QByteArray, field);
    QCOMPARE(RecordField(line, firstPosition, length).toByteArray(), field);
  }
};

QTEST_APPLESS_MAIN(HexToIntTest)
#include "tst_HexToInt.moc"
