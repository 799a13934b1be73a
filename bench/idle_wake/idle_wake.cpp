// How often Kestrel wakes while it waits for nothing, and what that costs: the window idle and
// connected over a pseudo-terminal to a far end that stays silent, and kestrel-cli waiting for
// a Pod that never answers. Wake-ups are context switches, summed over every thread from
// /proc/PID/task/*/status; CPU from their schedstat. Goal: at most 1 wake-up per second.
// Usage: idle_wake window [SECONDS]
//        idle_wake cli KESTREL_CLI [SECONDS]

#include "MainForm.h"
#include "PseudoTerminal.h"
#include "SerialLink.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <cstdio>

namespace {

constexpr int kPort = 7;

struct Reading {
  qint64 switches = 0;
  double cpuSeconds = 0;
};

// Voluntary and involuntary switches and the time on a CPU (schedstat, in nanoseconds: the
// clock ticks of /proc/PID/stat are too coarse for an idle process), summed over every thread.
Reading Read(qint64 pid) {
  Reading reading;
  const QString tasks = QStringLiteral("/proc/%1/task/").arg(pid);
  for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile status(tasks + task + "/status");
    if (status.open(QIODevice::ReadOnly)) {
      for (const QByteArray& line : status.readAll().split('\n'))
        if (line.contains("ctxt_switches:"))
          reading.switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    QFile schedstat(tasks + task + "/schedstat");
    if (schedstat.open(QIODevice::ReadOnly))
      reading.cpuSeconds += schedstat.readAll().split(' ').value(0).toDouble() / 1e9;
  }
  return reading;
}

void Wait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool Report(const char* what, qint64 pid, int seconds) {
  const Reading before = Read(pid);
  QElapsedTimer wall;
  wall.start();
  Wait(seconds * 1000);
  const Reading after = Read(pid);
  const double elapsed = wall.nsecsElapsed() / 1e9;
  const double perSecond = (after.switches - before.switches) / elapsed;
  const double cpuMsPerSecond = (after.cpuSeconds - before.cpuSeconds) * 1000 / elapsed;
  const bool pass = perSecond <= 1.0;
  std::printf(
      "idle_wake: %s for %.1f s: %.1f wake-ups/s, %.2f ms CPU per s (goal <= 1 "
      "wake-up/s) %s\n",
      what, elapsed, perSecond, cpuMsPerSecond, pass ? "PASS" : "FAIL");
  return pass;
}

int Window(int argc, char* argv[], int seconds, PseudoTerminal& pty) {
  QApplication app(argc, argv);
  MainForm form;
  form.show();
  form.findChild<QLineEdit*>("PortEdit")->setText(QString::number(kPort));
  form.findChild<QPushButton*>("ConnectButton")->click();
  if (!form.Com().IsOpen()) {
    std::fprintf(stderr, "idle_wake: the window did not connect\n");
    return 1;
  }
  // Focus away from the port box: a blinking cursor is the window's to show, not the link's.
  form.setFocus();
  Wait(1000);
  const bool idle =
      Report("window, connected, silent far end", QCoreApplication::applicationPid(), seconds);
  ::write(pty.MasterFd(), "stream\r", 7);
  Wait(1000);
  const bool after =
      Report("window, connected, after a line", QCoreApplication::applicationPid(), seconds);
  return idle && after ? 0 : 1;
}

int Cli(int argc, char* argv[], const QString& program, int seconds) {
  QCoreApplication app(argc, argv);
  QTemporaryDir folder;
  const QString firmware = folder.filePath("silent.hex");
  QFile file(firmware);
  if (!file.open(QIODevice::WriteOnly)) return 1;
  file.write(":0100000000FF\r\n:00000001FF\r\n");
  file.close();
  QProcess cli;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", folder.path());
  environment.insert("XDG_CONFIG_HOME", folder.path());
  cli.setProcessEnvironment(environment);
  cli.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  cli.start(program, {"program", "--port", QString::number(kPort), firmware});
  if (!cli.waitForStarted()) {
    std::fprintf(stderr, "idle_wake: cannot start %s\n", qPrintable(program));
    return 1;
  }
  // The run sends "|" and waits up to 10 s for the prompt: measure inside that wait.
  Wait(1000);
  const bool pass =
      Report("kestrel-cli waiting on a silent Pod", cli.processId(), std::min(seconds, 8));
  cli.kill();
  cli.waitForFinished();
  return pass ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
  PseudoTerminal pty(kPort);
  qputenv("KESTREL_COM_DIR", pty.ComDir().toLocal8Bit());
  if (mode == "window") return Window(argc, argv, argc > 2 ? std::atoi(argv[2]) : 10, pty);
  if (mode == "cli" && argc > 2)
    return Cli(argc, argv, QString::fromLocal8Bit(argv[2]), argc > 3 ? std::atoi(argv[3]) : 8);
  std::fprintf(stderr, "usage: idle_wake window [SECONDS] | idle_wake cli KESTREL_CLI [SECONDS]\n");
  return 2;
}
