// The chaos soak: whole programming runs from the real window (offscreen) against the simulated
// Pod misbehaving at random, one seed per run. Prints how the runs ended, the runs that ended
// in anything but one outcome box or one error report (must be none), the longest run against
// the protocol's limits, and the memory held at the start and at the end.
// Usage: chaos [RUNS, default 1000] [FIRST SEED, default 1] [TIME SCALE, default 20]

#include "ChaosSoak.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

// Resident memory of this process in KB, from /proc.
long ResidentKb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  return -1;
}

}  // namespace

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  const int runs = args.size() > 1 ? args[1].toInt() : 1000;
  const quint32 firstSeed = args.size() > 2 ? args[2].toUInt() : 1;
  const int timeScale = args.size() > 3 ? args[3].toInt() : 20;
  if (runs < 1 || timeScale < 1) {
    std::fprintf(stderr, "usage: chaos [RUNS] [FIRST SEED] [TIME SCALE]\n");
    return 2;
  }

  ChaosSoak soak(timeScale);
  const long startKb = ResidentKb();
  long afterFirstKb = startKb;
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < runs; ++i) {
    soak.Run(firstSeed + quint32(i));
    if (i == 0) afterFirstKb = ResidentKb();
    if ((i + 1) % 100 == 0)
      std::fprintf(stderr, "%d runs, %.0f s\n", i + 1, clock.elapsed() / 1000.0);
  }
  const long endKb = ResidentKb();

  const ChaosSoak::Tally& tally = soak.Result();
  std::printf("chaos soak: %d runs, seeds %u to %u, program clock x%d, %.0f s\n", runs, firstSeed,
              firstSeed + quint32(runs - 1), timeScale, clock.elapsed() / 1000.0);
  std::printf("%-60s %6s\n", "ending", "runs");
  for (auto it = tally.endings.cbegin(); it != tally.endings.cend(); ++it)
    std::printf("%-60s %6d\n", qPrintable(it.key().left(60)), it.value());
  std::printf("runs that ended in anything else: %lld\n",
              static_cast<long long>(tally.strays.size()));
  for (const QString& stray : tally.strays) std::printf("  %s\n", qPrintable(stray));
  std::printf("longest run: %.1f s of program time (seed %u); the limits allow %.1f s\n",
              tally.longestMs / 1000.0, tally.longestSeed, ChaosSoak::LimitMs() / 1000.0);
  std::printf(
      "resident memory: %ld KB at the start, %ld KB after the first run, %ld KB at the end\n",
      startKb, afterFirstKb, endKb);
  return tally.strays.isEmpty() && tally.longestMs <= ChaosSoak::LimitMs() ? 0 : 1;
}
