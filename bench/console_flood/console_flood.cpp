// The window with the details shown, connected over a pseudo-terminal to a far end that sends
// text lines without pause: once at full pseudo-terminal speed, once paced at 115200 baud
// (10 bit times a character), each in a fresh process. Every 10 s it prints the resident
// memory and the CPU per wall second of the window's process (the far end runs in a process
// of its own and is not counted); every 5 s a Greeting click is posted to the event queue and
// the time until "H" CR reaches the far end is taken.
// Goals: memory flat once the logs are full (the last minute at most 5 MB above the highest
// sample before it; at most 250 MB at any time), the 115200-baud stream at most 0.10 CPU s per
// wall s, every Greeting on the wire within 100 ms.
// Usage: console_flood [seconds per stream, default 180]
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "ActiveWindow.h"
#include "CpuSeconds.h"
#include "MainForm.h"
#include "PseudoTerminal.h"
#include "SerialLink.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kPort = 7;
constexpr int kPacedBaud = 115200;
constexpr int kSampleMs = 10000;
constexpr int kGreetMs = 5000;
constexpr double kMemoryCeilingMb = 2048;  // a phase that grows past this stops early
constexpr double kGrowthGoalMb = 5;
constexpr double kMemoryGoalMb = 250;
constexpr double kPacedCpuGoal = 0.10;
constexpr double kGreetGoalMs = 100;

qint64 NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double ResidentMb() {
  FILE* statm = std::fopen("/proc/self/statm", "r");
  long size = 0, resident = 0;
  if (statm) {
    if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024 * 1024);
}

// The far end, in a process of its own: waits for the go byte, then writes numbered lines to
// the master side (as fast as the pseudo-terminal takes them, or paced at baud), and reports
// on greetings the moment "H" CR has been read, as a steady-clock time in nanoseconds.
[[noreturn]] void FarEnd(int master, int baud, int go, int greetings) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  char byte = 0;
  if (read(go, &byte, 1) != 1) _exit(1);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  std::string pending;
  unsigned line = 0;
  std::string heard;
  const qint64 start = NowNs();
  qint64 written = 0;
  for (;;) {
    qint64 allowed = 1 << 20;
    if (baud > 0) allowed = (NowNs() - start) * (baud / 10) / 1000000000 - written;
    pollfd fds{master, short(POLLIN | (allowed > 0 ? POLLOUT : 0)), 0};
    if (poll(&fds, 1, baud > 0 && allowed <= 0 ? 2 : 100) < 0) continue;
    if (fds.revents & POLLIN) {
      char in[256];
      const ssize_t n = read(master, in, sizeof in);
      if (n > 0) {
        heard.append(in, size_t(n));
        for (size_t at = heard.find("H\r"); at != std::string::npos; at = heard.find("H\r")) {
          const qint64 when = NowNs();
          if (write(greetings, &when, sizeof when) != sizeof when) _exit(1);
          heard.erase(0, at + 2);
        }
        if (heard.size() > 1) heard.erase(0, heard.size() - 1);
      }
    }
    if (allowed > 0 && (fds.revents & POLLOUT)) {
      while (pending.size() < size_t(std::min<qint64>(allowed, 4096))) {
        char text[32];
        std::snprintf(text, sizeof text, "%07u ok\r\n", line++ % 10000000);
        pending += text;
      }
      const size_t size = size_t(std::min<qint64>(allowed, qint64(pending.size())));
      const ssize_t n = write(master, pending.data(), size);
      if (n > 0) {
        written += n;
        pending.erase(0, size_t(n));
      }
    }
  }
}

struct Sample {
  double at;
  double residentMb;
  double cpu;
};

int RunPhase(const char* mode, int baud, int seconds, char* argv0) {
  PseudoTerminal pty(kPort);
  if (!pty.IsValid()) {
    std::fprintf(stderr, "no pseudo-terminal: %s\n", qPrintable(pty.ErrorText()));
    return 1;
  }
  int go[2], greetings[2];
  if (pipe(go) != 0 || pipe(greetings) != 0) return 1;
  const pid_t farEnd = fork();
  if (farEnd < 0) return 1;
  if (farEnd == 0) {
    close(go[1]);
    close(greetings[0]);
    FarEnd(pty.MasterFd(), baud, go[0], greetings[1]);
  }
  close(go[0]);
  close(greetings[1]);

  qputenv("KESTREL_COM_DIR", pty.ComDir().toLocal8Bit());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  QApplication app(argc, &argv0);
  MainForm form;
  ShowActiveWithDetails(form);
  QApplication::processEvents();
  if (!form.DetailsVisible()) {
    std::fprintf(stderr, "the details are not shown\n");
    return 1;
  }
  form.findChild<QLineEdit*>("PortEdit")->setText(QString::number(kPort));
  form.findChild<QPushButton*>("ConnectButton")->click();
  if (!form.Com().IsOpen()) {
    std::fprintf(stderr, "the window did not connect\n");
    return 1;
  }
  qint64 lines = 0;
  auto shown = form.Com().OnLine;
  form.Com().OnLine = [&lines, shown](const QByteArray& line) {
    ++lines;
    shown(line);
  };

  std::vector<Sample> samples;
  std::vector<double> greetMs;
  std::vector<qint64> pressed;
  QPushButton* greet = form.findChild<QPushButton*>("GreetButton");
  QSocketNotifier onWire(greetings[0], QSocketNotifier::Read);
  QObject::connect(&onWire, &QSocketNotifier::activated, [&] {
    qint64 when = 0;
    if (read(greetings[0], &when, sizeof when) != sizeof when) return onWire.setEnabled(false);
    if (greetMs.size() < pressed.size()) greetMs.push_back((when - pressed[greetMs.size()]) / 1e6);
  });

  QElapsedTimer clock;
  const double cpuStart = CpuSeconds();
  samples.push_back({0, ResidentMb(), 0});
  std::printf("console_flood %-7s t=%4.0f s: resident %7.1f MB\n", mode, 0.0,
              samples.back().residentMb);
  std::fflush(stdout);
  bool stoppedEarly = false;
  QTimer sampler;
  QObject::connect(&sampler, &QTimer::timeout, [&] {
    const Sample sample{clock.elapsed() / 1000.0, ResidentMb(), CpuSeconds() - cpuStart};
    const Sample& last = samples.back();
    std::printf(
        "console_flood %-7s t=%4.0f s: resident %7.1f MB, %.3f CPU s per wall s, %lld lines "
        "received, link %s\n",
        mode, sample.at, sample.residentMb, (sample.cpu - last.cpu) / (sample.at - last.at),
        static_cast<long long>(lines), form.Com().IsOpen() ? "open" : "stopped");
    std::fflush(stdout);
    samples.push_back(sample);
    if (sample.residentMb > kMemoryCeilingMb) {
      stoppedEarly = true;
      app.quit();
    }
  });
  QTimer greeter;
  QObject::connect(&greeter, &QTimer::timeout, [&] {
    // Queued like any input event, behind whatever the flood has already queued.
    pressed.push_back(NowNs());
    QMetaObject::invokeMethod(greet, &QPushButton::click, Qt::QueuedConnection);
  });
  QTimer end;
  end.setSingleShot(true);
  QObject::connect(&end, &QTimer::timeout, &app, &QApplication::quit);

  if (write(go[1], "g", 1) != 1) return 1;
  clock.start();
  sampler.start(kSampleMs);
  QTimer::singleShot(kGreetMs / 2, [&] { greeter.start(kGreetMs); });
  end.start(seconds * 1000);
  app.exec();
  const double wall = clock.elapsed() / 1000.0;
  const double cpu = CpuSeconds() - cpuStart;
  greeter.stop();
  sampler.stop();
  // Greetings still on their way get a last chance.
  QElapsedTimer grace;
  grace.start();
  while (greetMs.size() < pressed.size() && grace.elapsed() < 2000)
    QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
  kill(farEnd, SIGKILL);
  waitpid(farEnd, nullptr, 0);
  form.Com().Close();

  double peak = 0;
  for (const Sample& sample : samples) peak = std::max(peak, sample.residentMb);
  // Growth: how far the last minute's highest sample rises above every earlier one, so that
  // the allocator giving pages back at one sample does not pass for growth after it.
  const double minuteStart = samples.back().at - 60 - 0.5;
  double highBefore = 0, highLast = 0;
  for (const Sample& sample : samples) {
    double& high = sample.at < minuteStart ? highBefore : highLast;
    high = std::max(high, sample.residentMb);
  }
  const bool longEnough = samples.back().at >= 60 + kSampleMs / 1000.0;
  const double growth = highLast - highBefore;
  const double greetMax = greetMs.empty() ? -1 : *std::max_element(greetMs.begin(), greetMs.end());
  std::vector<double> sorted = greetMs;
  std::sort(sorted.begin(), sorted.end());
  const double greetMedian = sorted.empty() ? -1 : sorted[sorted.size() / 2];
  const bool greetedAll = !pressed.empty() && greetMs.size() == pressed.size();

  std::printf(
      "console_flood %-7s %.0f s%s: %lld lines received (%.0f per s), link %s\n", mode, wall,
      stoppedEarly ? " (stopped early: memory past the ceiling)" : "",
      static_cast<long long>(lines), lines / wall,
      form.Com().StopReason().isEmpty() ? "open to the end" : qPrintable(form.Com().StopReason()));
  std::printf("console_flood %-7s resident peak %.1f MB, growth over the last minute %s MB\n", mode,
              peak, longEnough ? qPrintable(QString::number(growth, 'f', 1)) : "n/a");
  std::printf("console_flood %-7s process CPU %.2f s: %.3f CPU s per wall s\n", mode, cpu,
              cpu / wall);
  std::printf(
      "console_flood %-7s Greeting to the wire: %zu of %zu arrived, median %.1f ms, max %.1f ms\n",
      mode, greetMs.size(), pressed.size(), greetMedian, greetMax);
  const bool memoryPass =
      !stoppedEarly && longEnough && growth <= kGrowthGoalMb && peak <= kMemoryGoalMb;
  const bool greetPass = greetedAll && greetMax <= kGreetGoalMs;
  std::printf(
      "console_flood %-7s goal memory growth <= %.0f MB over the last minute and <= %.0f MB: %s\n",
      mode, kGrowthGoalMb, kMemoryGoalMb, memoryPass ? "PASS" : "FAIL");
  std::printf("console_flood %-7s goal Greeting <= %.0f ms: %s\n", mode, kGreetGoalMs,
              greetPass ? "PASS" : "FAIL");
  bool pass = memoryPass && greetPass;
  if (baud > 0) {
    const bool cpuPass = cpu / wall <= kPacedCpuGoal;
    std::printf("console_flood %-7s goal <= %.2f CPU s per wall s: %s\n", mode, kPacedCpuGoal,
                cpuPass ? "PASS" : "FAIL");
    pass = pass && cpuPass;
  }
  std::fflush(stdout);
  return pass ? 0 : 1;
}

int RunChild(char* self, const char* mode, const char* seconds) {
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    char* args[] = {self, const_cast<char*>("--stream"), const_cast<char*>(mode),
                    const_cast<char*>(seconds), nullptr};
    execv(self, args);
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 4 && std::strcmp(argv[1], "--stream") == 0) {
    const bool paced = std::strcmp(argv[2], "115200") == 0;
    return RunPhase(paced ? "115200" : "full", paced ? kPacedBaud : 0, std::atoi(argv[3]), argv[0]);
  }
  const std::string seconds = argc > 1 ? argv[1] : "180";
  if (std::atoi(seconds.c_str()) <= 0) {
    std::fprintf(stderr, "usage: console_flood [seconds per stream, default 180]\n");
    return 2;
  }
  // Each stream in a fresh process, so that one's memory does not show in the other's.
  const int full = RunChild(argv[0], "full", seconds.c_str());
  const int paced = RunChild(argv[0], "115200", seconds.c_str());
  return full == 0 && paced == 0 ? 0 : 1;
}
