// kestrel-cli ports with 10, 50 and 300 USB serial adapters, each a pseudo-terminal linked from
// a by-id folder of the benchmark's making: the first listing numbers them all, the second finds
// them numbered. Goal: under 1 s with 300, the system's ports scanned once whatever the count.
// Usage: ports [another kestrel-cli to compare with, e.g. one built from an earlier commit]

#include "PseudoTerminal.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

double Seconds(const QString& cli, const QTemporaryDir& folder) {
  QProcess run;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("KESTREL_COM_DIR"), folder.filePath(QStringLiteral("com")));
  environment.insert(QStringLiteral("KESTREL_TEST_BY_ID_DIR"),
                     folder.filePath(QStringLiteral("by-id")));
  run.setProcessEnvironment(environment);
  run.setStandardOutputFile(QProcess::nullDevice());
  QElapsedTimer clock;
  clock.start();
  run.start(cli, {QStringLiteral("ports")});
  run.waitForFinished(-1);
  const double seconds = clock.elapsed() / 1000.0;
  if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
    std::fprintf(stderr, "%s ports failed\n", qPrintable(cli));
  return seconds;
}

void Measure(const QString& cli, int adapters) {
  QTemporaryDir folder;
  const QString byId = folder.filePath(QStringLiteral("by-id"));
  QDir().mkpath(byId);
  std::vector<std::unique_ptr<PseudoTerminal>> ptys;
  for (int i = 0; i < adapters; ++i) {
    ptys.push_back(std::make_unique<PseudoTerminal>(1, folder.filePath(QString::number(i))));
    QFile::link(
        ptys.back()->SlavePath(),
        byId + QStringLiteral("/usb-Bench_Adapter_%1-if00-port0").arg(i, 3, 10, QChar('0')));
  }
  const double numbering = Seconds(cli, folder);
  const double listing = Seconds(cli, folder);
  std::printf("%3d adapters: numbering %6.2f s, listing %6.2f s  (%s)\n", adapters, numbering,
              listing, qPrintable(cli));
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QStringList programs{QStringLiteral(KESTREL_CLI_PATH)};
  if (argc > 1) programs << QString::fromLocal8Bit(argv[1]);
  std::printf("kestrel-cli ports (goal: under 1 s with 300 adapters)\n");
  for (const int adapters : {10, 50, 300})
    for (const QString& cli : programs) Measure(cli, adapters);
  return 0;
}
