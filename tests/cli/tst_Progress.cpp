// The bars of kestrel-cli: the time each has left from its rate so far, and the upload's rate
// at the end, on the tick counter, held so that the test's steps alone move it.

#include "Progress.h"
#include "TickCounter.h"

#include <QTest>

#include <cstdio>

namespace {

// What a printer wrote to its stream.
class Captured {
 public:
  Captured() : m_file(std::tmpfile()) {}
  ~Captured() { std::fclose(m_file); }
  std::FILE* File() const { return m_file; }
  QByteArray Text() const {
    std::fflush(m_file);
    std::rewind(m_file);
    QByteArray text;
    char buffer[4096];
    while (const size_t n = std::fread(buffer, 1, sizeof buffer, m_file)) text.append(buffer, n);
    return text;
  }

 private:
  std::FILE* m_file;
};

// A run of 20 s of upload and 10 s of burn: the rate of each bar is set from its first move.
void PlayRun(Progress& progress) {
  progress.Upload(0);
  progress.Burn(0);
  TickCounter::Shift(1000);
  progress.Upload(5);  // the upload bar's first move: its clock starts
  TickCounter::Shift(1000);
  progress.Upload(10);  // 5 % in 1 s: 90 % take 18 s
  TickCounter::Shift(9000);
  progress.Upload(55);  // 50 % in 10 s: 45 % take 9 s
  TickCounter::Shift(9000);
  QTest::qSleep(30);  // real time that passes between steps must not show in any time printed
  progress.Upload(100);
  progress.Burn(1);  // the first dot
  TickCounter::Shift(9000);
  progress.Burn(10);  // 9 % in 9 s: 90 % take 1:30
  TickCounter::Shift(1000);
  progress.Burn(100);
  progress.Finish(2000);  // 2000 bytes in 20 s of upload
}

}  // namespace

class ProgressTest : public QObject {
  Q_OBJECT

 private slots:
  // Only the test's steps move the clock: the times printed are theirs, however long the
  // machine takes between them.
  void initTestCase() { TickCounter::Hold(); }

  void stepLinesCarryTheTimeLeft() {
    Captured out;
    StepProgress progress(out.File());
    PlayRun(progress);
    QCOMPARE(out.Text().split('\n'), (QByteArrayList{"Upload 10% (0:18 left)",
                                                     "Upload 20%",
                                                     "Upload 30%",
                                                     "Upload 40%",
                                                     "Upload 50% (0:09 left)",
                                                     "Upload 60%",
                                                     "Upload 70%",
                                                     "Upload 80%",
                                                     "Upload 90%",
                                                     "Upload 100%",
                                                     "Burn 10% (1:30 left)",
                                                     "Burn 20%",
                                                     "Burn 30%",
                                                     "Burn 40%",
                                                     "Burn 50%",
                                                     "Burn 60%",
                                                     "Burn 70%",
                                                     "Burn 80%",
                                                     "Burn 90%",
                                                     "Burn 100%",
                                                     "Sent 2000 bytes in 20.00 s (100 bytes/s)",
                                                     ""}));
  }

  // Every redraw is as long as the last, so none leaves characters of an earlier one.
  void terminalRedrawsCoverTheLast() {
    Captured out;
    TerminalProgress progress(out.File());
    PlayRun(progress);
    QByteArrayList lines = out.Text().split('\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[1], QByteArray("Sent 2000 bytes in 20.00 s (100 bytes/s)"));
    const QByteArrayList draws = lines[0].split('\r').mid(1);
    QCOMPARE(draws.size(), 9);
    for (const QByteArray& draw : draws) QCOMPARE(draw.size(), draws[0].size());
    QVERIFY2(draws[4].contains("  55%  0:09 left  Burn ["), draws[4].constData());
    QVERIFY2(draws[7].endsWith(" 10%  1:30 left"), draws[7].constData());
  }

  // A run that ends before the upload moves reports no rate.
  void noRateWithoutAnUpload() {
    Captured out;
    StepProgress progress(out.File());
    progress.Upload(0);
    progress.Burn(0);
    TickCounter::Shift(5000);
    progress.Finish(7);
    QCOMPARE(out.Text(), QByteArray());
  }
};

QTEST_GUILESS_MAIN(ProgressTest)
#include "tst_Progress.moc"
