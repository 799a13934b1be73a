/*
 * Plays lists of button presses on a real window and checks the guidance step, the file label, the
 * button states and the keyboard focus that result. init puts a pseudo-terminal and a small
 * firmware file into one folder and points the port directory there before choosing builds its
 * window, so connecting needs no hardware. Each data row is a history of actions, and only the
 * state after the last one is compared.
 */
#include "DialogCloser.h"
#include "PseudoTerminal.h"
#include "TemporaryFile.h"
#include "WindowFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

// Choosing the firmware file: what the window shows and which step it names next.
class FileChoiceTest : public QObject {
  Q_OBJECT

  QTemporaryDir folder;
  std::unique_ptr<PseudoTerminal> pty;
  QString file;

 private slots:
  void init() {
    pty = std::make_unique<PseudoTerminal>(5, folder.path());
    QVERIFY(pty->IsValid());
    qputenv("KESTREL_COM_DIR", folder.path().toLocal8Bit());
    file = WriteFile(folder, "pod firmware.hex", ":00000001FF\r\n");
  }
  void cleanup() { pty.reset(); }

  // Each action: "connect", "disconnect", "details", "choose" (the file), "cancel".
  void choosing_data() {
    using namespace GuidanceStep;
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<Step>("step");
    QTest::addColumn<bool>("chosen");
    QTest::newRow("connected, cancel first")
        << QStringList{"connect", "cancel"} << ChooseFileDetailsHidden << false;
    QTest::newRow("connected, details, cancel")
        << QStringList{"connect", "details", "cancel"} << ChooseFileDetailsShown << false;
    QTest::newRow("connected, choose")
        << QStringList{"connect", "choose"} << StartProgrammingDetailsHidden << true;
    QTest::newRow("connected, details, choose")
        << QStringList{"connect", "details", "choose"} << StartProgrammingDetailsShown << true;
    QTest::newRow("cancel keeps the file")
        << QStringList{"connect", "choose", "cancel"} << StartProgrammingDetailsHidden << true;
    QTest::newRow("choose while disconnected")
        << QStringList{"choose"} << ChooseBaudAndPort << true;
    // The last choice is made with the port closed again, and the step stays at Connect. The row
    // above, where the window was never connected, ends at ChooseBaudAndPort instead.
    QTest::newRow("after disconnect: 3")
        << QStringList{"connect", "choose", "disconnect", "choose"} << Connect << true;
    QTest::newRow("toggle at 7 gives 6") << QStringList{"connect", "details", "choose", "details"}
                                         << StartProgrammingDetailsHidden << true;
  }
  void choosing() {
    QFETCH(QStringList, actions);
    QFETCH(GuidanceStep::Step, step);
    QFETCH(bool, chosen);
    WindowFixture window;
    DialogCloser closer;
    for (const QString& action : actions) {
      if (action == "connect" || action == "disconnect")
        window.click("ConnectButton");
      else if (action == "details")
        window.click("BtnDetails");
      // This is set before the click below, because the dialog is answered while that click is
      // still running. Any action but "choose" clears it, so a cancel after a choice cannot pick
      // the old file again.
      closer.fileToChoose = action == "choose" ? file : QString();
      if (action == "choose" || action == "cancel") window.click("FileButton");
    }
    QCOMPARE(window.form().Guidance(), step);
    auto* program = window.get<QPushButton>("DoProgramBtn");
    QCOMPARE(program->isEnabled(), chosen);
    QCOMPARE(window.get<QLabel>("PathPanel")->text(), chosen ? file : QString("No File Selected"));
    if (!chosen) return;
    QVERIFY(program->font().bold());
    // Focus moves to the program button after a file dialog, even a cancelled one. A row that ends
    // with "details" or "connect" leaves it elsewhere, so it is not checked there.
    if (actions.last() == "choose" || actions.last() == "cancel")
      QCOMPARE(window.form().focusWidget(), program);
    QVERIFY(!window.get<QPushButton>("FileButton")->font().bold());
    QVERIFY(!window.get<QPushButton>("ConnectButton")->font().bold());
  }
};

QTEST_MAIN(FileChoiceTest)
#include "tst_FileChoice.moc"
