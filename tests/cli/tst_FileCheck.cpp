// kestrel-cli check's findings and summary for a table of files.

#include "CheckReport.h"
#include "FileCheck.h"
#include "UploadError.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray kData = ":0400000001020304F2";
const QByteArray kEnd = ":00000001FF";

// "line:column" for each finding.
QStringList Places(const FileCheck& check) {
  QStringList places;
  for (const FileCheck::Finding& finding : check.Findings)
    places << QStringLiteral("%1:%2").arg(finding.Line).arg(finding.Column);
  return places;
}

}  // namespace

class FileCheckTest : public QObject {
  Q_OBJECT

  QTemporaryDir folder;

  QString Write(const QByteArray& text) {
    const QString path = folder.filePath("check.hex");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(text);
    return path;
  }

 private slots:
  void findings_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("places");
    QTest::addColumn<QString>("first");  // a part of the first finding's text
    QTest::newRow("clean, comments and blank lines aside")
        << "; title\r\n\r\n" + kData + "\r\n" + kEnd + "\r\n"
        << QStringList{} << "";
    QTest::newRow("no record line")
        << QByteArray("hello\n") << QStringList{"0:0"} << "\"No Commands\"";
    QTest::newRow("empty file") << QByteArray() << QStringList{"0:0"} << "\"No Commands\"";
    QTest::newRow("byte count") << ":G400000001020304F2\n" + kEnd << QStringList{"1:2"}
                                << "byte count: expected 2 hexadecimal digits, found \"G4\"";
    QTest::newRow("record type") << ":0400000 01020304F2\n" + kEnd << QStringList{"1:8"}
                                 << "record type: expected 2 hexadecimal digits, found \"0 \"";
    QTest::newRow("load address") << ":04-0000001020304F2\n" + kEnd << QStringList{"1:4"}
                                  << "load address";
    QTest::newRow("data bytes 2 and 4")
        << ":0400000001xx03yyF2\n" + kEnd << QStringList{"1:12", "1:16"}
        << "data byte 2: expected 2 hexadecimal digits, found \"xx\"";
    QTest::newRow("cut short in the checksum")
        << ":0400000001020304\n" + kEnd << QStringList{"1:18"}
        << "record checksum: expected 2 hexadecimal digits, found the end of the line";
    QTest::newRow("one checksum digit converts")
        << kData.chopped(1) + "\n" + kEnd << QStringList{} << "";
    QTest::newRow("extended linear address")
        << ":020000040000FA\n" + kData + "\n" + kEnd << QStringList{"1:8"}
        << "record type 04 and not the end record :00000001FF: a run stops here with \"Bad "
           "Final Line\"";
    QTest::newRow("end record in lower case") << kData + "\n:00000001ff\n"
                                              << QStringList{"2:8", "0:0"} << "\"Bad Final Line\"";
    QTest::newRow("no end record") << kData + "\n" << QStringList{"0:0"} << "no end record";
    QTest::newRow("lines after the end record")
        << kData + "\n" + kEnd + "\n" + kData + "\n" + kData + "\n"
        << QStringList{"3:1"}
        << "2 record lines after the end record: a run does not send them and warns \"Extra "
           "Commands\"";
    QTest::newRow("after a NUL nothing counts")
        << kData + "\n" + kEnd + "\n" + QByteArray(1, '\0') + kData << QStringList{} << "";
  }
  void findings() {
    QFETCH(QByteArray, text);
    QFETCH(QStringList, places);
    QFETCH(QString, first);
    const FileCheck check = FileCheck::Of(Write(text));
    QCOMPARE(Places(check), places);
    QCOMPARE(check.WholeFileSent(), places.isEmpty());
    if (!first.isEmpty())
      QVERIFY2(check.Findings.first().Text.contains(first),
               qPrintable(check.Findings.first().Text));
  }

  void summary_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("lowest");  // -1: none
    QTest::addColumn<int>("highest");
    QTest::addColumn<bool>("overlap");
    QTest::addColumn<int>("sum");
    QTest::newRow("one record") << kData + "\n" + kEnd << 2 << 4 << 0 << 3 << false << 0x000A;
    QTest::newRow("only the end record") << kEnd << 1 << 0 << -1 << -1 << false << 0;
    QTest::newRow("two records, gap between")
        << ":0201000011223A\n:02200000AABB7B\n" + kEnd << 3 << 4 << 0x0100 << 0x2001 << false
        << 0x11 + 0x22 + 0xAA + 0xBB;
    QTest::newRow("overlapping by one byte")
        << ":0200100011223A\n:0200110033447A\n" + kEnd << 3 << 4 << 0x10 << 0x12 << true
        << 0x11 + 0x22 + 0x33 + 0x44;
    QTest::newRow("across the top of the address space")
        << ":02FFFF00ABCD86\n" + kEnd << 2 << 2 << 0x0000 << 0xFFFF << false << 0xAB + 0xCD;
    QTest::newRow("sum wraps at 16 bits")
        << ":80000000" + QByteArray(256, 'F') + "80\n:80008000" + QByteArray(256, 'F') +
               "00\n:80010000" + QByteArray(256, 'F') + "7F\n" + kEnd
        << 4 << 384 << 0 << 0x17F << false << (384 * 0xFF) % 0x10000;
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
    const FileCheck check = FileCheck::Of(Write(text));
    QCOMPARE(check.RecordLines, records);
    QCOMPARE(check.DataBytes, bytes);
    QCOMPARE(check.LowestAddress ? int(*check.LowestAddress) : -1, lowest);
    QCOMPARE(check.HighestAddress ? int(*check.HighestAddress) : -1, highest);
    QCOMPARE(check.Overlap, overlap);
    QCOMPARE(int(check.Sum), sum);
  }

  void report() {
    const FileCheck check = FileCheck::Of(Write(":04000000010203GGF2\n" + kEnd));
    QCOMPARE(CheckReport(check),
             QString("record line 1, column 16: data byte 4: expected 2 hexadecimal digits, "
                     "found \"GG\"\n"
                     "Record lines: 2\n"
                     "Data bytes: 0\n"
                     "Lowest address: none\n"
                     "Highest address: none\n"
                     "Overlapping records: no\n"
                     "Sum of the data bytes: 0000 (the Pod should answer \"(0000\")\n"
                     "A run would not send the whole file.\n"));
  }

  void unreadableFileThrows() {
    QVERIFY_THROWS_EXCEPTION(UploadError, FileCheck::Of(folder.filePath("missing.hex")));
  }
};

QTEST_MAIN(FileCheckTest)
#include "tst_FileCheck.moc"
