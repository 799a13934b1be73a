// kestrel-cli check's findings and summary for a table of files.

#include "CheckRecordLines.h"
#include "FileCheck.h"
#include "FirmwareFile.h"
#include "TemporaryFile.h"
#include "UploadError.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// Four data bytes at address 0000. By column, counting from 1: ":" is 1, the byte count 2-3, the
// address 4-7, the record type 8-9, the data 10-17 and the checksum 18-19. The bytes before the
// checksum add up to 04+01+02+03+04 = 0E, and F2 is what brings that to 00 in the low byte. The
// tables below derive their columns and sums from this layout, so a change here shifts their
// expected values.
const QByteArray kData = ":0400000001020304F2";
const QByteArray kEnd = ":00000001FF";

// "line:column" for each finding.
QStringList Places(const FileCheck& check) {
  QStringList places;
  // The findings keep their order, so comparing the list also pins the order in which a check
  // reports them.
  for (const FileCheck::Finding& finding : check.Findings)
    places << QStringLiteral("%1:%2").arg(finding.Line).arg(finding.Column);
  return places;
}

}  // namespace

// Each test writes a small record file into the shared temporary folder, runs FileCheck::Of on it
// and compares the result with values worked out by hand. The findings are tested first, then the
// stop and its remedy command, then the counts, addresses and sum, and last the printed report and
// the record checksums. The same FileCheck is also handed to CheckStatus, StopRefusal, CheckJson
// and CheckReport, so a change to a finding's wording or place shows up in several tests at once.
class FileCheckTest : public QObject {
  Q_OBJECT

  QTemporaryDir folder;

 private slots:
  // Places are "line:column" in the file; the run's refusal is "0:0", its text naming both.
  void findings_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("places");
    QTest::addColumn<QStringList>("first");  // parts of the first finding's text
    QTest::newRow("clean, comments and blank lines aside")
        << "; title\r\n\r\n" + kData + "\r\n" + kEnd + "\r\n"
        << QStringList{} << QStringList{};
    QTest::newRow("no record line")
        << QByteArray("hello\n") << QStringList{"0:0"} << QStringList{"\"No Commands\""};
    QTest::newRow("empty file") << QByteArray() << QStringList{"0:0"}
                                << QStringList{"\"No Commands\""};
    QTest::newRow("byte count") << ":G400000001020304F2\n" + kEnd << QStringList{"0:0"}
                                << QStringList{"Line 1 of", "column 2 holds", "the byte count"};
    QTest::newRow("record type") << ":0400000 01020304F2\n" + kEnd << QStringList{"0:0"}
                                 << QStringList{"Line 1 of", "column 9 holds", "the record type"};
    QTest::newRow("load address") << ":04-0000001020304F2\n" + kEnd << QStringList{"0:0"}
                                  << QStringList{"Line 1 of", "column 4 holds", "the load address"};
    // Data byte n starts at column 8 + 2n, so byte 2 is at column 12 and byte 4 at 16. Both are
    // bad here, but one finding comes back, for the first.
    QTest::newRow("data bytes 2 and 4: a run refuses at the first")
        << ":0400000001xx03yyF2\n" + kEnd << QStringList{"0:0"}
        << QStringList{"Line 1 of", "column 12 holds", "data byte 2"};
    QTest::newRow("cut short in the checksum")
        << ":0400000001020304\n" + kEnd << QStringList{"0:0"}
        << QStringList{"Line 1 of", "the line ends after column 17", "the checksum"};
    QTest::newRow("one checksum digit")
        << kData.chopped(1) + "\n" + kEnd << QStringList{"0:0"}
        << QStringList{"Line 1 of", "the line ends after column 18", "the checksum"};
    // The record fills columns 1-19 and the blank at 20 is allowed, so the finding points at the
    // "x" in 21. In the next row the "Z" follows the checksum directly and is itself at fault, in
    // column 20.
    QTest::newRow("more than blanks after the checksum")
        << kData + " x\n" + kEnd << QStringList{"0:0"}
        << QStringList{"Line 1 of", "column 21 holds", "only blanks may follow"};
    QTest::newRow("refused on the third line of the file")
        << "; title\n\n" + kData + "Z\n" + kEnd << QStringList{"0:0"}
        << QStringList{"Line 3 of", "column 20 holds"};
    // Column 8 is where the two record type digits begin. Findings about a record's type carry a
    // real place, while a refusal of the run is "0:0" and has its line and column in the text.
    QTest::newRow("extended linear address")
        << ":020000040000FA\n" + kData + "\n" + kEnd << QStringList{"1:8"}
        << QStringList{
               "record type 04, an extended linear address: the Pod takes 16-bit addresses "
               "only; a run stops here with \"Bad Final Line\", before any data"};
    QTest::newRow("extended segment address on line 1")
        << ":020000020000FC\n" + kData + "\n" + kEnd << QStringList{"1:8"}
        << QStringList{
               "record type 02, an extended segment address: the Pod takes 16-bit "
               "addresses only"};
    QTest::newRow("start segment address before the end record")
        << kData + "\n:0400000300003800C1\n" + kEnd << QStringList{"2:8"}
        << QStringList{
               "record type 03, a start segment address: the Pod has no use for a start "
               "address; a run sends the data before it and stops here with \"Bad Final "
               "Line\""};
    QTest::newRow("start linear address before the end record")
        << kData + "\n:04000005000000CD2A\n" + kEnd << QStringList{"2:8"}
        << QStringList{
               "record type 05, a start linear address: the Pod has no use for a start "
               "address"};
    QTest::newRow("other record type, counted in file lines")
        << "; title\r\n\r\n:020000040000FA\r\n" + kEnd << QStringList{"3:8"}
        << QStringList{"record type 04"};
    QTest::newRow("a record type with no meaning")
        << kData + "\n:0000000BF5\n" + kEnd << QStringList{"2:8"}
        << QStringList{
               "record type 0B and not the end record :00000001FF: a run stops here "
               "with \"Bad Final Line\""};
    // The end record has to match character for character: "ff" has the same value as "FF" and
    // still stops the run. Record checksums are treated differently and compare by value, as
    // wrongRecordChecksums shows.
    QTest::newRow("end record in lower case")
        << kData + "\n:00000001ff\n"
        << QStringList{"2:8"} << QStringList{"\"Bad Final Line\""};
    QTest::newRow("blanks after every line, the end record's too")
        << kData + "  \n" + kEnd + "  \n"
        << QStringList{"2:8"}
        << QStringList{
               "the end record :00000001FF has blanks after it: a run stops here with \"Bad "
               "Final Line\""};
    QTest::newRow("an end record with a start address")
        << kData + "\n:0000C3013C\n"
        << QStringList{"2:8"} << QStringList{"record type 01 and not the end record :00000001FF"};
    QTest::newRow("no end record")
        << kData + "\n;\n"
        << QStringList{"0:0"}
        << QStringList{"ends after line 2 without the end record :00000001FF."};
    QTest::newRow("an indented record line: the run's refusal")
        << kData + "\n  " + kEnd + "\n"
        << QStringList{"0:0"} << QStringList{"Line 2 of", "blanks or tabs before its \":\""};
    QTest::newRow("lines after the end record")
        << kData + "\n" + kEnd + "\n;\n" + kData + "\n" + kData + "\n"
        << QStringList{"4:1"}
        << QStringList{
               "2 record lines after the end record: a run does not send them and warns "
               "\"Extra Commands\""};
    // The bytes 02+10+11+22 add up to 45 and call for BB, not 3A. The list holds a single place,
    // so the wrong checksum adds no finding of its own.
    QTest::newRow("a wrong record checksum after the end record: never sent, never judged")
        << kEnd + "\n:0200100011223A\n"
        << QStringList{"2:1"} << QStringList{"1 record lines after the end record"};
    // The NUL is built as a one-byte array because a string literal converted to QByteArray ends
    // at its first NUL, which would leave the byte out of the file.
    QTest::newRow("after a NUL nothing counts")
        << kData + "\n" + kEnd + "\n" + QByteArray(1, '\0') + kData << QStringList{}
        << QStringList{};
  }
  void findings() {
    QFETCH(QByteArray, text);
    QFETCH(QStringList, places);
    QFETCH(QStringList, first);
    const FileCheck check = FileCheck::Of(WriteFile(folder, "check.hex", text));
    QCOMPARE(Places(check), places);
    // This link between findings and WholeFileSent holds because no row here has a wrong checksum
    // before the end record. Such a finding leaves the whole file sent, so a row of that kind
    // belongs in wrongRecordChecksums_data.
    QCOMPARE(check.WholeFileSent(), places.isEmpty());
    QCOMPARE(CheckStatus(check), places.isEmpty() ? 0 : 1);
    // Rows without findings have an empty list of parts, so first() is not reached on an empty
    // list of findings.
    for (const QString& part : first)
      QVERIFY2(check.Findings.first().Text.contains(part), qPrintable(check.Findings.first().Text));
    // A check sends nothing: it says what it found, never what was sent.
    for (const FileCheck::Finding& finding : check.Findings)
      QVERIFY2(!finding.Text.contains("sent to the Pod"), qPrintable(finding.Text));
  }

  // A record the Pod cannot take is where a run stops, unless the run is refused earlier; an
  // extended or start address comes with the command that writes a copy the Pod takes.
  void stopAndRemedy_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<bool>("remedy");
    QTest::newRow("start address") << kData + "\n:0400000300003800C1\n" + kEnd << true << true;
    QTest::newRow("end record in lower case") << kData + "\n:00000001ff\n" << true << true;
    QTest::newRow("an end record with a start address") << kData + "\n:0000C3013C\n"
                                                        << true << true;
    // The linear address record holds 0081, which puts the data after it at 0x0081 * 0x10000 =
    // 0x810000. That does not fit in the 16-bit addresses the Pod takes, so there is a stop but no
    // remedy.
    QTest::newRow("data at 0x810000: no copy can help")
        << kData + "\n:02000004008179\n" + kData + "\n" + kEnd << true << false;
    QTest::newRow("a record type with no meaning: no copy")
        << kData + "\n:0000000BF5\n" + kEnd << true << false;
    // A copy is made of whole records only: the broken one must be mended first.
    QTest::newRow("refused before the stop")
        << ":0400000001020304F\n:0400000300003800C1\n" + kEnd << false << false;
    QTest::newRow("extra lines only") << kData + "\n" + kEnd + "\n" + kData << false << false;
    QTest::newRow("wrong checksum before the stop")
        << ":0400000001020304F3\n:020000040000FA\n" + kEnd << true << true;
  }
  void stopAndRemedy() {
    QFETCH(QByteArray, text);
    QFETCH(bool, stop);
    QFETCH(bool, remedy);
    const QString path = WriteFile(folder, "check.hex", text);
    const FileCheck check = FileCheck::Of(path);
    QCOMPARE(check.Stop() != nullptr, stop);
    // A file refused for a broken record has no stop, so this text is empty for it as well.
    // StopRefusal does not repeat that refusal.
    QCOMPARE(!StopRefusal(path, check, false).isEmpty(), stop);
    // Sent as it is, the run goes on to the record and stops there.
    QVERIFY(StopRefusal(path, check, true).isEmpty());
    const bool anyRemedy =
        std::any_of(check.Findings.cbegin(), check.Findings.cend(),
                    [](const FileCheck::Finding& f) { return !f.Remedy.isEmpty(); });
    QCOMPARE(anyRemedy, remedy);
    // The three values go into one arg() call, which replaces the markers in a single pass.
    // Chained calls would also replace a "%2" that happened to be part of the path.
    if (stop)
      QCOMPARE(StopRefusal(path, check, false),
               QStringLiteral("Line 2 of \"%1\", column 8: %2. Nothing was sent to the Pod "
                              "(--send-as-is sends the file as it is).\n%3")
                   .arg(path, check.Stop()->Text, check.Stop()->Advice));
    // The JSON's remedy is the command alone, or null.
    const QJsonArray findings = CheckJson(path, check).value("findings").toArray();
    // The file's path is expected without quotes, which holds as long as the temporary folder's
    // path has no character the shell needs quoted. The copy has no folder in front of its name,
    // so it goes into the current one.
    for (const QJsonValue& finding : findings) {
      const QJsonValue command = finding.toObject().value("remedy");
      QVERIFY(command.isNull() ||
              command.toString() == "kestrel-cli check --pod-copy check-pod.hex " + path);
    }
    if (stop && !remedy)
      QVERIFY2(check.Stop()->Advice.startsWith("No copy can"), qPrintable(check.Stop()->Advice));
  }

  // No record line at all: a run is refused before the port opens, sent as it is or not.
  void noRecordLineIsRefused() {
    const QString path = WriteFile(folder, "README", "Kestrel\n\nA firmware tool.\n");
    const FileCheck check = FileCheck::Of(path);
    const QString expected =
        QStringLiteral(
            "The file \"%1\" holds no record line: no line begins with \":\": a run "
            "ends at once with \"No Commands\". Nothing was sent to the Pod.")
            .arg(path);
    // Sending the file as it is lifts a stop at a record but not this refusal, so both calls must
    // give the same text.
    QCOMPARE(StopRefusal(path, check, false), expected);
    QCOMPARE(StopRefusal(path, check, true), expected);
  }

  // The remedy names the file and a copy in the current folder (the file's own may not be
  // writable) as a shell reads them back.
  void remedyCommand_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("command");
    QTest::newRow("plain") << "fw.hex"
                           << "kestrel-cli check --pod-copy fw-pod.hex fw.hex";
    // Inside single quotes a shell cannot escape a quote, so the command closes them, adds \' and
    // opens them again. The copy drops the folder "my dir" and keeps the extension .ihx.
    QTest::newRow("a blank and a quote, in a folder")
        << "my dir/it's.ihx"
        << "kestrel-cli check --pod-copy 'it'\\''s-pod.ihx' 'my dir/it'\\''s.ihx'";
    // The extension must be looked for in the file name alone. Taken from the whole path, the dot
    // in "v1.2" would split the name in the wrong place. A name with no extension gets .hex.
    QTest::newRow("no extension, a dot in the folder")
        << "v1.2/image"
        << "kestrel-cli check --pod-copy image-pod.hex v1.2/image";
    // The "./" keeps a name that begins with a dash from being read as an option, for the copy as
    // well as for the file.
    QTest::newRow("a leading dash") << "-fw.hex"
                                    << "kestrel-cli check --pod-copy ./-fw-pod.hex ./-fw.hex";
    // A "%1" in the name must come through unchanged, which fails if the command is put together
    // by chained arg() calls.
    QTest::newRow("a file named like a format")
        << "fw%1.hex"
        << "kestrel-cli check --pod-copy fw%1-pod.hex fw%1.hex";
  }
  void remedyCommand() {
    QFETCH(QString, name);
    QFETCH(QString, command);
    QVERIFY(QDir(folder.path()).mkpath(QFileInfo(folder.filePath(name)).path()));
    // The check gets the bare name, so that the command shows it as a user would type it, and the
    // name resolves only from inside the folder. This changes the current folder of the whole
    // process and nothing sets it back, so tests that run later need full paths.
    QVERIFY(QDir::setCurrent(folder.path()));
    WriteFile(folder, name, kData + "\n:0400000300003800C1\n" + kEnd + "\n");
    const FileCheck check = FileCheck::Of(name);
    // The next lines dereference the stop. QVERIFY returns from the test when there is none.
    QVERIFY(check.Stop());
    QCOMPARE(check.Stop()->Remedy, command);
    QVERIFY2(check.Stop()->Advice.contains(" with " + command + ", then program the copy."),
             qPrintable(check.Stop()->Advice));
  }

  // The refusal is the run's own, word for word.
  void refusalIsTheRuns() {
    // The line has 18 characters, one checksum digit short, which the check and the run both
    // refuse.
    const QString path = WriteFile(folder, "check.hex", ":0400000001020304F\n" + kEnd);
    const FileCheck check = FileCheck::Of(path);
    QCOMPARE(check.Findings.size(), 1);
    try {
      CheckRecordLines(FirmwareFile::Load(path));
      // Without this a run that accepted the line would pass the test, since the comparisons are
      // in the handler.
      QFAIL("a run takes the line");
    } catch (const RecordRefusal& refusal) {
      QCOMPARE(check.Findings.first().Text, refusal.Finding());
      QCOMPARE(refusal.what(), (refusal.Finding() + " Nothing was sent to the Pod.").toStdString());
    }
  }

  void summary_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("lowest");  // -1: none
    QTest::addColumn<int>("highest");
    QTest::addColumn<bool>("overlap");
    QTest::addColumn<int>("sum");
    // The end record counts as a record line but adds no data, hence 2 records and 4 bytes. The
    // sum covers the data bytes alone: 01+02+03+04 = 000A.
    QTest::newRow("one record") << kData + "\n" + kEnd << 2 << 4 << 0 << 3 << false << 0x000A;
    QTest::newRow("only the end record") << kEnd << 1 << 0 << -1 << -1 << false << 0;
    // The first record carries 3A where its bytes call for CA, and its data still counts. The
    // addresses run from 0100 to 2001, and the gap between the records is not reported in any way.
    QTest::newRow("two records, gap between")
        << ":0201000011223A\n:02200000AABB7B\n" + kEnd << 3 << 4 << 0x0100 << 0x2001 << false
        << 0x11 + 0x22 + 0xAA + 0xBB;
    // The records cover 0010-0011 and 0011-0012. The shared address 0011 counts twice, so there
    // are 4 bytes on 3 addresses, and the sum takes in both values.
    QTest::newRow("overlapping by one byte")
        << ":0200100011223A\n:0200110033447A\n" + kEnd << 3 << 4 << 0x10 << 0x12 << true
        << 0x11 + 0x22 + 0x33 + 0x44;
    // The record starts at FFFF, so its second byte wraps round to 0000. Lowest and highest must
    // come from the address of each byte: start plus length would give 0x10000.
    QTest::newRow("across the top of the address space")
        << ":02FFFF00ABCD86\n" + kEnd << 2 << 2 << 0x0000 << 0xFFFF << false << 0xAB + 0xCD;
    // Three records of 128 bytes each, 256 digits apiece, fill 0000-017F. The sum is 384 * 255 =
    // 97920, which less 65536 leaves 32384, or 7E80.
    QTest::newRow("sum wraps at 16 bits")
        << ":80000000" + QByteArray(256, 'F') + "80\n:80008000" + QByteArray(256, 'F') +
               "00\n:80010000" + QByteArray(256, 'F') + "7F\n" + kEnd
        << 4 << 384 << 0 << 0x17F << false << (384 * 0xFF) % 0x10000;
    QTest::newRow("read on past an extended segment address on line 1")
        << ":020000020000FC\n" + kData + "\n" + kEnd << 3 << 4 << 0 << 3 << false << 0x000A;
    // The last record, after the end record, counts among the 5 record lines, but its 2 bytes are
    // left out of the other figures: otherwise the highest address would be 0021 instead of 0011.
    QTest::newRow("read on past a start address, to the end record")
        << kData + "\n:0400000300003800C1\n:0200100011223A\n" + kEnd + "\n:0200200011222A" << 5 << 6
        << 0 << 0x11 << false << 0x0A + 0x11 + 0x22;
    // A segment is multiplied by 16, so 1000 gives a base of 0x10000 and the four bytes end at
    // 0x10003. In the next row a linear address is multiplied by 0x10000, so 0002 gives 0x20000.
    QTest::newRow("a segment moves the addresses after it")
        << ":020000021000EC\n" + kData + "\n" + kEnd << 3 << 4 << 0x10000 << 0x10003 << false
        << 0x000A;
    QTest::newRow("a linear address moves them by 64 KB steps")
        << kData + "\n:020000040002F8\n" + kData + "\n" + kEnd << 4 << 8 << 0 << 0x20003 << false
        << 0x0014;
    QTest::newRow("the same offset in another segment does not overlap")
        << kData + "\n:020000021000EC\n" + kData + "\n:020000020000FC\n:0200040011223A\n" + kEnd
        << 6 << 10 << 0 << 0x10003 << false << 0x0014 + 0x33;
    // The last data record covers 0002-0003, inside the first record's 0000-0003, with a record in
    // another segment between them. Comparing each record with just the one before it would miss
    // this.
    QTest::newRow("back in the first segment, an overlap")
        << kData + "\n:020000021000EC\n" + kData + "\n:020000020000FC\n:0200020011223A\n" + kEnd
        << 6 << 10 << 0 << 0x10003 << true << 0x0014 + 0x33;
    // The extra record is still one of the 3 record lines. It is the bytes, addresses, overlap and
    // sum that leave it out.
    QTest::newRow("records after the end record do not count")
        << kData + "\n" + kEnd + "\n:0200100011223A" << 3 << 4 << 0 << 3 << false << 0x000A;
  }
  void summary() {
    QFETCH(QByteArray, text);
    QFETCH(int, records);
    QFETCH(int, bytes);
    QFETCH(int, lowest);
    QFETCH(int, highest);
    QFETCH(bool, overlap);
    QFETCH(int, sum);
    const FileCheck check = FileCheck::Of(WriteFile(folder, "check.hex", text));
    QCOMPARE(check.RecordLines, records);
    QCOMPARE(check.DataBytes, bytes);
    // The addresses are optional, and a file without data has none. Zero is a real address, so -1
    // stands for none in the table.
    QCOMPARE(check.LowestAddress ? int(*check.LowestAddress) : -1, lowest);
    QCOMPARE(check.HighestAddress ? int(*check.HighestAddress) : -1, highest);
    QCOMPARE(check.Overlap, overlap);
    QCOMPARE(int(check.Sum), sum);
  }

  void report() {
    // This file brings together a refusal, printed under "file:", and a stop with its advice on an
    // indented line. The broken record counts as a record line but gives no data, not even its
    // three readable bytes. The file has no end record either, and the expected report does not
    // mention that.
    const QString path =
        WriteFile(folder, "check.hex", ":04000000010203GGF2\n;\n:020000040000FA\n");
    const FileCheck check = FileCheck::Of(path);
    QCOMPARE(CheckReport(check),
             "file: Line 1 of \"" + path +
                 "\" cannot be sent: column 16 holds \"G\" where data byte 4 needs a "
                 "hexadecimal digit.\n"
                 "line 3, column 8: record type 04, an extended linear address: the Pod takes "
                 "16-bit addresses only; a run stops here with \"Bad Final Line\", before any "
                 "data\n"
                 "  No copy can be written: line 1 is not a whole record.\n"
                 "Record lines: 2\n"
                 "Data bytes: 0\n"
                 "Lowest address: none\n"
                 "Highest address: none\n"
                 "Overlapping records: no\n"
                 "Sum of the data bytes: 0000 (the Pod should answer \"(0000\")\n"
                 "A run would not send the whole file.\n");
  }

  // A record whose checksum does not match its bytes is reported where it stands, with what was
  // found and what its bytes call for; a run still sends it as it is.
  void wrongRecordChecksums_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("findings");  // "line:column found expected"
    QTest::newRow("one record, one off")
        << ":0400000001020304F3\n" + kEnd << QStringList{"1:18 F3 F2"};
    // The first record's 47 is right, since 02+01+12+A4 = B9, so lower-case digits alone give no
    // finding. The second adds up to 17B, whose low byte 7B calls for 85. The checksum found is
    // shown in upper case, C4 for "c4".
    QTest::newRow("lower-case digits compared by value")
        << ":0201000012a447\n:02010000ABCDc4\n" + kEnd << QStringList{"2:14 C4 85"};
    // With no data the checksum follows the record type directly, at column 10. In general it is
    // at 10 plus twice the byte count.
    QTest::newRow("no data bytes") << ":00010000FE\n" + kEnd << QStringList{"1:10 FE FF"};
    QTest::newRow("two wrong, counted in file lines")
        << "; image\n:0201000011223A\n\n:02200000AABB7B\n" + kEnd
        << QStringList{"2:14 3A CA", "4:14 7B 79"};
    // 80 + 128 * FF is 8000 in hexadecimal, with a low byte of 00. The expected checksum must then
    // be 00, not the 100 that a plain subtraction from 100 gives. The column is 10 + 256 = 266.
    QTest::newRow("bytes that add up to 00 call for 00")
        << ":80000000" + QByteArray(256, 'F') + "80\n" + kEnd << QStringList{"1:266 80 00"};
  }
  void wrongRecordChecksums() {
    QFETCH(QByteArray, text);
    QFETCH(QStringList, findings);
    const FileCheck check = FileCheck::Of(WriteFile(folder, "check.hex", text));
    QStringList found;
    for (const FileCheck::Finding& finding : check.Findings) {
      // Other kinds of finding are passed over here but do not go unnoticed: the comparison of
      // sizes below fails if there are any.
      if (!finding.RunGoesOn) continue;
      const QRegularExpression words(
          "record checksum (..), where the record's bytes call for "
          "(..): a run sends it unchanged and the Pod judges it");
      const QRegularExpressionMatch match = words.match(finding.Text);
      QVERIFY2(match.hasMatch(), qPrintable(finding.Text));
      found << QStringLiteral("%1:%2 %3 %4")
                   .arg(finding.Line)
                   .arg(finding.Column)
                   .arg(match.captured(1), match.captured(2));
    }
    QCOMPARE(found, findings);
    QCOMPARE(check.Findings.size(), findings.size());
    // A wrong checksum does not keep the run from sending the whole file, yet the check still ends
    // with status 1. The two answers therefore differ here, unlike in findings().
    QVERIFY(check.WholeFileSent());
    QCOMPARE(CheckStatus(check), findings.isEmpty() ? 0 : 1);
  }

  void unreadableFileThrows() {
    // No test writes this name into the folder. A file that cannot be read must throw and not come
    // back as a check of an empty file, which would report "No Commands".
    QVERIFY_THROWS_EXCEPTION(UploadError, FileCheck::Of(folder.filePath("missing.hex")));
  }
};

QTEST_MAIN(FileCheckTest)
#include "tst_FileCheck.moc"
