/*
 * Feeds small firmware files to CheckRecordLines and compares the whole text of any refusal, so a
 * change of wording there must be made here too. Each _data function fills the rows for the slot
 * of the same name, which writes a row's bytes to a file, loads it with FirmwareFile::Load and
 * hands the result to the check. The three pairs cover the form of the records, address records
 * where the data ends, and data without an end record. An error text that stays empty means that
 * nothing was thrown.
 */
#include "CheckRecordLines.h"
#include "FirmwareFile.h"
#include "TemporaryFile.h"
#include "UploadError.h"

#include <QTemporaryDir>
#include <QTest>

namespace {
// Has no line end of its own: rows put one before it, and a file that closes with it ends without
// one.
const QByteArray kEnd = ":00000001FF";
}  // namespace

// Every record line that a run will send is checked before anything goes out; the refusal names
// the line, the column, the field and what stands there.
class CheckRecordLinesTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir;

 private slots:
  // When this fails, Qt Test runs none of the other slots, so they can rely on the folder.
  void initTestCase() { QVERIFY(dir.isValid()); }

  void linesTheRunWillSend_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("fileLine");  // 0: the file passes
    QTest::addColumn<QString>("what");

    // File lines count from 1, so 0 is free to mean that no refusal is expected.
    const auto passes = [](const char* name, const QByteArray& content) {
      QTest::newRow(name) << content << 0 << QString();
    };
    // Takes only the middle of the message; the slot adds the line, the path and the closing
    // sentence. Columns count from 1, with the colon in column 1.
    const auto refused = [](const char* name, const QByteArray& content, int fileLine,
                            const QString& what) {
      QTest::newRow(name) << content << fileLine << what;
    };

    // With n data bytes the checksum ends at column 11 + 2n: colon 1, byte count 2-3, address 4-7,
    // type 8-9, data from 10. Here n is 2, so the record ends at column 15.
    passes("data and end record", ":020100001234B7\r\n" + kEnd);
    // The form is checked, not the sum: 02 + 01 + AB + 12 is C0 in hexadecimal, which calls for a
    // checksum of 40, yet this line with FF is expected to pass.
    passes("lower-case digits", ":02010000ab12ff\r\n" + kEnd);
    passes("blanks after the checksum", ":020100001234B7   \r\n" + kEnd);
    passes("no data bytes", ":00010000FF\r\n" + kEnd);
    // 255 is the most that two hexadecimal digits can announce; its 510 data digits make a line of
    // 521 columns.
    passes("255 data bytes", ":FF000000" + QByteArray(510, 'F') + "01\r\n" + kEnd);
    // The line that ends the data is the run's to judge: a bad final line is an outcome.
    passes("end record in lower case", QByteArray(":00000001ff"));
    passes("end record with a blank after it", kEnd + " ");
    // As long as the refused ":0000000" below; only the digit in column 8 differs. With a 0 there
    // the cut line is held to the rules for data, with a 1 it is not.
    passes("a type of one digit", QByteArray(":0000001"));
    passes("a bad address in a record that is no data", QByteArray(":00ZZZZ01FF"));
    passes("lines after the end record are never sent", kEnd + "\r\n:GARBAGE\r\n:02");

    // A count of 1 puts the checksum in columns 12-13, so "34" is read as the checksum and the "B"
    // is the first character too many.
    refused("byte count smaller than the data", ":010100001234B7\r\n" + kEnd, 1,
            "column 14 holds \"B\" after the checksum, where a record of 1 data bytes ends at "
            "column 13 (only blanks may follow)");
    refused("byte count larger than the data", ":030100001234B7\r\n" + kEnd, 1,
            "the line ends after column 15, before the end of the checksum (a record of 3 data "
            "bytes runs to column 17)");
    refused("a letter beyond F in a data byte", ":020100001G34B7\r\n" + kEnd, 1,
            "column 11 holds \"G\" where data byte 1 needs a hexadecimal digit");
    refused("a blank inside the record", ":02010000 1234B7\r\n" + kEnd, 1,
            "column 10 holds \" \" where data byte 1 needs a hexadecimal digit");
    // Blanks after the checksum pass, a tab does not; the message shows it by its hexadecimal code
    // because it could not be seen in print.
    refused("a tab after the checksum", ":020100001234B7\t\r\n" + kEnd, 1,
            "column 16 holds \"<09>\" after the checksum, where a record of 2 data bytes ends at "
            "column 15 (only blanks may follow)");
    refused("a bad load address", ":0201X0001234B7\r\n" + kEnd, 1,
            "column 6 holds \"X\" where the load address needs a hexadecimal digit");
    refused("a bad checksum digit", ":020100001234B-\r\n" + kEnd, 1,
            "column 15 holds \"-\" where the checksum needs a hexadecimal digit");
    refused("a bad byte count", ":G20100001234B7\r\n" + kEnd, 1,
            "column 2 holds \"G\" where the byte count needs a hexadecimal digit");
    refused("a bad record type", ":020100X01234B7\r\n" + kEnd, 1,
            "column 8 holds \"X\" where the record type needs a hexadecimal digit");
    refused("a lone colon", ":\r\n" + kEnd, 1,
            "the line ends after column 1, before the end of the byte count");
    // The note on where the record should end comes only with a cut in the data or checksum, not
    // with one in the byte count or type.
    refused("a data record cut inside its type", ":0000000\r\n" + kEnd, 1,
            "the line ends after column 8, before the end of the record type");
    refused("a data record cut inside its checksum", ":020100001234B\r\n" + kEnd, 1,
            "the line ends after column 14, before the end of the checksum (a record of 2 data "
            "bytes runs to column 15)");
    // The literal is split after \0 because "\034" would be read as a single octal escape. The
    // length is passed because a QByteArray built from a plain C string stops at the first NUL.
    refused("a NUL byte inside a record",
            QByteArray(":0201000012\0"
                       "34B7\r\n",
                       17) +
                kEnd,
            1,
            "a NUL byte at column 12 ends the file's text, before the end of data byte 2 (a "
            "record of 2 data bytes runs to column 15)");
    refused("named by its line in the file, past comments and blank lines",
            "; Pod firmware\r\n\r\n:020100001234B7\n\r:0201020012ZZB7\r\n" + kEnd, 5,
            "column 12 holds \"Z\" where data byte 2 needs a hexadecimal digit");
    // The three bytes of the mark take up no columns: the eleven characters from the colon on end
    // at column 11.
    refused("a data record after a byte order mark", "\xEF\xBB\xBF:0101000012\r\n" + kEnd, 1,
            "the line ends after column 11, before the end of the checksum (a record of 1 data "
            "bytes runs to column 13)");
  }
  void linesTheRunWillSend() {
    QFETCH(QByteArray, content);
    QFETCH(int, fileLine);
    QFETCH(QString, what);
    const QString path = WriteFile(dir, "firmware.hex", content);
    const FirmwareFile file = FirmwareFile::Load(path);
    QString error;
    try {
      CheckRecordLines(file);
    } catch (const UploadError& e) {
      error = QString::fromStdString(e.what());
    }
    // One arg call with three strings fills all places in a single pass, so a percent sign in the
    // path or in the expected text is not taken for a place. That form takes strings only, hence
    // QString::number.
    QCOMPARE(error, fileLine == 0 ? QString()
                                  : QStringLiteral("Line %1 of \"%2\" cannot be sent: %3. Nothing "
                                                   "was sent to the Pod.")
                                        .arg(QString::number(fileLine), path, what));
  }

  // An extended or start address record where the data ends: known before the first byte, and
  // refused naming the line, what the record is, and the command that writes a copy the Pod
  // takes, or why no copy can help. Sent as it is, the record is the run's to judge.
  void addressRecords_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("what");  // %1 stands for the file's path
    const QByteArray data = ":020100001234B7\r\n";
    // Carries a second %1 for the path; the slot's single arg call fills both places, as arg
    // replaces every occurrence of the lowest number.
    const QString copyHelps =
        " A copy that the Pod takes holds every data byte at its address: write it with "
        "kestrel-cli check --pod-copy firmware-pod.hex %1, then program the copy.";
    // Refused although a segment of 0 moves no data: the type of the record decides, not its
    // value.
    QTest::newRow("extended segment address of 0 on line 1")
        << ":020000020000FC\r\n" + data + kEnd
        << "Line 1 of \"%1\" holds record type 02, an extended segment address: the Pod takes "
           "16-bit addresses only." +
               copyHelps;
    QTest::newRow("start segment address after the data, past a comment")
        << "; image\r\n" + data + ":0400000300003800C1\r\n" + kEnd
        << "Line 3 of \"%1\" holds record type 03, a start segment address: the Pod has no use "
           "for a start address." +
               copyHelps;
    // The record gives the upper 16 bits, 0800, and the data record the lower, 0100; its two bytes
    // therefore lie at 0x08000100-0x08000101.
    QTest::newRow("extended linear address that moves data to 0x08000000")
        << ":020000040800F2\r\n" + data + kEnd
        << "Line 1 of \"%1\" holds record type 04, an extended linear address: the Pod takes "
           "16-bit addresses only. No copy can help: data at 0x08000100-0x08000101 lies at or "
           "above 64 KB, beyond the Pod's 16-bit addresses, and would be lost. What usually "
           "puts it there: flash linked at 0x08000000: the program was linked for another "
           "part.";
    QTest::newRow("start linear address, lines after the end record unread")
        << data + ":04000005000000CD2A\r\n" + kEnd + "\r\n:GARBAGE\r\n"
        << "Line 2 of \"%1\" holds record type 05, a start linear address: the Pod has no use "
           "for a start address." +
               copyHelps;
    // Two things are wrong here, and the address record is the one reported; the missing end
    // record appears only as the reason why no copy can be written.
    QTest::newRow("no copy of a file whose data never ends")
        << data + ":04000005000000CD2A\r\n"
        << "Line 2 of \"%1\" holds record type 05, a start linear address: the Pod has no use "
           "for a start address. No copy can be written: the file ends without the end record "
           ":00000001FF.";
  }
  void addressRecords() {
    QFETCH(QByteArray, content);
    QFETCH(QString, what);
    const QString path = WriteFile(dir, "firmware.hex", content);
    const FirmwareFile file = FirmwareFile::Load(path);
    QString error;
    try {
      CheckRecordLines(file);
    } catch (const RecordRefusal& e) {
      error = QString::fromStdString(e.what());
    }
    QCOMPARE(error, what.arg(path) + " Nothing was sent to the Pod.");
    // Stands outside the try, so any throw fails the row. With SentAsIs every row must pass, even
    // the one without an end record.
    CheckRecordLines(file, AddressRecords::SentAsIs);
  }

  // Data that never ends would leave the Pod in program mode: refused naming the file's last
  // line, whatever follows the records.
  void dataWithoutAnEnd_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("lastLine");
    QTest::newRow("one record, no line end") << QByteArray(":020100001234B7") << 1;
    QTest::newRow("two records") << QByteArray(":020100001234B7\r\n:0201020056785F\r\n") << 2;
    QTest::newRow("comments after the records")
        << QByteArray(":020100001234B7\n; end of image\n\n; done\n") << 4;
  }
  void dataWithoutAnEnd() {
    QFETCH(QByteArray, content);
    QFETCH(int, lastLine);
    const QString path = WriteFile(dir, "firmware.hex", content);
    QString error;
    try {
      CheckRecordLines(FirmwareFile::Load(path));
    } catch (const RecordRefusal& e) {
      error = QString::fromStdString(e.what());
    }
    QCOMPARE(error, QStringLiteral("The file \"%1\" ends after line %2 without the end record "
                                   ":00000001FF. Nothing was sent to the Pod.")
                        .arg(path)
                        .arg(lastLine));
  }
};

// The class is declared in a .cpp file, so its moc output has to be included below for the slots
// to be found and the program to link.
QTEST_APPLESS_MAIN(CheckRecordLinesTest)
#include "tst_CheckRecordLines.moc"
