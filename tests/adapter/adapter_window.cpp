// Runs in the guest: the real window on the offscreen platform, connected to an adapter through
// its driver. Connects to port PORT, programs FILE, closes each box as a user would and prints
// it as "box: CAPTION|TEXT" after the guest's uptime when it saw it ("at: SECONDS"); once the run
// is over, prints the window's state as "state: PANEL|CONNECT BUTTON|OPEN" (OPEN 1 while the port
// is held) and exits. Usage: adapter_window PORT FILE

#include "MainForm.h"
#include "SerialLink.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {
void Print(const QString& line) {
  std::fputs(qPrintable(line + '\n'), stdout);
  std::fflush(stdout);
}
}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fputs("usage: adapter_window PORT FILE\n", stderr);
    return 2;
  }
  MainForm form;
  form.show();
  form.activateWindow();
  if (!QTest::qWaitForWindowActive(&form)) Print(QStringLiteral("note: the window is not active"));

  QTimer boxWatch;
  QObject::connect(&boxWatch, &QTimer::timeout, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    QFile uptime(QStringLiteral("/proc/uptime"));
    if (uptime.open(QIODevice::ReadOnly))
      Print(QStringLiteral("at: ") +
            QString::fromLatin1(uptime.readLine().split(' ').constFirst()));
    Print(QStringLiteral("box: %1|%2").arg(box->windowTitle(), box->text()));
    box->button(QMessageBox::Ok)->click();
  });
  boxWatch.start(20);

  const auto state = [&form] {
    Print(QStringLiteral("state: %1|%2|%3")
              .arg(form.findChild<QLabel*>(QStringLiteral("ConnectionPanel"))->text(),
                   form.findChild<QPushButton*>(QStringLiteral("ConnectButton"))->text())
              .arg(form.Com().IsOpen() ? 1 : 0));
  };
  QTimer::singleShot(0, [&] {
    form.findChild<QLineEdit*>(QStringLiteral("PortEdit"))
        ->setText(QString::fromLocal8Bit(argv[1]));
    form.findChild<QPushButton*>(QStringLiteral("ConnectButton"))->click();
    if (!form.Com().IsOpen()) {
      state();
      QApplication::exit(1);
      return;
    }
    form.ChooseFile(QString::fromLocal8Bit(argv[2]));
    // Returns once the run is over and its boxes, the lost line's among them, are answered.
    form.findChild<QPushButton*>(QStringLiteral("DoProgramBtn"))->click();
    state();
    QApplication::exit(0);
  });
  return QApplication::exec();
}
