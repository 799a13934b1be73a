/*
 * Checks what FirmwareFile::Load keeps of a file's bytes and which files it refuses. The first
 * tests compare the record lines, their total length and their line numbers in the file for many
 * kinds of line ends, comments and stray bytes. The later ones cover refusals, from indented
 * records to folders, pipes, devices and files over the size limit. The last two use flock to show
 * that a writer's lock blocks a load and that no lock remains after one. Slots write into one
 * temporary folder and mostly reuse one file name, so each writes its file before loading it.
 */
#include "FirmwareFile.h"
#include "TemporaryFile.h"
#include "ThrownText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kData1 = ":10010000214601360121470136007EFE09D2190140";
const QByteArray kData2 = ":100110002146017E17C20001FF5F16002148011928";
const QByteArray kEnd = ":00000001FF";

// Stops at Count(), since Line throws beyond it. Turning each line into a QByteArray gives a list
// of the same type as the rows hold, so one QCOMPARE covers number, order and content.
QList<QByteArray> LinesOf(const FirmwareFile& file) {
  QList<QByteArray> lines;
  for (qsizetype i = 0; i < file.Count(); ++i) lines << file.Line(i).toByteArray();
  return lines;
}

}  // namespace

class FirmwareFileTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir;

 private slots:
  void initTestCase() { QVERIFY(dir.isValid()); }

  void keepsRecordLines_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<qint32>("totalChars");

    const QList<QByteArray> program{kData1, kData2, kEnd};
    // Each line counts one more than its length: 43 + 1 for a data record, 11 + 1 for the end
    // record. The extra one is the same for CR LF, for a single character and for a last line
    // without an end, so the rows below share this total.
    const qint32 programChars = 44 + 44 + 12;
    QTest::newRow("CR LF") << kData1 + "\r\n" + kData2 + "\r\n" + kEnd + "\r\n"
                           << program << programChars;
    QTest::newRow("LF") << kData1 + "\n" + kData2 + "\n" + kEnd + "\n" << program << programChars;
    QTest::newRow("CR") << kData1 + "\r" + kData2 + "\r" + kEnd + "\r" << program << programChars;
    QTest::newRow("mixed ends, none at the end")
        << kData1 + "\r" + kData2 + "\n" + kEnd << program << programChars;
    // The line with " 10 :" is dropped without a refusal because something other than blanks and
    // tabs stands before its colon; with blanks alone, loading would throw.
    QTest::newRow("blank and comment lines vanish")
        << "; build 17\r\nFirmware for the Pod\r\n\r\n   \r\n\t\r\n" + kData1 +
               "\r\n 10 :" + kData2 + "\r\n" + kEnd + "\r\n// end\r\n"
        << QList<QByteArray>{kData1, kEnd} << 44 + 12;
    QTest::newRow("a byte order mark before the first line")
        << "\xEF\xBB\xBF" + kData1 + "\r\n" + kEnd << QList<QByteArray>{kData1, kEnd} << 44 + 12;
    QTest::newRow("a byte order mark alone")
        << QByteArray("\xEF\xBB\xBF") << QList<QByteArray>{} << 0;
    // Only at the very start of the file is the mark skipped. Here it makes the second line begin
    // with a byte other than ":", so the end record is dropped like a comment and only 43 + 1
    // characters remain.
    QTest::newRow("a byte order mark further on is text")
        << kData1 + "\r\n\xEF\xBB\xBF" + kEnd << QList<QByteArray>{kData1} << 44;
    QTest::newRow("LF CR leaves an empty line")
        << kData1 + "\n\r" + kData2 + "\n\r" + kEnd << program << programChars;
    QTest::newRow("CR CR leaves an empty line")
        << kData1 + "\r\r" + kData2 + "\r\r" + kEnd << program << programChars;
    QTest::newRow("only the end record, with a line end") << kEnd + "\r\n"
                                                          << QList<QByteArray>{kEnd} << 12;
    QTest::newRow("only the end record, without a line end")
        << kEnd << QList<QByteArray>{kEnd} << 12;
    QTest::newRow("lines stay unchanged: case, trailing blanks, anything after the record")
        << QByteArray(":0000000aF5  \r\n:00000001ff\r\n:ZZ garbage;\t\r\n")
        << QList<QByteArray>{":0000000aF5  ", ":00000001ff", ":ZZ garbage;\t"} << 14 + 12 + 14;
    // Loading gives the end record no special meaning; where the data stops is left to whoever
    // uses the lines.
    QTest::newRow("records after the end record stay, in file order")
        << kData2 + "\n" + kEnd + "\n" + kData1 + "\n"
        << QList<QByteArray>{kData2, kEnd, kData1} << programChars;
    QTest::newRow("a lone colon is a record line")
        << QByteArray(":\r\n") << QList<QByteArray>{":"} << 2;
    QTest::newRow("a NUL byte ends the text")
        << kData1 + "\r\n" + kEnd + QByteArray("\0\r\n", 3) + kData2 + "\r\n"
        << QList<QByteArray>{kData1, kEnd} << 44 + 12;
    // The NUL is joined on as its own QByteArray with a length, since "\001" in one literal would
    // be a single octal escape. The seven characters before it stay as a line and count 7 + 1.
    QTest::newRow("a NUL inside a line cuts it")
        << kData1 + "\r\n:000000" + QByteArray("\0", 1) + "01FF\r\n"
        << QList<QByteArray>{kData1, ":000000"} << 44 + 8;
    QTest::newRow("a NUL first leaves nothing")
        << QByteArray("\0", 1) + kEnd << QList<QByteArray>{} << 0;
    QTest::newRow("no record line")
        << QByteArray("hello\r\nworld\r\n 10 :00000001FF\r\n") << QList<QByteArray>{} << 0;
    QTest::newRow("only line ends") << QByteArray("\r\n\n\r\r") << QList<QByteArray>{} << 0;
    QTest::newRow("empty file") << QByteArray() << QList<QByteArray>{} << 0;
    const QByteArray megabyte = ':' + QByteArray(1 << 20, 'A');
    QTest::newRow("lines of a megabyte")
        << megabyte + "\r\n" + megabyte + "\n" + kEnd << QList<QByteArray>{megabyte, megabyte, kEnd}
        << 2 * ((1 << 20) + 2) + 12;
  }
  void keepsRecordLines() {
    QFETCH(QByteArray, content);
    QFETCH(QList<QByteArray>, lines);
    QFETCH(qint32, totalChars);
    const FirmwareFile file = FirmwareFile::Load(WriteFile(dir, "firmware.hex", content));
    QCOMPARE(LinesOf(file), lines);
    QCOMPARE(file.TotalChars(), totalChars);
  }

  void recordLinesKnowTheirPlaceInTheFile_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<qint32>>("fileLines");
    QTest::newRow("CR LF") << "; title\r\n" + kData1 + "\r\n\r\n" + kEnd << QList<qint32>{2, 4};
    QTest::newRow("LF CR and CR CR leave an empty line between")
        << kData1 + "\n\r" + kData2 + "\r\r" + kEnd << QList<qint32>{1, 3, 5};
    QTest::newRow("CR, then CR LF") << kData1 + "\r\r\n" + kEnd << QList<qint32>{1, 3};
    QTest::newRow("after a byte order mark")
        << "\xEF\xBB\xBF" + kData1 + "\n" + kEnd << QList<qint32>{1, 2};
  }
  void recordLinesKnowTheirPlaceInTheFile() {
    QFETCH(QByteArray, content);
    QFETCH(QList<qint32>, fileLines);
    const FirmwareFile file = FirmwareFile::Load(WriteFile(dir, "firmware.hex", content));
    QList<qint32> seen;
    // FileLine takes the same index from 0 as Line but answers with a line number that counts from
    // 1 and includes the dropped lines.
    for (qsizetype i = 0; i < file.Count(); ++i) seen << file.FileLine(i);
    QCOMPARE(seen, fileLines);
  }

  // A record line that does not begin at the line's start would vanish with its record, and a
  // run would burn the rest as if nothing were missing.
  void indentedRecordLineIsRefusedByItsNumber_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("fileLine");
    QTest::newRow("blanks") << kData1 + "\r\n  " + kData2 + "\r\n" + kEnd << 2;
    QTest::newRow("a tab") << kData1 + "\r\n\r\n\t" + kData2 + "\r\n" + kEnd << 3;
    QTest::newRow("blanks and tabs, CR only") << kData1 + "\r \t " + kData2 + "\r" + kEnd << 2;
    // Neither its place after the end record nor its being cut short spares the line: blanks
    // before a colon are enough.
    QTest::newRow("after the end record") << kData1 + "\n" + kEnd + "\n\n :00" << 4;
    QTest::newRow("the only record") << QByteArray(" :00000001FF") << 1;
  }
  void indentedRecordLineIsRefusedByItsNumber() {
    QFETCH(QByteArray, content);
    QFETCH(int, fileLine);
    const QString path = WriteFile(dir, "firmware.hex", content);
    QCOMPARE(ThrownText([&] { FirmwareFile::Load(path); }),
             QStringLiteral("Line %1 of \"%2\" has blanks or tabs before its \":\"; a record line "
                            "must begin with \":\". Nothing was sent to the Pod.")
                 .arg(fileLine)
                 .arg(path));
  }

  void askingPastTheLastLineThrows_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("data records without the end record")
        << "firmware.hex" << kData1 + "\r\n" + kData2 + "\r\n";
    QTest::newRow("no record line") << "firmware.hex" << QByteArray("nothing here\r\n");
    // The name is put in as it is: its "%1" is no place for the line's number.
    QTest::newRow("a name like a format") << "fw%1.hex" << kData1 + "\r\n";
  }
  void askingPastTheLastLineThrows() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    const QString path = WriteFile(dir, name, content);
    const FirmwareFile file = FirmwareFile::Load(path);
    QCOMPARE(
        ThrownText([&] { file.Line(file.Count()); }),
        "The file \"" + path + "\" has no record line " + QString::number(file.Count() + 1) + ".");
  }

  // The object that Load returns is gone once the emplace statement ends. Line must then read from
  // storage that the held object owns, not from the temporary's.
  void linesOutliveTheMove() {
    std::optional<FirmwareFile> held;
    held.emplace(FirmwareFile::Load(WriteFile(dir, "firmware.hex", kData1 + "\n" + kEnd)));
    QCOMPARE(held->Line(1), kEnd);
  }

  // Refused before anything is read, and without waiting: opening a FIFO that nobody writes
  // must not hang, and a device or a huge file must not fill the memory.
  void unreadableFileThrowsNamingIt_data() {
    // Relative names are completed by the slot with the temporary folder; an absolute path is used
    // as it stands.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing.hex"
                             << "No such file or directory";
    QTest::newRow("a folder") << "folder.hex"
                              << "it is a directory, not a file";
    QTest::newRow("a FIFO") << "fifo.hex"
                            << "it is a FIFO (a named pipe), not a regular file";
    QTest::newRow("a device") << "/dev/zero"
                              << "it is a device, not a regular file";
    // 64 * 1024 * 1024 is 67108864, so this file is one byte over.
    QTest::newRow("larger than the limit")
        << "huge.hex"
        << "it holds 67108865 bytes, more than the 64 MiB that a firmware file may have";
  }
  void unreadableFileThrowsNamingIt() {
    QFETCH(QString, path);
    QFETCH(QString, reason);
    QVERIFY(QDir(dir.path()).mkpath("folder.hex"));
    const QString fifo = dir.filePath("fifo.hex");
    // The slot runs once per row, so its setup must bear repeating: mkfifo fails on a name that
    // exists, hence the test before it, while mkpath accepts a folder already there.
    QVERIFY(QFile::exists(fifo) || ::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QFile huge(dir.filePath("huge.hex"));
    // resize sets the length without the test having to write 64 MiB of content.
    QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(FirmwareFile::kSizeLimit + 1));
    huge.close();
    if (QDir::isRelativePath(path)) path = dir.filePath(path);
    QCOMPARE(ThrownText([&] { FirmwareFile::Load(path); }),
             QStringLiteral("Cannot read the file \"%1\": %2. Nothing was sent to the Pod.")
                 .arg(path, reason));
  }

  void aFileAtTheLimitIsRead() {
    const QString path = WriteFile(dir, "firmware.hex", kEnd);
    QFile file(path);
    // ReadWrite keeps the end record already in the file, where WriteOnly alone would empty it.
    // The bytes that resize adds are zeros, and the first of them ends the text, so one line is
    // left. The limit itself is still allowed.
    QVERIFY(file.open(QIODevice::ReadWrite) && file.resize(FirmwareFile::kSizeLimit));
    file.close();
    const FirmwareFile firmware = FirmwareFile::Load(path);
    QCOMPARE(LinesOf(firmware), QList<QByteArray>{kEnd});
  }

  void aWriterHoldingItsLockKeepsTheFileFromBeingRead() {
    const QString path = WriteFile(dir, "firmware.hex", kEnd);
    const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY);
    QVERIFY(writer >= 0);
    // flock belongs to the open file, not to the process, so this lock also stands against the
    // separate open that Load makes within the same program. LOCK_NB makes the test fail rather
    // than wait.
    QCOMPARE(::flock(writer, LOCK_EX | LOCK_NB), 0);
    const QString text = ThrownText([&] { FirmwareFile::Load(path); });
    ::close(writer);
    // Checked only after the writer is closed, because a failing check leaves the slot at once.
    // The path is all that is asked of the message; the full text is printed if it is absent.
    QVERIFY2(text.contains('"' + path + '"'), qPrintable(text));
  }

  void theLockEndsWithTheRead() {
    const QString path = WriteFile(dir, "firmware.hex", kEnd);
    const FirmwareFile file = FirmwareFile::Load(path);
    const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY);
    QVERIFY(writer >= 0);
    // An exclusive lock is granted at once only if nobody else holds one, and the loaded object is
    // still alive here: the lock must end with the read, not with the object. The result is kept
    // so that the descriptor is closed before it is compared.
    const int locked = ::flock(writer, LOCK_EX | LOCK_NB);
    ::close(writer);
    QCOMPARE(locked, 0);
    QCOMPARE(file.Count(), 1);
  }
};

QTEST_APPLESS_MAIN(FirmwareFileTest)
#include "tst_FirmwareFile.moc"
