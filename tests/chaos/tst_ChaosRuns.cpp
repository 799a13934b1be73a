#include "ChaosSoak.h"

#include <QTest>

// Seeded runs from the real window against the Pod in chaos mode: whatever the Pod does, each
// run ends in exactly one outcome box or one error report, within the protocol's limits.
class ChaosRunsTest : public QObject {
  Q_OBJECT

 private slots:
  void everyRunEndsInOneOutcomeOrOneError() {
    constexpr quint32 kRuns = 36;
    ChaosSoak soak(50);
    for (quint32 seed = 1; seed <= kRuns; ++seed) soak.Run(seed);
    const ChaosSoak::Tally& tally = soak.Result();
    QVERIFY2(tally.strays.isEmpty(), qPrintable(tally.strays.join('\n')));
    int ended = 0;
    for (const int runs : tally.endings) ended += runs;
    QCOMPARE(ended, int(kRuns));
    QVERIFY(tally.longestMs <= ChaosSoak::LimitMs());
  }
};

QTEST_MAIN(ChaosRunsTest)
#include "tst_ChaosRuns.moc"
