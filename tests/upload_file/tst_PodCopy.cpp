// The Pod's copy of a firmware file: which lines it holds, and why there is none.

#include "FirmwareFile.h"
#include "PodCopy.h"
#include "TemporaryFile.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// The count, address and type sum to 1, so the checksum is FF, the two's complement of 1 in a
// byte.
const QByteArray kEnd = ":00000001FF";

// A record of these digits (count, address, type, data) with the checksum they call for.
QByteArray R(const QByteArray& digits) {
  // Intel HEX wants all the bytes of a record, checksum included, to sum to 0 modulo 256. For
  // 0400100001020304 the sum is 0x1E, so the record ends in E2.
  quint8 sum = 0;
  // The digits are read in pairs, so their number must be even. The count in them is taken as
  // given, which lets a row build a malformed record with a right checksum.
  for (qsizetype at = 0; at < digits.size(); at += 2)
    sum += quint8(digits.mid(at, 2).toUInt(nullptr, 16));
  // The cast wraps the negated sum into one byte, and the padding keeps two digits when the result
  // is below 0x10. Only the checksum is put in upper case; the caller's digits stay as given.
  return ':' + digits + QByteArray::number(quint8(-sum), 16).toUpper().rightJustified(2, '0');
}

}  // namespace

class PodCopyTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir;

 private slots:
  // When this check fails, Qt Test runs none of the test functions, which need the folder for
  // their files.
  void initTestCase() { QVERIFY(dir.isValid()); }

  void lines_data() {
    QTest::addColumn<QByteArrayList>("file");
    QTest::addColumn<QByteArrayList>("copy");  // the end record last; empty: no copy
    QTest::addColumn<QString>("why");
    const QByteArray data = R("0400100001020304");
    QTest::newRow("a record past 0xFFFF at base 0 stays as it is")
        << QByteArrayList{":02FFFF00ABCD86", kEnd} << QByteArrayList{":02FFFF00ABCD86", kEnd}
        << QString();
    QTest::newRow("address records alone, in lower case: the end record alone")
        << QByteArrayList{R("020000040000").toLower(), R("020000021000").toLower(), kEnd}
        << QByteArrayList{kEnd} << QString();
    // The header and checksum are written anew; the data's digits stay as they were.
    QTest::newRow("a base moves a record of lower-case digits")
        << QByteArrayList{R("020000020010"), ":0200000000ab53", kEnd}
        << QByteArrayList{":0201000000ab52", kEnd} << QString();
    // Segment 0x0100 stands for base 0x1000, so the first data record moves from 0x0010 to 0x1010.
    // The linear base of 0 then replaces that base, and the same record comes out unmoved.
    QTest::newRow("a later base of 0 leaves the records after it as they are")
        << QByteArrayList{R("020000020100"), data, R("020000040000"), data, kEnd}
        << QByteArrayList{R("0410100001020304"), data, kEnd} << QString();
    QTest::newRow("a record of no bytes under a base has nothing to place")
        << QByteArrayList{R("020000040000"), R("020000020100"), R("00002000"), data, kEnd}
        << QByteArrayList{R("0410100001020304"), kEnd} << QString();
    // The bytes sum to 0x1E and call for E2, not FF. Moving the record to 0x1010 would mean giving
    // it a new checksum, so it is refused.
    QTest::newRow("a moved record with a wrong checksum")
        << QByteArrayList{R("020000020100"), ":0400100001020304FF", kEnd} << QByteArrayList{}
        << "No copy can be written: line 2 has a wrong record checksum, which a copy that moves "
           "the record would hide.";
    // At base 0x1000, offsets 0xFFFE and 0xFFFF give 0x10FFE and 0x10FFF. The other two bytes wrap
    // to offset 0 of the segment, so the message names two addresses, not four.
    QTest::newRow("a moved record that runs past the end of its segment")
        << QByteArrayList{R("020000020100"), R("04FFFE0001020304"), kEnd} << QByteArrayList{}
        << "No copy can help: data at 0x010FFE-0x010FFF lies at or above 64 KB, beyond the "
           "Pod's 16-bit addresses, and would be lost. What usually puts it there: a boot "
           "section or tables above 64 KB: the program was linked for another part.";
    QTest::newRow("an extended address without its two bytes")
        << QByteArrayList{R("0100000400"), data, kEnd} << QByteArrayList{}
        << "No copy can be written: line 1 holds no 2-byte base.";
    QTest::newRow("a record type with no meaning")
        << QByteArrayList{data, R("00000007"), kEnd} << QByteArrayList{}
        << "No copy can be written: line 2 has record type 07, which has no meaning in Intel "
           "HEX.";
    QTest::newRow("an end record with data bytes")
        << QByteArrayList{data, R("01000001AA")} << QByteArrayList{}
        << "No copy can be written: line 2 is an end record with data bytes.";
    QTest::newRow("a broken record after a start address")
        << QByteArrayList{data, R("0400000300003800"), ":04002000010203", kEnd} << QByteArrayList{}
        << "No copy can be written: line 3 is not a whole record.";
    QTest::newRow("no end record")
        << QByteArrayList{data, R("0400000300003800")} << QByteArrayList{}
        << "No copy can be written: the file ends without the end record :00000001FF.";
  }
  void lines() {
    QFETCH(QByteArrayList, file);
    QFETCH(QByteArrayList, copy);
    QFETCH(QString, why);
    const PodCopy pod =
        PodCopy::Of(FirmwareFile::Load(WriteFile(dir, "fw.hex", file.join("\r\n") + "\r\n")));
    QCOMPARE(pod.Lines(), copy);
    QCOMPARE(pod.Why(), why);
    QCOMPARE(pod.Possible(), why.isEmpty());
  }

  // Addresses that more than one record writes, merged, across a base and around 0xFFFF.
  void overlaps_data() {
    QTest::addColumn<QByteArrayList>("file");
    QTest::addColumn<QStringList>("overlaps");
    QTest::newRow("none, records touching")
        << QByteArrayList{R("020010001122"), R("020012003344"), kEnd} << QStringList{};
    QTest::newRow("one byte") << QByteArrayList{R("020010001122"), R("020011003344"), kEnd}
                              << QStringList{"0x0011"};
    // 0x0012 is written twice and 0x0013 three times, yet they form one range. 0x0014 is written
    // once and stays out.
    QTest::newRow("three records over one range, merged")
        << QByteArrayList{R("0400100001020304"), R("020012001122"), R("020013003344"), kEnd}
        << QStringList{"0x0012-0x0013"};
    QTest::newRow("a base brings a record onto another")
        << QByteArrayList{R("0410000001020304"), R("020000020100"), R("020002001122"), kEnd}
        << QStringList{"0x1002-0x1003"};
    // The second record puts AB at 0xFFFF and CD at 0x0000, where the first record already wrote
    // 11.
    QTest::newRow("a record past 0xFFFF meets one at 0")
        << QByteArrayList{R("020000001122"), R("02FFFF00ABCD"), kEnd} << QStringList{"0x0000"};
  }
  void overlaps() {
    QFETCH(QByteArrayList, file);
    QFETCH(QStringList, overlaps);
    const PodCopy pod =
        PodCopy::Of(FirmwareFile::Load(WriteFile(dir, "fw.hex", file.join("\r\n") + "\r\n")));
    // Overlapping records do not rule out a copy: they are reported beside one that can be
    // written.
    QVERIFY2(pod.Possible(), qPrintable(pod.Why()));
    QStringList found;
    for (const PodCopy::Range& range : pod.Overlaps()) found << PodCopy::Addresses(range);
    QCOMPARE(found, overlaps);
  }
};

QTEST_APPLESS_MAIN(PodCopyTest)
#include "tst_PodCopy.moc"
