// Prepares a 16 MB Intel HEX file and compares the time with srec_cat reading the same file,
// and the peak memory with the file's size. Goals: at most 0.1 of srec_cat's time, at most
// three times the file size above the process's baseline.

#include "FirmwareFile.h"
#include "HexRecord.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>

namespace {

constexpr qint64 kFileSize = 16 * 1024 * 1024;
constexpr int kPrepareRuns = 7;
constexpr int kSrecCatRuns = 3;

QByteArray Record(quint8 type, quint16 address, const QByteArray& data) {
  QByteArray bytes;
  bytes.append(char(data.size())).append(char(address >> 8)).append(char(address & 0xFF));
  bytes.append(char(type)).append(data);
  quint8 sum = 0;
  for (const char byte : bytes) sum += quint8(byte);
  bytes.append(char(quint8(-sum)));
  return ':' + bytes.toHex().toUpper() + "\r\n";
}

// Written in small pieces, so that making the file leaves the memory peak where it was.
// An extended linear address record starts every 64 KB, so that srec_cat sees no overlap.
bool WriteHexFile(const QString& path, qint64& size) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  std::mt19937 random(17);
  QByteArray data(16, Qt::Uninitialized);
  quint32 address = 0;
  size = 0;
  while (size < kFileSize) {
    QByteArray piece;
    if ((address & 0xFFFF) == 0) {
      const char upperAddress[] = {char(address >> 24), char(address >> 16)};
      piece += Record(4, 0, QByteArray(upperAddress, 2));
    }
    std::generate(data.begin(), data.end(), [&] { return char(random()); });
    piece += Record(0, quint16(address), data);
    address += quint32(data.size());
    if (file.write(piece) != piece.size()) return false;
    size += piece.size();
  }
  const QByteArray end = HexRecord::EndRecord.toByteArray() + "\r\n";
  if (file.write(end) != end.size()) return false;
  size += end.size();
  return true;
}

qint64 StatusKb(const char* field) {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return -1;
  const QRegularExpression pattern(QStringLiteral("^%1:\\s+(\\d+) kB").arg(field),
                                   QRegularExpression::MultilineOption);
  const auto match = pattern.match(QString::fromLatin1(status.readAll()));
  return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

// Linux lets a process restart its own peak count at what it holds now.
bool ResetPeak() {
  QFile clearRefs("/proc/self/clear_refs");
  return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

double BestMs(int runs, const std::function<bool()>& run) {
  double best = -1;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer clock;
    clock.start();
    if (!run()) return -1;
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (best < 0 || ms < best) best = ms;
  }
  return best;
}

}  // namespace

int main() {
  QTemporaryDir dir;
  const QString path = dir.filePath("bench.hex");
  qint64 size = 0;
  if (!dir.isValid() || !WriteHexFile(path, size)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return 1;
  }

  const bool peakReset = ResetPeak();
  const qint64 baselineKb = StatusKb("VmHWM");
  qsizetype lines = 0;
  qint32 totalChars = 0;
  QElapsedTimer firstRun;
  firstRun.start();
  {
    const FirmwareFile file = FirmwareFile::Load(path);
    lines = file.Count();
    totalChars = file.TotalChars();
  }
  const double firstRunMs = double(firstRun.nsecsElapsed()) / 1e6;
  const qint64 peakKb = StatusKb("VmHWM") - baselineKb;

  const double prepareMs =
      BestMs(kPrepareRuns, [&] { return FirmwareFile::Load(path).Count() == lines; });
  const double srecCatMs = BestMs(kSrecCatRuns, [&] {
    QProcess srecCat;
    srecCat.start("srec_cat", {path, "-intel", "-o", "/dev/null", "-binary"});
    return srecCat.waitForFinished(-1) && srecCat.exitStatus() == QProcess::NormalExit &&
           srecCat.exitCode() == 0;
  });
  if (srecCatMs < 0) {
    std::fprintf(stderr, "srec_cat failed (Debian package srecord)\n");
    return 1;
  }

  const double fileMb = double(size) / (1024 * 1024);
  const double timeRatio = prepareMs / srecCatMs;
  const double memoryRatio = double(peakKb) * 1024 / double(size);
  std::printf("file: %.1f MB, %lld record lines, TotalChars %d\n", fileMb, qlonglong(lines),
              totalChars);
  std::printf("preparation: %.1f ms (best of %d; first run in the fresh process %.1f ms)\n",
              prepareMs, kPrepareRuns, firstRunMs);
  std::printf("srec_cat:    %.1f ms (best of %d)\n", srecCatMs, kSrecCatRuns);
  std::printf("time ratio:  %.3f (goal <= 0.1) %s\n", timeRatio,
              timeRatio <= 0.1 ? "met" : "MISSED");
  // srec_cat starts afresh each time; our first run shows what a cold start costs.
  std::printf("first run against srec_cat: %.3f\n", firstRunMs / srecCatMs);
  std::printf("peak memory above baseline: %.1f MB = %.2f x file size (goal <= 3)%s %s\n",
              double(peakKb) / 1024, memoryRatio,
              peakReset ? "" : " [peak could not be reset: figure is a lower bound]",
              memoryRatio <= 3 ? "met" : "MISSED");
  return 0;
}
