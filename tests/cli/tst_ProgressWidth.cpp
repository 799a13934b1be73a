// The terminal's progress line at each width: as many parts as fit, never into the last
// column, and a redraw to the new width when the window changes size.

#include "Progress.h"
#include "TickCounter.h"

#include <QTest>

#include <cstdio>

namespace {

// What the line drew on its stream, each draw after its carriage return.
class Drawn {
 public:
  Drawn() : m_file(std::tmpfile()) {}
  ~Drawn() { std::fclose(m_file); }
  std::FILE* File() const { return m_file; }
  QByteArrayList Draws() const {
    std::fflush(m_file);
    std::rewind(m_file);
    QByteArray text;
    char buffer[4096];
    while (const size_t n = std::fread(buffer, 1, sizeof buffer, m_file)) text.append(buffer, n);
    return text.split('\r').mid(1);
  }

 private:
  std::FILE* m_file;
};

// 40 % of the upload, moved twice so that its time left is known: 0:03 left.
void UploadUnderWay(Progress& progress) {
  progress.Upload(0);
  progress.Burn(0);
  TickCounter::Shift(1000);
  progress.Upload(20);
  TickCounter::Shift(1000);
  progress.Upload(40);
}

}  // namespace

class ProgressWidthTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { TickCounter::Hold(); }

  void partsThatFit_data() {
    QTest::addColumn<int>("columns");
    QTest::addColumn<QByteArray>("line");  // the last draw, its blanks at the end dropped
    QTest::newRow("wide: both bars at their widest")
        << 120
        << QByteArray("Upload [#########               ]  40%  0:03 left  Burn [" +
                      QByteArray(24, ' ') + "]   0%");
    QTest::newRow("80: both bars, narrower")
        << 80 << QByteArray("Upload [#####         ]  40%  0:03 left  Burn [              ]   0%");
    QTest::newRow("70: the moving bar alone")
        << 70 << QByteArray("Upload [################                        ]  40%  0:03 left");
    QTest::newRow("40: the moving bar alone, narrower")
        << 40 << QByteArray("Upload [#####         ]  40%  0:03 left");
    QTest::newRow("30: without its time") << 30 << QByteArray("Upload [######         ]  40%");
    QTest::newRow("20: name and percentage") << 20 << QByteArray("Upload  40%");
    QTest::newRow("8: the percentage") << 8 << QByteArray(" 40%");
    QTest::newRow("3: what fits") << 3 << QByteArray(" 4");
  }
  void partsThatFit() {
    QFETCH(int, columns);
    QFETCH(QByteArray, line);
    Drawn out;
    TerminalProgress progress(out.File(), columns);
    UploadUnderWay(progress);
    const QByteArrayList draws = out.Draws();
    QCOMPARE(draws.size(), 4);
    for (const QByteArray& draw : draws) QVERIFY2(draw.size() < columns, draw.constData());
    QCOMPARE(draws.last().trimmed(), line.trimmed());
  }

  // The window narrows, then widens: the line is drawn again at once to fit each width, and a
  // shorter draw covers what the longer one left.
  void redrawnOnResize() {
    Drawn out;
    TerminalProgress progress(out.File(), 80);
    UploadUnderWay(progress);
    progress.Resize(40);
    QByteArrayList draws = out.Draws();
    QCOMPARE(draws.size(), 5);
    QCOMPARE(draws.last(), QByteArray("Upload [#####         ]  40%  0:03 left"));
    progress.Resize(100);
    progress.Burn(50);
    draws = out.Draws();
    QCOMPARE(draws.size(), 7);
    QVERIFY2(draws[5].startsWith("Upload [") && draws[5].contains("  Burn ["),
             draws[5].constData());
    // Back to one bar: the burn's, padded over the two that stood there.
    progress.Resize(40);
    draws = out.Draws();
    QVERIFY2(draws.last().startsWith("Burn [########"), draws.last().constData());
    QCOMPARE(draws.last().size(), 39);
  }
};

QTEST_GUILESS_MAIN(ProgressWidthTest)
#include "tst_ProgressWidth.moc"
