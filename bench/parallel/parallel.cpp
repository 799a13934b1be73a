// kestrel-cli programming eight simulated Pods at once against one alone, the same 4 KB image,
// each Pod a kestrel-podsim of its own paced at 9600 baud. The runs wait on their lines, not on
// each other: the wall time of the eight may be at most 1.2 times that of one, and the CPU
// time per run no higher than alone.
// Usage: parallel [Pods, default 8] [data bytes, default 4096]

#include "Image.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

#include <sys/resource.h>

namespace {

constexpr int kBaud = 9600;

// CPU seconds of the children that have ended so far.
double ChildrenCpu() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Measure {
  double wall = 0;
  double cpu = 0;
  QByteArray out;
  int status = -1;
};

Measure Program(const QString& ports, const QString& file, const QString& comDir) {
  QProcess cli;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("KESTREL_COM_DIR"), comDir);
  cli.setProcessEnvironment(environment);
  cli.setStandardErrorFile(QProcess::nullDevice());  // the progress lines
  Measure measure;
  const double cpuBefore = ChildrenCpu();
  QElapsedTimer clock;
  clock.start();
  cli.start(QStringLiteral(KESTREL_CLI_PATH), {"program", "--port", ports, file});
  cli.waitForFinished(-1);
  measure.wall = clock.elapsed() / 1000.0;
  measure.cpu = ChildrenCpu() - cpuBefore;
  measure.out = cli.readAllStandardOutput();
  measure.status = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
  return measure;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const int pods = argc > 1 ? std::max(1, atoi(argv[1])) : 8;
  const int dataBytes = argc > 2 ? std::max(1, atoi(argv[2])) : 4096;

  QTemporaryDir folder;
  const QString comDir = folder.filePath(QStringLiteral("com"));
  const QString file = folder.filePath(QStringLiteral("image.hex"));
  QFile image(file);
  if (!image.open(QIODevice::WriteOnly) || image.write(Image(dataBytes)) < 0) return 1;
  image.close();

  std::vector<std::unique_ptr<QProcess>> simulators;
  QStringList ports;
  for (int port = 1; port <= pods; ++port) {
    auto pod = std::make_unique<QProcess>();
    pod->start(QStringLiteral(KESTREL_PODSIM_PATH),
               {"--port", QString::number(port), "--dir", comDir, "--baud", QString::number(kBaud),
                "--version-answer", "30", "--quiet"});
    // The first line names the folder: the link is in place.
    if (!pod->waitForReadyRead(10000)) {
      std::fprintf(stderr, "parallel: kestrel-podsim for COM%d did not start\n", port);
      return 1;
    }
    simulators.push_back(std::move(pod));
    ports << QString::number(port);
  }

  std::printf(
      "parallel: %d Pods at %d baud (whole-line mode), %d-byte image, kestrel-cli program\n", pods,
      kBaud, dataBytes);
  std::fflush(stdout);
  const Measure alone = Program(QStringLiteral("1"), file, comDir);
  std::printf("  1 alone:     wall %7.2f s  CPU %7.4f s  status %d\n", alone.wall, alone.cpu,
              alone.status);
  std::fflush(stdout);
  const Measure together = Program(ports.join(','), file, comDir);
  std::printf("  %d at once:   wall %7.2f s  CPU %7.4f s (%7.4f s per run)  status %d\n", pods,
              together.wall, together.cpu, together.cpu / pods, together.status);
  std::fputs(together.out.constData(), stdout);

  const double wallRatio = together.wall / alone.wall;
  const double cpuRatio = together.cpu / pods / alone.cpu;
  std::printf("  wall ratio %.3f (goal <= 1.2): %s\n", wallRatio,
              wallRatio <= 1.2 ? "met" : "NOT met");
  std::printf("  CPU per run against alone %.4f, %+.1f ms (goal <= 1.0): %s\n", cpuRatio,
              (together.cpu / pods - alone.cpu) * 1000, cpuRatio <= 1.0 ? "met" : "NOT met");

  for (const auto& pod : simulators) {
    pod->terminate();
    pod->waitForFinished(5000);
  }
  return alone.status == 0 && together.status == 0 ? 0 : 1;
}
