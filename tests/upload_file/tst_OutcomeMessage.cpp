/*
 * Tests MessageForOutcome, which turns an outcome's kind and code into the caption, the text and
 * the information flag of a message box. Each row gives one pair with a file name and an address,
 * and the three parts are compared exactly. Kind 0 is success or a warning, kind 1 has its own
 * texts for codes 0 to 10, kind 2 carries an error number from the Pod, and the higher kinds tried
 * here are reported as undefined.
 */
#include "OutcomeMessage.h"

#include <QTest>

class OutcomeMessageTest : public QObject {
  Q_OBJECT

 private slots:
  void everyOutcomeHasItsBox_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("information");

    const QString file = "/home/pod/firmware v2.hex";
    // Blanks and tabs can be part of a file name, so the message has to show the name untrimmed,
    // with all of them inside the quotes.
    const QString blanks = "  padded name.hex\t ";
    // The rows are written with plain numbers, which the test narrows to 8 and 16 bits when it
    // builds the outcome. Kind and code must therefore stay within 255 and the address within
    // FFFF.
    const auto row = [](const char* name, int kind, int code, const QString& fileName, int address,
                        const char* caption, const QString& text, bool information) {
      QTest::newRow(name) << kind << code << fileName << address << QString(caption) << text
                          << information;
    };

    row("0,0 burned", 0, 0, file, 0, "Burn Successful",
        "File \"/home/pod/firmware v2.hex\" burned successfully!", true);
    row("0,0 burned, blanks around the name", 0, 0, blanks, 0, "Burn Successful",
        "File \"  padded name.hex\t \" burned successfully!", true);
    row("0,1 extra commands", 0, 1, file, 0, "Extra Commands",
        "Warning - File \"/home/pod/firmware v2.hex\" contains commands after final command.",
        false);
    row("0,1 extra commands, blanks around the name", 0, 1, blanks, 0, "Extra Commands",
        "Warning - File \"  padded name.hex\t \" contains commands after final command.", false);
    // Code 2 is the first of kind 0 without a text of its own. It is printed as two hexadecimal
    // digits, so the leading zero has to be there.
    row("0,2 undefined warning", 0, 2, file, 0, "Undefined Warning",
        "Warning - Undefined warning 02 occurred.", false);
    row("0,171 undefined warning in upper case", 0, 171, file, 0, "Undefined Warning",
        "Warning - Undefined warning AB occurred.", false);
    row("0,255 undefined warning", 0, 255, file, 0, "Undefined Warning",
        "Warning - Undefined warning FF occurred.", false);

    row("1,0 no commands", 1, 0, file, 0, "No Commands",
        "Error - File \"/home/pod/firmware v2.hex\" contains no commands.", false);
    row("1,0 no commands, blanks around the name", 1, 0, blanks, 0, "No Commands",
        "Error - File \"  padded name.hex\t \" contains no commands.", false);
    // This is the one code whose text uses the address, padded to four hexadecimal digits; the
    // rows for other codes pass 0.
    row("1,1 bad address 01A0", 1, 1, file, 0x01A0, "Address Error",
        "Error - Pod reported bad address; should be 01A0.", false);
    row("1,1 bad address in upper case", 1, 1, file, 0xBEEF, "Address Error",
        "Error - Pod reported bad address; should be BEEF.", false);
    // An address of 0 is still printed in full and not treated as absent.
    row("1,1 bad address 0000", 1, 1, file, 0, "Address Error",
        "Error - Pod reported bad address; should be 0000.", false);
    row("1,2 bad checksum", 1, 2, file, 0, "Checksum Error", "Error - Pod returned bad checksum.",
        false);
    row("1,3 no program mode", 1, 3, file, 0, "Fail To Program",
        "Error - Could not get program-mode response from pod.", false);
    row("1,4 bad final line", 1, 4, file, 0, "Bad Final Line",
        "Error - File \"/home/pod/firmware v2.hex\" has a bad final line.", false);
    row("1,4 bad final line, blanks around the name", 1, 4, blanks, 0, "Bad Final Line",
        "Error - File \"  padded name.hex\t \" has a bad final line.", false);
    row("1,5 no version", 1, 5, file, 0, "Error", "Error - Pod did not return version number.",
        false);
    row("1,6 burning stopped", 1, 6, file, 0, "Burning Stopped", "Error - Burning was stopped.",
        false);
    row("1,7 burning not begun", 1, 7, file, 0, "Burning Failed",
        "Error - Burning failed to begin.", false);
    row("1,8 no final checksum", 1, 8, file, 0, "Error", "Error - Did not receive final checksum.",
        false);
    row("1,9 uninterpretable", 1, 9, file, 0, "Error",
        "Error - Received information not interprable.", false);
    // This is the exception within kind 1: the flag is true, as for a successful burn, and the
    // text does not start with the word Error.
    row("1,10 aborted", 1, 10, file, 0, "Abort", "Programming aborted.", true);
    // The codes of kind 1 with their own texts end at 10, so 11 is the first to fall back to its
    // number, 0B.
    row("1,11 undefined error", 1, 11, file, 0, "Undefined Error",
        "Error - Undefined error 0B occurred.", false);
    row("1,12 undefined error", 1, 12, file, 0, "Undefined Error",
        "Error - Undefined error 0C occurred.", false);
    row("1,255 undefined error", 1, 255, file, 0, "Undefined Error",
        "Error - Undefined error FF occurred.", false);

    // Code 0 means success only with kind 0. With kind 2 it is still an error, and its number is
    // printed like that of the others.
    row("2,0 is an error", 2, 0, file, 0, "Pod Reported Error", "Error - Pod reported error 00.",
        false);
    row("2,31 pod error", 2, 31, file, 0, "Pod Reported Error", "Error - Pod reported error 1F.",
        false);
    row("2,255 pod error", 2, 255, file, 0, "Pod Reported Error", "Error - Pod reported error FF.",
        false);

    // An undefined kind prints both numbers, the code first: 07, then kind 03. The row 254,10
    // below expects 0A and FE in that order, which would show up a swap.
    row("3,7 undefined kind", 3, 7, file, 0, "Undefined Error Kind",
        "Error - Error 07 of undefined kind 03 occurred.", false);
    row("3,0 undefined kind", 3, 0, file, 0, "Undefined Error Kind",
        "Error - Error 00 of undefined kind 03 occurred.", false);
    row("254,10 undefined kind", 254, 10, file, 0, "Undefined Error Kind",
        "Error - Error 0A of undefined kind FE occurred.", false);
    row("255,255 undefined kind", 255, 255, file, 0, "Undefined Error Kind",
        "Error - Error FF of undefined kind FF occurred.", false);
  }
  void everyOutcomeHasItsBox() {
    QFETCH(int, kind);
    QFETCH(int, code);
    QFETCH(QString, fileName);
    QFETCH(int, address);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QFETCH(bool, information);
    const OutcomeMessage message =
        MessageForOutcome(Outcome(quint8(kind), quint8(code)), fileName, quint16(address));
    // A failing QCOMPARE leaves the function, so a wrong caption hides whether the text and the
    // flag are right.
    QCOMPARE(message.Caption, caption);
    QCOMPARE(message.Text, text);
    QCOMPARE(message.Information, information);
  }
};

QTEST_APPLESS_MAIN(OutcomeMessageTest)
#include "tst_OutcomeMessage.moc"
