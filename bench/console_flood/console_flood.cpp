// The window with the details shown, connected over a pseudo-terminal to a far end that sends
// numbered 60-character lines (CR LF included): at full pseudo-terminal speed, and paced at
// 115200 and at 9600 baud (10 bit times a character, each line written whole once its last
// character is due), each stream in a fresh process. Every 10 s it prints the resident memory
// and the CPU per wall second of the window's process (the far end runs in a process of its
// own and is not counted); every 5 s a Greeting click is posted to the event queue and the time
// until "H" CR reaches the far end is taken. At the end of a stream it prints the lines taken
// in per second, the CPU per line, the CPU and wake-ups (context switches) per second, and
// checks that the Received log holds every line up to its limit, in order, none missing, with
// the Sent log as long.
// Goals: at full speed at least 160,000 lines a second at most 6 us of CPU a line; at 115200 at
// most 40 ms of CPU a second; at 9600 at most 17 ms of CPU and 63 wake-ups a second; in every
// stream the logs whole and aligned, memory flat once the logs are full (the last minute at
// most 5 MB above the highest sample before it: the full-speed stream must run 70 s at least,
// and a paced one is judged only if it fills the logs), at most 250 MB at any time, and every
// Greeting on the wire within 10 ms.
// Usage: console_flood [seconds per stream, default 80] [older console_flood]
// With an older build of this benchmark (the same source built against older code) each stream
// runs old, then new, and the figures are printed side by side at the end.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "ActiveWindow.h"
#include "Console.h"
#include "CpuSeconds.h"
#include "MainForm.h"
#include "MemoLog.h"
#include "PseudoTerminal.h"
#include "SerialLink.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTextBlock>
#include <QTimer>

#include <dirent.h>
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
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kPort = 7;
constexpr int kLineBytes = 60;  // CR LF included
constexpr int kSampleMs = 10000;
constexpr int kGreetMs = 5000;
constexpr unsigned kNumbers = 10000000;    // the line numbers' 7 digits wrap here
constexpr double kMemoryCeilingMb = 2048;  // a stream that grows past this stops early
constexpr double kGrowthGoalMb = 5;
constexpr double kMemoryGoalMb = 250;
constexpr double kGreetGoalMs = 10;
constexpr double kFullLinesGoal = 160000;
constexpr double kFullCpuPerLineGoalUs = 6;
constexpr double kFastCpuGoalMs = 40;
constexpr double kSlowCpuGoalMs = 17;
constexpr double kSlowWakeGoal = 63;

struct Stream {
  const char* name;
  int baud;  // 0: as fast as the pseudo-terminal takes the lines
};
constexpr Stream kStreams[] = {{"full", 0}, {"115200", 115200}, {"9600", 9600}};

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

// Context switches of every thread of this process so far: each is a wake-up, or a preemption.
long long ContextSwitches() {
  long long total = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return 0;
  while (const dirent* task = readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    const std::string path = std::string("/proc/self/task/") + task->d_name + "/status";
    FILE* status = std::fopen(path.c_str(), "r");
    if (!status) continue;
    char text[256];
    long long count = 0;
    while (std::fgets(text, sizeof text, status))
      if (std::sscanf(text, "voluntary_ctxt_switches: %lld", &count) == 1 ||
          std::sscanf(text, "nonvoluntary_ctxt_switches: %lld", &count) == 1)
        total += count;
    std::fclose(status);
  }
  closedir(tasks);
  return total;
}

std::string Line(unsigned number) {
  char text[kLineBytes + 1];
  std::snprintf(text, sizeof text, "%07u ", number % kNumbers);
  std::string line = text;
  for (char c = 'a'; line.size() < size_t(kLineBytes - 2); c = c == 'z' ? 'a' : char(c + 1))
    line += c;
  return line + "\r\n";
}

// The far end, in a process of its own: waits for the go byte, then writes numbered lines to
// the master side (as fast as the pseudo-terminal takes them, or each whole once it is due at
// baud), and reports on greetings the moment "H" CR has been read, as a steady-clock time in
// nanoseconds.
[[noreturn]] void FarEnd(int master, int baud, int go, int greetings) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  char byte = 0;
  if (read(go, &byte, 1) != 1) _exit(1);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  std::string pending;
  unsigned next = 0;
  std::string heard;
  const qint64 start = NowNs();
  const qint64 lineNs = baud > 0 ? qint64(kLineBytes) * 10 * 1000000000 / baud : 0;
  for (;;) {
    if (baud == 0) {
      while (pending.size() < 65536) pending += Line(next++);
    } else {
      while ((NowNs() - start) >= qint64(next + 1) * lineNs) pending += Line(next++);
    }
    int timeoutMs = 100;
    if (baud > 0 && pending.empty())
      timeoutMs = int(std::max<qint64>(
          1, ((qint64(next + 1) * lineNs - (NowNs() - start)) + 999999) / 1000000));
    pollfd fds{master, short(POLLIN | (pending.empty() ? 0 : POLLOUT)), 0};
    if (poll(&fds, 1, timeoutMs) < 0) continue;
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
    if (!pending.empty() && (fds.revents & POLLOUT)) {
      const ssize_t n = write(master, pending.data(), pending.size());
      if (n > 0) pending.erase(0, size_t(n));
    }
  }
}

// What one stream measured, handed from its process to the one that compares.
struct Figures {
  double linesPerS = 0;
  double cpuUsPerLine = 0;
  double cpuMsPerS = 0;
  double wakesPerS = 0;
  double peakMb = 0;
  double growthMb = -1;  // below 0: the stream was too short to tell
  double greetMedianMs = -1;
  double greetMaxMs = -1;
  int greeted = 0;
  int pressed = 0;
  int keptLines = 0;
  bool logsWhole = false;
  bool stoppedEarly = false;
};

// The Received log holds the last lines received, each numbered one above the one before and
// the last the last received: all of them, or as many as a full log keeps; and the Sent log as
// many rows.
bool LogsWhole(QList<QByteArray> received, int sentRows, qint64 lines, int& kept) {
  kept = 0;
  if (received.size() != sentRows) return false;
  // The log's first empty line while it is kept, and a Greeting's placeholder that no line
  // replaced yet.
  if (!received.isEmpty() && received.first().isEmpty()) received.removeFirst();
  if (!received.isEmpty() && received.last() == Console::kPlaceholder) received.removeLast();
  qint64 expect = -1;
  for (QByteArray line : std::as_const(received)) {
    if (line.startsWith('\n')) line.remove(0, 1);
    bool number = false;
    const qint64 at = line.left(7).toLongLong(&number);
    if (!number || line.size() != kLineBytes - 2 || (expect >= 0 && at != expect)) return false;
    expect = (at + 1) % kNumbers;
    ++kept;
  }
  return expect == lines % kNumbers && (kept == lines || sentRows >= Console::kLineLimit);
}

struct Sample {
  double at;
  double residentMb;
  double cpu;
};

QList<QByteArray> LogLines(const QPlainTextEdit& memo) {
  QList<QByteArray> lines;
  for (QTextBlock block = memo.document()->begin(); block.isValid(); block = block.next())
    lines << MemoLog::Bytes(block.text());
  return lines;
}

int RunStream(const Stream& stream, int seconds, int report, char* argv0) {
  const char* mode = stream.name;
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
    FarEnd(pty.MasterFd(), stream.baud, go[0], greetings[1]);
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
  const long long switchesStart = ContextSwitches();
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
  const long long switches = ContextSwitches() - switchesStart;
  const qint64 linesInTime = lines;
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

  Figures figures;
  figures.stoppedEarly = stoppedEarly;
  figures.linesPerS = linesInTime / wall;
  figures.cpuUsPerLine = linesInTime > 0 ? cpu / double(linesInTime) * 1e6 : 0;
  figures.cpuMsPerS = cpu / wall * 1000;
  figures.wakesPerS = double(switches) / wall;
  figures.logsWhole = LogsWhole(LogLines(*form.findChild<QPlainTextEdit*>("ReceivedMemo")),
                                form.findChild<QPlainTextEdit*>("SentMemo")->blockCount(), lines,
                                figures.keptLines);
  for (const Sample& sample : samples) figures.peakMb = std::max(figures.peakMb, sample.residentMb);
  // Growth: how far the last minute's highest sample rises above every earlier one, so that
  // the allocator giving pages back at one sample does not pass for growth after it.
  const double minuteStart = samples.back().at - 60 - 0.5;
  double highBefore = 0, highLast = 0;
  for (const Sample& sample : samples) {
    double& high = sample.at < minuteStart ? highBefore : highLast;
    high = std::max(high, sample.residentMb);
  }
  if (samples.back().at >= 60 + kSampleMs / 1000.0) figures.growthMb = highLast - highBefore;
  std::vector<double> sorted = greetMs;
  std::sort(sorted.begin(), sorted.end());
  if (!sorted.empty()) {
    figures.greetMedianMs = sorted[sorted.size() / 2];
    figures.greetMaxMs = sorted.back();
  }
  figures.greeted = int(greetMs.size());
  figures.pressed = int(pressed.size());
  if (write(report, &figures, sizeof figures) != sizeof figures) return 1;
  return 0;
}

// Runs one stream in a fresh process of program, so that one's memory does not show in the
// other's; false when it did not report.
bool RunChild(const char* program, const Stream& stream, const char* seconds, Figures& figures) {
  int report[2];
  if (pipe(report) != 0) return false;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    close(report[0]);
    const std::string fd = std::to_string(report[1]);
    execl(program, program, "--stream", stream.name, seconds, fd.c_str(), nullptr);
    _exit(127);
  }
  close(report[1]);
  const bool reported = read(report[0], &figures, sizeof figures) == sizeof figures;
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return reported && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Growth(const Figures& figures) {
  if (figures.growthMb < 0) return "n/a";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", figures.growthMb);
  return text;
}

void Print(const char* build, const Stream& stream, const Figures& f) {
  std::printf(
      "console_flood %-7s %-3s: %8.0f lines per s, %5.2f us CPU per line, %6.1f ms CPU per s, "
      "%6.1f wake-ups per s, peak %6.1f MB, growth %s MB, Greeting %d of %d, median %.1f ms, "
      "max %.1f ms, logs %s (%d lines kept)%s\n",
      stream.name, build, f.linesPerS, f.cpuUsPerLine, f.cpuMsPerS, f.wakesPerS, f.peakMb,
      Growth(f).c_str(), f.greeted, f.pressed, f.greetMedianMs, f.greetMaxMs,
      f.logsWhole ? "whole" : "NOT WHOLE", f.keptLines,
      f.stoppedEarly ? " (stopped early: memory past the ceiling)" : "");
}

bool Goals(const Stream& stream, const Figures& f) {
  const auto goal = [&stream](const char* text, bool pass) {
    std::printf("console_flood %-7s goal %s: %s\n", stream.name, text, pass ? "PASS" : "FAIL");
    return pass;
  };
  bool pass = goal("logs whole and aligned", f.logsWhole);
  pass &= goal("memory <= 250 MB", !f.stoppedEarly && f.peakMb <= kMemoryGoalMb);
  // Memory grows with the logs until they are full; a paced stream seldom fills them.
  if (f.keptLines >= Console::kLineLimit || stream.baud == 0)
    pass &= goal("memory growth <= 5 MB over the last minute, the logs full",
                 f.growthMb >= 0 && f.growthMb <= kGrowthGoalMb);
  pass &= goal("every Greeting on the wire within 10 ms",
               f.pressed > 0 && f.greeted == f.pressed && f.greetMaxMs <= kGreetGoalMs);
  if (stream.baud == 0) {
    pass &= goal(">= 160000 lines per s", f.linesPerS >= kFullLinesGoal);
    pass &= goal("<= 6 us CPU per line", f.cpuUsPerLine <= kFullCpuPerLineGoalUs);
  } else if (stream.baud >= 115200) {
    pass &= goal("<= 40 ms CPU per s", f.cpuMsPerS <= kFastCpuGoalMs);
  } else {
    pass &= goal("<= 17 ms CPU per s", f.cpuMsPerS <= kSlowCpuGoalMs);
    pass &= goal("<= 63 wake-ups per s", f.wakesPerS <= kSlowWakeGoal);
  }
  return pass;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 5 && std::strcmp(argv[1], "--stream") == 0) {
    for (const Stream& stream : kStreams)
      if (std::strcmp(argv[2], stream.name) == 0)
        return RunStream(stream, std::atoi(argv[3]), std::atoi(argv[4]), argv[0]);
    return 2;
  }
  const std::string seconds = argc > 1 ? argv[1] : "80";
  if (argc > 3 || std::atoi(seconds.c_str()) <= 0) {
    std::fprintf(stderr, "usage: console_flood [seconds per stream, default 80] [older build]\n");
    return 2;
  }
  const char* older = argc > 2 ? argv[2] : nullptr;
  bool pass = true;
  std::vector<Figures> oldFigures, newFigures;
  for (const Stream& stream : kStreams) {
    Figures old, now;
    if (older && !RunChild(older, stream, seconds.c_str(), old))
      std::printf("console_flood %-7s old: the stream did not report\n", stream.name);
    if (!RunChild(argv[0], stream, seconds.c_str(), now)) {
      std::printf("console_flood %-7s new: the stream did not report\n", stream.name);
      pass = false;
    }
    oldFigures.push_back(old);
    newFigures.push_back(now);
  }
  std::printf("\n");
  for (size_t at = 0; at < std::size(kStreams); ++at) {
    if (older) Print("old", kStreams[at], oldFigures[at]);
    Print("new", kStreams[at], newFigures[at]);
  }
  for (size_t at = 0; at < std::size(kStreams); ++at)
    pass = Goals(kStreams[at], newFigures[at]) && pass;
  return pass ? 0 : 1;
}
