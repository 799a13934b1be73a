// Cost of echoing into the console logs as they grow: appending to the last Sent line and
// adding a line pair, at 1,000 and at 100,000 lines. Goal: the cost per append at 100,000
// lines at most 1.2 times the cost at 1,000 (no work that grows with the log).
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "Console.h"
#include "MemoLog.h"
#include "TStringCom.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QPlainTextEdit>

#include <cstdio>

namespace {

struct Costs {
  double appendNs;
  double pairNs;
};

// Nanoseconds per operation, best of several rounds, with events processed between batches so
// that layout and painting are paid for too.
Costs Measure(Console& console) {
  constexpr int kRounds = 5;
  constexpr int kOps = 2000;
  constexpr int kBatch = 100;
  constexpr int kRecordBytes = 32;
  Costs best{1e30, 1e30};
  for (int round = 0; round < kRounds; ++round) {
    // A record's worth of bytes goes onto one line; the CR that ends it is not timed here.
    QElapsedTimer clock;
    qint64 appendTime = 0;
    for (int i = 0; i < kOps; ++i) {
      clock.start();
      console.EchoSent("3C");
      if (i % kBatch == kBatch - 1) QCoreApplication::processEvents();
      appendTime += clock.nsecsElapsed();
      if (i % kRecordBytes == kRecordBytes - 1) console.EchoReturn();
    }
    best.appendNs = std::min(best.appendNs, double(appendTime) / kOps);
    clock.restart();
    for (int i = 0; i < kOps; ++i) {
      console.EchoReturn();
      if (i % kBatch == kBatch - 1) QCoreApplication::processEvents();
    }
    best.pairNs = std::min(best.pairNs, double(clock.nsecsElapsed()) / kOps);
  }
  return best;
}

void GrowTo(Console& console, MemoLog& log, int lines) {
  while (log.LineCount() < lines) {
    console.EchoSent(":10010000214601360121470136007EFE09D2190140");
    console.EchoReturn();
  }
  QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QWidget window;
  auto* layout = new QHBoxLayout(&window);
  auto* sentMemo = new QPlainTextEdit;
  auto* receivedMemo = new QPlainTextEdit;
  layout->addWidget(sentMemo);
  layout->addWidget(receivedMemo);
  window.resize(564, 433);
  window.show();

  TStringCom com;
  MemoLog sent(*sentMemo), received(*receivedMemo);
  Console console(com, sent, received);

  GrowTo(console, sent, 1000);
  const Costs small = Measure(console);
  GrowTo(console, sent, 100000);
  const Costs large = Measure(console);

  const double appendRatio = large.appendNs / small.appendNs;
  const double pairRatio = large.pairNs / small.pairNs;
  std::printf("log_echo: append to last line %.0f ns at ~1k lines, %.0f ns at ~100k: ratio %.2f\n",
              small.appendNs, large.appendNs, appendRatio);
  std::printf("log_echo: add line pair       %.0f ns at ~1k lines, %.0f ns at ~100k: ratio %.2f\n",
              small.pairNs, large.pairNs, pairRatio);
  const bool pass = appendRatio <= 1.2 && pairRatio <= 1.2;
  std::printf("log_echo: goal ratio <= 1.2: %s\n", pass ? "PASS" : "FAIL");
  return pass ? 0 : 1;
}
