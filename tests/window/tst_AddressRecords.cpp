// Firmware as compilers write it, chosen in the window: a record the Pod cannot take is refused
// at PROGRAM before anything is sent, with the line, what the record is and what to do.

#include "PodBuilders.h"
#include "SerialLink.h"
#include "TemporaryFile.h"
#include "WindowOnLine.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace {

const QByteArray kData = ":100000000C9434000C9446000C9446000C9446006A\r\n";
const QByteArray kEnd = ":00000001FF\r\n";
const QString kCopyHelps =
    "A copy that the Pod takes holds every data byte at its address: write it with kestrel-cli "
    "check --pod-copy fw-pod.hex %1, then program the copy.";

}  // namespace

class AddressRecordsTest : public WindowOnLine {
  Q_OBJECT

 private slots:
  void init() { OpenLine(DotsEvery(20)); }
  void cleanup() { CloseLine(); }

  void refusedBeforeAnythingIsSent_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");  // %1 stands for the file's path
    QTest::newRow("a start segment address after the data, as a bootloader has it")
        << "; boot\r\n" + kData + ":0400000300003800C1\r\n" + kEnd
        << "Line 3 of \"%1\" holds record type 03, a start segment address: the Pod has no use "
           "for a start address. " +
               kCopyHelps + " Nothing was sent to the Pod.";
    QTest::newRow("an extended linear address of 0 on line 1")
        << ":020000040000FA\r\n" + kData + ":04000005000000CD2A\r\n" + kEnd
        << "Line 1 of \"%1\" holds record type 04, an extended linear address: the Pod takes "
           "16-bit addresses only. " +
               kCopyHelps + " Nothing was sent to the Pod.";
    QTest::newRow("an EEPROM section at 0x810000: no copy can help")
        << kData + ":02000004008179\r\n" + kData + kEnd
        << "Line 2 of \"%1\" holds record type 04, an extended linear address: the Pod takes "
           "16-bit addresses only. No copy can help: data at 0x810000-0x81000F lies at or above "
           "64 KB, beyond the Pod's 16-bit addresses, and would be lost. What usually puts it "
           "there: an EEPROM section, which avr-objcopy puts at 0x810000: build the HEX file "
           "with -R .eeprom. Nothing was sent to the Pod.";
  }
  void refusedBeforeAnythingIsSent() {
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    const QString path = WriteFile(folder, "fw.hex", content);
    window->click("ConnectButton");
    QVERIFY(window->form().Com().IsOpen());
    closer->fileToChoose = path;
    window->click("FileButton");
    QCOMPARE(window->get<QLabel>("PathPanel")->text(), path);

    window->click("DoProgramBtn");

    // One error report and no outcome box.
    QCOMPARE(closer->boxes, QStringList{"Kestrel|" + error.arg(path) + "|error"});
    QCOMPARE(window->get<QProgressBar>("UploadBar")->value(), 0);
    QVERIFY(window->get<QPushButton>("DoProgramBtn")->isEnabled());
    QVERIFY(window->get<QWidget>("ComGroup")->isVisible());
    // Writes leave in call order: a greeting that arrives alone shows that nothing went before.
    window->click("GreetButton");
    QTRY_COMPARE(pod->Received(), QByteArray("H\r"));
  }
};

QTEST_MAIN(AddressRecordsTest)
#include "tst_AddressRecords.moc"
