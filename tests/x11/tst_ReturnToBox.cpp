// The window on a real X server, keys delivered by xdotool as automation and assistive tools
// deliver them: a Return sent to a box's own window closes the box and starts nothing more, even
// when the key stays down and X repeats it into the window behind the box.

#include "MainForm.h"
#include "PodSimulator.h"
#include "PseudoTerminal.h"
#include "SerialLink.h"
#include "TemporaryFile.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/prctl.h>
#include <csignal>
#include <cstdio>

class ReturnToBoxTest : public QObject {
  Q_OBJECT

  QTemporaryDir m_folder;

  static void Xdotool(const QStringList& arguments) {
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), arguments), 0);
  }

 private slots:
  void afterAnErrorReport_data() {
    QTest::addColumn<int>("heldMs");
    QTest::newRow("a Return") << 0;
    // Longer than X's repeat delay (660 ms): the held key repeats into the window.
    QTest::newRow("a Return held down") << 1500;
  }
  // The Pod answers the version query with text that is no version: the run ends with the
  // error report "Kestrel" while the port stays open and PROGRAM holds the focus.
  void afterAnErrorReport() {
    QFETCH(int, heldMs);
    qputenv("KESTREL_COM_DIR", m_folder.path().toLocal8Bit());
    PseudoTerminal pty(5, m_folder.path());
    QVERIFY(pty.IsValid());
    PodBehaviour behaviour;
    behaviour.version.answer = "V\r";
    PodSimulator pod(pty, behaviour);
    MainForm form;
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.findChild<QLineEdit*>(QStringLiteral("PortEdit"))->setText(QStringLiteral("5"));
    form.findChild<QPushButton*>(QStringLiteral("ConnectButton"))->click();
    QVERIFY(form.Com().IsOpen());
    form.ChooseFile(
        WriteFile(m_folder, QStringLiteral("fw.hex"), ":020100001234B7\r\n:00000001FF\r\n"));

    // The first box gets the key once it has the focus; any later box is closed without a key.
    QStringList boxes;
    QPointer<QMessageBox> keyed;
    QTimer boxWatch;
    connect(&boxWatch, &QTimer::timeout, this, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible() || box == keyed || !box->isActiveWindow()) return;
      boxes << box->windowTitle();
      if (boxes.size() > 1) return box->reject();
      keyed = box;
      const QString window = QString::number(box->winId());
      if (heldMs == 0) return Xdotool({"key", "--window", window, "Return"});
      Xdotool({"keydown", "--window", window, "Return"});
      QTimer::singleShot(heldMs, this, [] { Xdotool({"keyup", "Return"}); });
    });
    boxWatch.start(20);
    QTimer::singleShot(0, &form, [&form] {
      form.findChild<QPushButton*>(QStringLiteral("DoProgramBtn"))->click();
    });
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty() && !keyed, 20000);
    // Long enough for the key to come up and any run it started to reach its own box.
    QTest::qWait(heldMs + 1000);
    QCOMPARE(boxes, QStringList{"Kestrel"});
    QCOMPARE(pod.Received(), QByteArray("|V"));
  }
};

int main(int argc, char* argv[]) {
  for (const char* program : {"Xvfb", "xdotool", "openbox"})
    if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
      std::printf("SKIPPED: %s is not installed (Debian packages xvfb, xdotool, openbox)\n",
                  program);
      return 77;
    }
  // The server and its window manager end with the test, however the test ends.
  const auto endWithTest = [] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); };
  QProcess xvfb;
  xvfb.setChildProcessModifier(endWithTest);
  xvfb.start(QStringLiteral("Xvfb"),
             {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
  QByteArray display;
  while (!display.endsWith('\n') && xvfb.waitForReadyRead(30000))
    display += xvfb.readAllStandardOutput();
  if (display.trimmed().isEmpty()) {
    std::printf("FAIL: Xvfb did not start: %s\n", xvfb.readAllStandardError().constData());
    return 1;
  }
  qputenv("DISPLAY", ":" + display.trimmed());
  qputenv("QT_QPA_PLATFORM", "xcb");
  // A window manager hands the focus back to the window once the box has gone.
  QProcess windowManager;
  windowManager.setChildProcessModifier(endWithTest);
  windowManager.start(QStringLiteral("openbox"), {"--startup", "echo ready"});
  QByteArray ready;
  while (!ready.contains("ready") && windowManager.waitForReadyRead(30000))
    ready += windowManager.readAllStandardOutput();
  if (!ready.contains("ready")) {
    std::printf("FAIL: openbox did not start: %s\n",
                windowManager.readAllStandardError().constData());
    return 1;
  }
  int status = 1;
  {
    QApplication app(argc, argv);
    ReturnToBoxTest test;
    status = QTest::qExec(&test, argc, argv);
  }
  windowManager.terminate();
  windowManager.waitForFinished();
  xvfb.terminate();
  xvfb.waitForFinished();
  return status;
}

#include "tst_ReturnToBox.moc"
