// `kestrel FILE`: the window starts with the file chosen as the file dialog chooses it.

#include "MainForm.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

class OpenWithFileTest : public QObject {
  Q_OBJECT

 private slots:
  void fileIsChosen() {
    MainForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.ChooseFile(QStringLiteral("/firmware/pod one.hex"));
    QCOMPARE(form.findChild<QLabel*>("PathPanel")->text(), QString("/firmware/pod one.hex"));
    auto* program = form.findChild<QPushButton*>("DoProgramBtn");
    QVERIFY(program->isEnabled());
    QVERIFY(program->font().bold());
    QCOMPARE(form.focusWidget(), program);
    QVERIFY(!form.findChild<QPushButton*>("FileButton")->font().bold());
    QVERIFY(!form.findChild<QPushButton*>("ConnectButton")->font().bold());
    // Not connected yet: the guidance still asks for the port.
    QCOMPARE(form.Guidance(), GuidanceStep::ChooseBaudAndPort);
  }

  void noFileLeavesProgramOff() {
    MainForm form;
    form.ChooseFile(QString());
    QCOMPARE(form.findChild<QLabel*>("PathPanel")->text(), QString("No File Selected"));
    QVERIFY(!form.findChild<QPushButton*>("DoProgramBtn")->isEnabled());
  }
};

QTEST_MAIN(OpenWithFileTest)
#include "tst_OpenWithFile.moc"
