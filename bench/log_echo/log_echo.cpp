// Cost of echoing into the console logs as they grow: appending to the last Sent line and
// adding a line pair, at 1,000 lines, at half the logs' line limit and just below the limit
// (49,000 and 98,000), so that a round's lines never reach the limit and the trimming it brings
// is not taken for growth.
// Goal: the cost per operation just below the limit at most 1.5 times the cost at half of it.
// Work that touches every line doubles when the lines double; the text document's own tree
// walks (a block, a position, a format found) only go one level deeper, with a cache miss or so
// more per walk, which a log kept in a text document cannot avoid. The cost at 1,000 lines,
// where the whole document stays in the caches, is shown beside them.
// The pairs of logs, one of each size, are measured in alternate rounds so that all see the
// same machine; each round's lines are taken away again so that the sizes stay put.
// The measurement runs twice, each time in a process of its own pinned to one core: alone,
// then beside a busy process pinned to the same core. Sharing the core may double its time,
// no more: logs that fall behind when the frames come late must not make every later frame
// dearer.
// Goals: the ratio in both runs; the run beside the busy process ends within twice the time
// of the run alone (one that takes 20 times as long is stopped).
// Usage: log_echo [core, default the first this process may use]
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "Console.h"
#include "LogFrame.h"
#include "MemoLog.h"
#include "SerialLink.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

constexpr int kRounds = 15;
constexpr int kOps = 1000;
constexpr int kBatch = 100;
constexpr int kRecordBytes = 32;
constexpr int kSmallLines = 1000;
// A round adds fewer than 2 * kOps lines.
constexpr int kLargeLines = Console::kLineLimit - 2 * kOps;
constexpr int kHalfLines = kLargeLines / 2;
constexpr double kGoal = 1.5;
constexpr double kBusyGoal = 2;
constexpr double kBusyGiveUp = 20;

struct Costs {
  double appendNs = 1e30;
  double pairNs = 1e30;
};

// The two logs of a window, shown side by side, with the console that writes them.
class LogPair {
 public:
  LogPair(SerialLink& com, int lines)
      : m_sentMemo(new QPlainTextEdit),
        m_receivedMemo(new QPlainTextEdit),
        m_sent(*m_sentMemo, m_frame),
        m_received(*m_receivedMemo, m_frame),
        m_console(com, m_sent, m_received) {
    auto* layout = new QHBoxLayout(&m_window);
    layout->addWidget(m_sentMemo);
    layout->addWidget(m_receivedMemo);
    m_window.resize(564, 433);
    m_window.show();
    while (m_sent.LineCount() < lines) {
      m_console.EchoSent(":10010000214601360121470136007EFE09D2190140");
      m_console.EchoReturn();
    }
    QCoreApplication::processEvents();
  }

  // One round: nanoseconds per operation, with events processed between batches so that
  // layout and painting are paid for too.
  void Round(Costs& best) {
    const int lines = m_sent.LineCount();
    QElapsedTimer clock;
    qint64 appendTime = 0;
    for (int i = 0; i < kOps; ++i) {
      clock.start();
      m_console.EchoSent("3C");
      if (i % kBatch == kBatch - 1) QCoreApplication::processEvents();
      appendTime += clock.nsecsElapsed();
      // A record's worth of bytes goes onto one line; the CR that ends it is not timed here.
      if (i % kRecordBytes == kRecordBytes - 1) m_console.EchoReturn();
    }
    best.appendNs = std::min(best.appendNs, double(appendTime) / kOps);
    clock.restart();
    for (int i = 0; i < kOps; ++i) {
      m_console.EchoReturn();
      if (i % kBatch == kBatch - 1) QCoreApplication::processEvents();
    }
    best.pairNs = std::min(best.pairNs, double(clock.nsecsElapsed()) / kOps);
    TrimTo(*m_sentMemo, lines);
    TrimTo(*m_receivedMemo, lines);
    QCoreApplication::processEvents();
  }

 private:
  static void TrimTo(QPlainTextEdit& memo, int lines) {
    QTextCursor cursor(memo.document()->findBlockByNumber(lines - 1));
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
  }

  QWidget m_window;
  QPlainTextEdit* m_sentMemo;
  QPlainTextEdit* m_receivedMemo;
  LogFrame m_frame;
  MemoLog m_sent;
  MemoLog m_received;
  Console m_console;
};

}  // namespace

namespace {

int Measure(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  SerialLink com;
  LogPair smallLogs(com, kSmallLines);
  LogPair halfLogs(com, kHalfLines);
  LogPair largeLogs(com, kLargeLines);
  Costs small, half, large;
  for (int round = 0; round < kRounds; ++round) {
    smallLogs.Round(small);
    halfLogs.Round(half);
    largeLogs.Round(large);
  }

  const double appendRatio = large.appendNs / half.appendNs;
  const double pairRatio = large.pairNs / half.pairNs;
  std::printf(
      "log_echo: append to last line %.0f ns at %dk lines, %.0f ns at %dk, %.0f ns at %dk: "
      "ratio %.2f\n",
      small.appendNs, kSmallLines / 1000, half.appendNs, kHalfLines / 1000, large.appendNs,
      kLargeLines / 1000, appendRatio);
  std::printf(
      "log_echo: add line pair       %.0f ns at %dk lines, %.0f ns at %dk, %.0f ns at %dk: "
      "ratio %.2f\n",
      small.pairNs, kSmallLines / 1000, half.pairNs, kHalfLines / 1000, large.pairNs,
      kLargeLines / 1000, pairRatio);
  const bool pass = appendRatio <= kGoal && pairRatio <= kGoal;
  std::printf("log_echo: goal ratio at %dk to %dk lines <= %.1f: %s\n", kLargeLines / 1000,
              kHalfLines / 1000, kGoal, pass ? "PASS" : "FAIL");
  return pass ? 0 : 1;
}

void PinTo(int core) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(core, &set);
  sched_setaffinity(0, sizeof set, &set);
}

// A process that spins on core until this one ends or stops it.
pid_t Busy(int core) {
  const pid_t busy = fork();
  if (busy == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    PinTo(core);
    volatile unsigned long spin = 0;
    for (;;) spin = spin + 1;
  }
  return busy;
}

// Runs the measurement in a process of its own on core, and stops it after giveUp seconds:
// its wall time in seconds, whether it ended and whether it met its goal.
double Run(char* self, int core, double giveUp, bool& passed, bool& ended) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    PinTo(core);
    char* args[] = {self, const_cast<char*>("--measure"), nullptr};
    execv(self, args);
    _exit(127);
  }
  int status = 0;
  ended = false;
  const auto seconds = [&start] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  while (!ended && seconds() < giveUp) {
    if (waitpid(child, &status, WNOHANG) == child)
      ended = true;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  passed = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return seconds();
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 2 && std::strcmp(argv[1], "--measure") == 0) return Measure(argc, argv);
  cpu_set_t allowed;
  sched_getaffinity(0, sizeof allowed, &allowed);
  int core = 0;
  while (core < CPU_SETSIZE && !CPU_ISSET(core, &allowed)) ++core;
  if (argc > 1) core = std::atoi(argv[1]);
  std::printf("log_echo: alone on core %d\n", core);
  std::fflush(stdout);
  bool alonePassed = false, aloneEnded = false;
  const double alone = Run(argv[0], core, 600, alonePassed, aloneEnded);
  std::printf("log_echo: beside a busy process on core %d\n", core);
  std::fflush(stdout);
  const pid_t busy = Busy(core);
  bool busyPassed = false, busyEnded = false;
  const double giveUp = std::max(kBusyGiveUp * alone, 10.0);
  const double besideBusy = Run(argv[0], core, giveUp, busyPassed, busyEnded);
  kill(busy, SIGKILL);
  waitpid(busy, nullptr, 0);
  std::printf("log_echo: alone %.2f s, beside a busy process %s%.2f s: %.2f times\n", alone,
              busyEnded ? "" : "stopped after ", besideBusy, besideBusy / alone);
  const bool timePass = aloneEnded && busyEnded && besideBusy <= kBusyGoal * alone;
  std::printf("log_echo: goal beside a busy process within %.0f times the time alone: %s\n",
              kBusyGoal, timePass ? "PASS" : "FAIL");
  return alonePassed && busyPassed && timePass ? 0 : 1;
}
