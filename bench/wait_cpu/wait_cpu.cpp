// CPU time that a run's wait costs: a 10 s Pause with the link open to a silent Pod; then the
// same time of the event loop once the far end has gone (a link that kept reading a dead line
// would spin). Goal: at most 0.01 CPU seconds per wall second (a spinning wait costs 1.0).

#include "Console.h"
#include "CpuSeconds.h"
#include "NullLog.h"
#include "PseudoTerminal.h"
#include "SerialLink.h"
#include "UploadEngine.h"
#include "UploadRun.h"
#include "UploadView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

class NullView : public UploadView {
 public:
  bool DetailsVisible() const override { return false; }
  void SetUploadBar(int) override {}
  void SetBurnBar(int) override {}
  void ShowOutcomeBox(Outcome, const OutcomeMessage&) override {}
};

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  PseudoTerminal pty(9);
  qputenv("KESTREL_COM_DIR", pty.ComDir().toLocal8Bit());
  SerialLink com;
  if (!com.Open(9)) {
    std::fprintf(stderr, "cannot open the link: %s\n", qPrintable(com.LastError()));
    return 1;
  }
  NullLog sent, received;
  Console console(com, sent, received);
  NullView view;
  UploadRun run;
  run.Pump = [] {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  };
  UploadEngine engine(run, com, console, view);

  const auto report = [seconds](const char* what, const std::function<void()>& wait) {
    QElapsedTimer wall;
    const double cpuBefore = CpuSeconds();
    wall.start();
    wait();
    const double wallSeconds = wall.nsecsElapsed() / 1e9;
    const double ratio = (CpuSeconds() - cpuBefore) / wallSeconds;
    std::printf("wait_cpu: %s for %d s: %.3f s wall, %.5f CPU s per wall s (goal <= 0.01) %s\n",
                what, seconds, wallSeconds, ratio, ratio <= 0.01 ? "PASS" : "FAIL");
    return ratio <= 0.01;
  };
  const bool waiting =
      report("Pause, silent Pod", [&] { engine.Pause(static_cast<quint32>(seconds * 1000)); });

  pty.HangUp();
  QEventLoop untilStopped;
  QTimer::singleShot(5000, &untilStopped, &QEventLoop::quit);
  QObject::connect(&com, &SerialLink::Stopped, &untilStopped, &QEventLoop::quit);
  untilStopped.exec();
  if (com.IsOpen()) {
    std::fprintf(stderr, "the link did not notice the far end going\n");
    return 1;
  }
  const bool lost = report("event loop after the line was lost", [seconds] {
    QEventLoop idle;
    QTimer::singleShot(seconds * 1000, &idle, &QEventLoop::quit);
    idle.exec();
  });
  return waiting && lost ? 0 : 1;
}
