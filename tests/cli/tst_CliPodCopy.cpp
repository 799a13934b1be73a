// kestrel-cli check --pod-copy against the simulated Pod: each copy burns with the original's
// data records on the wire; data the Pod cannot hold leaves no copy; and the files a program
// run refuses before the port opens.

#include "CliBench.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <algorithm>

#include <sys/stat.h>

namespace {

const QByteArray kEnd = ":00000001FF";
const QByteArray kBurn = "/0000\r";

QByteArray Read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// The data records of a file as given, in file order.
QByteArrayList DataRecords(const QByteArrayList& lines) {
  QByteArrayList data;
  for (const QByteArray& line : lines)
    if (line.mid(7, 2) == "00") data << line;
  return data;
}

// A record as a Pod of whole-line mode receives it: the line, its checksum again, CR.
QByteArray WholeLine(const QByteArray& line) {
  const int count = line.mid(1, 2).toInt(nullptr, 16);
  return line + line.mid(2 * count + 9, 2) + '\r';
}

}  // namespace

class CliPodCopyTest : public QObject {
  Q_OBJECT

 private slots:
  // copy: the copy's record lines, before the end record; empty: the original's data records.
  void copyBurnsTheOriginalsData_data() {
    QTest::addColumn<QByteArrayList>("original");
    QTest::addColumn<QByteArrayList>("copy");
    QTest::addColumn<QStringList>("said");  // parts of what the command says it did
    const QByteArrayList data{":100000000C9434000C9446000C9446000C9446006A",
                              ":100010000C9446000C9446000C9446000C94460048",
                              ":0A0020000C9446000C944600FFFF0C"};
    QTest::newRow("a trailing start segment address")
        << (data + QByteArrayList{":0400000300003800C1", kEnd}) << QByteArrayList{}
        << QStringList{"Extended or start address records left out: 1."};
    QTest::newRow("a leading extended linear address of 0 and a trailing start linear address")
        << (QByteArrayList{":020000040000FA"} + data + QByteArrayList{":04000005000000CD2A", kEnd})
        << QByteArrayList{} << QStringList{"Extended or start address records left out: 2."};
    QTest::newRow("an extended segment address of 0")
        << (QByteArrayList{":020000020000FC"} + data + QByteArrayList{kEnd}) << QByteArrayList{}
        << QStringList{"left out: 1."};
    // Base 0100 puts offset 0000 at 1000: the same bytes at their own addresses, with the
    // checksums their new addresses call for; a later base of 0 leaves records as they are.
    QTest::newRow("an extended segment address that moves data below 64 KB")
        << QByteArrayList{":020000020100FB",
                          ":100000000C9434000C9446000C9446000C9446006A",
                          ":0A0020000C9446000C944600FFFF0C",
                          ":020000020000FC",
                          ":0400400001020304B2",
                          kEnd}
        << QByteArrayList{":101000000C9434000C9446000C9446000C9446005A",
                          ":0A1020000C9446000C944600FFFFFC", ":0400400001020304B2"}
        << QStringList{
               "Data records that a base moves, written at their own addresses with "
               "their checksums: 2."};
    QTest::newRow("an end record with a start address")
        << (data + QByteArrayList{":0000C3013C"}) << QByteArrayList{}
        << QStringList{"The end record written as :00000001FF."};
    // As in a bootloader whose version word is written twice: the Pod burns both in file
    // order, as it would the original's.
    QTest::newRow("overlapping records")
        << QByteArrayList{":103FF0000C9434000C9446000C9446000C9446003B",
                          ":023FFE000208B7",
                          ":107FF0000C9434000C9446000C9446000C944600FB",
                          ":027FFE00020877",
                          ":0400000300007E007B",
                          kEnd}
        << QByteArrayList{}
        << QStringList{"Records overlap at 0x3FFE-0x3FFF, 0x7FFE-0x7FFF: they stay as they are"};
    QTest::newRow("blanks after every line, lines after the end record")
        << QByteArrayList{data[0] + "  ", kEnd + "  ", data[1]} << QByteArrayList{data[0] + "  "}
        << QStringList{"The end record written as :00000001FF.",
                       "Record lines after the end record left out, as a run does not send them: "
                       "1."};
  }
  void copyBurnsTheOriginalsData() {
    QFETCH(QByteArrayList, original);
    QFETCH(QByteArrayList, copy);
    QFETCH(QStringList, said);
    if (copy.isEmpty()) copy = DataRecords(original);
    CliBench bench;
    PodSimulator& com5 = bench.AddPod(5, QuickPod());
    const QString file = bench.WriteFile("fw.hex", original);
    const QString copyName = bench.Folder() + "/fw-pod.hex";

    const CliResult written = bench.Run({"check", "--pod-copy", copyName, file});
    QVERIFY2(written.status == 0, written.err.constData());
    const QString out = QString::fromLocal8Bit(written.out);
    QVERIFY2(out.startsWith(QString("Wrote \"%1\": %2 record lines, the data records of \"%3\" in "
                                    "file order and the end record, read back the same.\n")
                                .arg(copyName, QString::number(copy.size() + 1), file)),
             qPrintable(out));
    for (const QString& part : said) QVERIFY2(out.contains(part), qPrintable(out));
    QCOMPARE(Read(copyName), (copy + QByteArrayList{kEnd}).join('\n') + '\n');

    const CliResult checked = bench.Run({"check", copyName});
    QVERIFY2(checked.status == 0, checked.out.constData());
    const CliResult burned = bench.Run({"program", "--port", "5", copyName});
    QVERIFY2(burned.status == 0, burned.err.constData());
    QByteArray wire = "|V";
    for (const QByteArray& line : copy) wire += WholeLine(line);
    QCOMPARE(com5.Received(), wire + kEnd + kBurn);

    // Where the record the Pod cannot take comes after all the data, the original sent as it
    // is puts the same data records on the wire before it stops there.
    const qsizetype stop =
        std::find_if(original.cbegin(), original.cend(),
                     [](const QByteArray& line) { return line.mid(7, 2) != "00"; }) -
        original.cbegin();
    if (copy != DataRecords(original) || original.lastIndexOf(copy.constLast()) > stop) return;
    const qsizetype before = com5.Received().size();
    const CliResult asIs = bench.Run({"program", "--port", "5", "--send-as-is", file});
    QCOMPARE(asIs.status, 4);
    QCOMPARE(com5.Received().mid(before), wire + "\x1b");
  }

  // Data at or above 64 KB has no place in the Pod: no copy, the range and what usually puts
  // data there, and a file already standing under the copy's name left as it was.
  void noCopyForDataAbove64KB_data() {
    QTest::addColumn<QByteArrayList>("original");
    QTest::addColumn<QString>("why");
    const QByteArray data = ":100000000C9434000C9446000C9446000C9446006A";
    QTest::newRow("an EEPROM section at 0x810000")
        << QByteArrayList{data, ":02000004008179", ":04000000FFFFFFFF00", kEnd}
        << "No copy can help: data at 0x810000-0x810003 lies at or above 64 KB, beyond the Pod's "
           "16-bit addresses, and would be lost. What usually puts it there: an EEPROM section, "
           "which avr-objcopy puts at 0x810000: build the HEX file with -R .eeprom.";
    QTest::newRow("flash linked at 0x08000000")
        << QByteArrayList{":020000040800F2", data, ":04000005080000ED02", kEnd}
        << "No copy can help: data at 0x08000000-0x0800000F lies at or above 64 KB, beyond the "
           "Pod's 16-bit addresses, and would be lost. What usually puts it there: flash linked "
           "at 0x08000000: the program was linked for another part.";
    QTest::newRow("tables that run on above 0xFFFF, and a boot section")
        << QByteArrayList{":10FFF0000C9434000C9446000C9446000C9446007B",
                          ":020000040001F9",
                          data,
                          ":020000021000EC",
                          ":10E000000C9434000C9446000C9446000C9446008A",
                          kEnd}
        << "No copy can help: data at 0x010000-0x01000F, 0x01E000-0x01E00F lies at or above 64 KB, "
           "beyond the Pod's 16-bit addresses, and would be lost. What usually puts it there: a "
           "boot section or tables above 64 KB: the program was linked for another part.";
  }
  void noCopyForDataAbove64KB() {
    QFETCH(QByteArrayList, original);
    QFETCH(QString, why);
    CliBench bench;
    const QString file = bench.WriteFile("fw.hex", original);
    const QString copyName = bench.Folder() + "/fw-pod.hex";
    const CliResult refused = bench.Run({"check", "--pod-copy", copyName, file});
    QCOMPARE(refused.status, 1);
    QVERIFY(refused.out.isEmpty());
    QCOMPARE(QString::fromLocal8Bit(refused.err),
             QString("\"%1\": %2 Nothing was written to \"%3\".\n").arg(file, why, copyName));
    QVERIFY(!QFile::exists(copyName));
    // The check names the same reason where its remedy would stand, and gives no command.
    const CliResult check = bench.Run({"check", "--json", file});
    const QJsonObject report = QJsonDocument::fromJson(check.out).object();
    QVERIFY(report.value("findings").toArray().first().toObject().value("remedy").isNull());

    QVERIFY(QFile(copyName).open(QIODevice::WriteOnly));
    QCOMPARE(bench.Run({"check", "--pod-copy", copyName, file}).status, 1);
    QCOMPARE(Read(copyName), QByteArray());
  }

  // A name that can never take the copy is a usage error before anything is read or written.
  void copyNameRefused_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");  // %1: the copy's name, %2: the firmware file
    QTest::newRow("the firmware file itself")
        << "same"
        << "\"%1\" is the firmware file \"%2\": the copy is a file of its own";
    QTest::newRow("a link to the firmware file")
        << "link"
        << "\"%1\" is the firmware file \"%2\": the copy is a file of its own";
    QTest::newRow("a folder") << "folder"
                              << "\"%1\" is not a regular file (a device, FIFO, socket or "
                                 "folder): a log is only ever written to a file of its own";
    QTest::newRow("a FIFO") << "fifo"
                            << "\"%1\" is not a regular file (a device, FIFO, socket or "
                               "folder): a log is only ever written to a file of its own";
  }
  void copyNameRefused() {
    QFETCH(QString, kind);
    QFETCH(QString, error);
    CliBench bench;
    const QByteArrayList lines{":0400000300003800C1", kEnd};
    const QString file = bench.WriteFile("fw.hex", lines);
    QString copyName = bench.Folder() + "/copy";
    if (kind == "same") copyName = file;
    if (kind == "link") QVERIFY(QFile::link(file, copyName));
    if (kind == "folder") QVERIFY(QDir().mkdir(copyName));
    if (kind == "fifo") QCOMPARE(::mkfifo(QFile::encodeName(copyName).constData(), 0600), 0);
    const CliResult refused = bench.Run({"check", "--pod-copy", copyName, file});
    QCOMPARE(refused.status, 2);
    QCOMPARE(QString::fromLocal8Bit(refused.err),
             "kestrel-cli: --pod-copy: " + error.replace("%1", copyName).replace("%2", file) +
                 "\nTry 'kestrel-cli check --help'.\n");
    QCOMPARE(Read(file), lines.join("\r\n") + "\r\n");
  }

  void json() {
    CliBench bench;
    const QString file = bench.WriteFile("fw.hex", {":0400000300003800C1", kEnd});
    const QString copyName = bench.Folder() + "/fw-pod.hex";
    const CliResult written = bench.Run({"check", "--json", "--pod-copy", copyName, file});
    QCOMPARE(written.status, 0);
    const QJsonObject object = QJsonDocument::fromJson(written.out).object();
    QCOMPARE(object.value("type").toString(), "pod_copy");
    QCOMPARE(object.value("written").toBool(), true);
    QCOMPARE(object.value("copy").toString(), copyName);
    QCOMPARE(Read(copyName), kEnd + '\n');
  }

  // A file that a run would not send is refused before the port opens: the Pod gets nothing,
  // and --json still tells which file was read.
  void programRefusesBeforeThePortOpens_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("sendAsIs");
    QTest::addColumn<QString>("first");  // the refusal's first line; %1 is the file
    const QString noRecordLine =
        "The file \"%1\" holds no record line: no line begins with \":\": a run ends at once "
        "with \"No Commands\". Nothing was sent to the Pod.";
    QTest::newRow("a README") << QByteArray("Kestrel\n\nUploads firmware.\n") << false
                              << noRecordLine;
    QTest::newRow("a README, sent as it is")
        << QByteArray("Kestrel\n\nUploads firmware.\n") << true << noRecordLine;
    QTest::newRow("random bytes") << QByteArray("\x01\xFE\x7F\x80 ;\r\n\x02\x03", 10) << false
                                  << noRecordLine;
    QTest::newRow("a start address")
        << QByteArray(":0400000300003800C1\r\n:00000001FF\r\n") << false
        << "Line 1 of \"%1\", column 8: record type 03, a start segment address: the Pod has no "
           "use for a start address; a run stops here with \"Bad Final Line\", before any data. "
           "Nothing was sent to the Pod (--send-as-is sends the file as it is).";
  }
  void programRefusesBeforeThePortOpens() {
    QFETCH(QByteArray, content);
    QFETCH(bool, sendAsIs);
    QFETCH(QString, first);
    CliBench bench;
    PodSimulator& com5 = bench.AddPod(5, QuickPod());
    const QString file = bench.Folder() + "/fw.hex";
    QFile written(file);
    QVERIFY(written.open(QIODevice::WriteOnly));
    written.write(content);
    written.close();
    QStringList arguments{"program", "--port", "5"};
    if (sendAsIs) arguments << "--send-as-is";
    const CliResult text = bench.Run(arguments + QStringList{file});
    QCOMPARE(text.status, 6);
    QCOMPARE(QString::fromLocal8Bit(text.err).section('\n', 1, 1), first.arg(file));
    const CliResult json = bench.Run(arguments + QStringList{"--json", file});
    QCOMPARE(json.status, 6);
    const QJsonObject run = QJsonDocument::fromJson(json.out).object();
    QCOMPARE(run.value("file_sha256").toString(),
             QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    QCOMPARE(run.value("file_size").toInteger(), content.size());
    QCOMPARE(com5.Received(), QByteArray());
  }
};

QTEST_MAIN(CliPodCopyTest)
#include "tst_CliPodCopy.moc"
