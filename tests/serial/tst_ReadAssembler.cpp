/*
 * Checks the rule that cuts arriving bytes into reads: a read ends at 255 bytes, or once more than
 * 5 ms pass after the last arrival. The tests hand computed time points to Arrive and TakeFinished
 * instead of sleeping, so the limits are exact to the microsecond. GapEnd gives the moment up to
 * which an unfinished read still waits, and TakeAll empties the assembler without waiting for it.
 */
#include "ReadAssembler.h"

#include <QTest>

#include <chrono>

using namespace std::chrono_literals;
using Clock = ReadAssembler::Clock;

namespace {

// Bytes arriving at a time, in microseconds from the start.
struct Arrival {
  qint64 atUs;
  QByteArray bytes;
};

}  // namespace

// Lets a test column hold the list. The macro specializes a Qt template, so it has to stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<Arrival>)

// The read completion rule with exact arrival times: where one read ends and the next begins.
class ReadAssemblerTest : public QObject {
  Q_OBJECT

 private slots:
  // Every read that has finished is taken just before each arrival and once at the end, long
  // after the last one.
  void readsEndAtAGapOfMoreThanFiveMsOrAt255Bytes_data() {
    QTest::addColumn<QList<Arrival>>("arrivals");
    QTest::addColumn<QList<qsizetype>>("reads");
    QTest::newRow("4 ms apart: one read")
        << QList<Arrival>{{0, "(1"}, {4000, "2"}, {8000, "3"}} << QList<qsizetype>{4};
    QTest::newRow("exactly 5 ms apart: one read")
        << QList<Arrival>{{0, "(1"}, {5000, "2"}} << QList<qsizetype>{3};
    QTest::newRow("just over 5 ms apart: two reads")
        << QList<Arrival>{{0, "(1"}, {5001, "2"}} << QList<qsizetype>{2, 1};
    QTest::newRow("6 ms apart: two reads")
        << QList<Arrival>{{0, "(1"}, {6000, "2"}} << QList<qsizetype>{2, 1};
    QTest::newRow("255 bytes in one burst: one read")
        << QList<Arrival>{{0, QByteArray(255, 'a')}} << QList<qsizetype>{255};
    QTest::newRow("256 bytes in one burst: 255 and 1")
        << QList<Arrival>{{0, QByteArray(256, 'a')}} << QList<qsizetype>{255, 1};
    QTest::newRow("600 bytes: 255, 255 and 90")
        << QList<Arrival>{{0, QByteArray(600, 'a')}} << QList<qsizetype>{255, 255, 90};
    // The first 55 of the 100 later bytes fill the read up to 255 and the other 45 start the next,
    // so one arrival can be shared by two reads.
    QTest::newRow("a stream 1 ms apart ends its reads at 255")
        << QList<Arrival>{{0, QByteArray(200, 'a')}, {1000, QByteArray(100, 'b')}}
        << QList<qsizetype>{255, 45};
  }
  void readsEndAtAGapOfMoreThanFiveMsOrAt255Bytes() {
    QFETCH(QList<Arrival>, arrivals);
    QFETCH(QList<qsizetype>, reads);
    const Clock::time_point start = Clock::now();
    ReadAssembler assembler;
    QList<qsizetype> taken;
    QByteArray all, joined;
    const auto takeAt = [&](Clock::time_point now) {
      // One call hands over at most one read, so 600 bytes take three successful calls.
      while (const auto read = assembler.TakeFinished(now)) {
        taken << read->size();
        joined += *read;
      }
    };
    for (const Arrival& arrival : arrivals) {
      const auto at = start + std::chrono::microseconds(arrival.atUs);
      // The gap has to be judged before Arrive moves its end: at 5001 us the "(1" is taken out
      // before the "2" goes in.
      takeAt(at);
      assembler.Arrive(arrival.bytes, at);
      all += arrival.bytes;
    }
    takeAt(start + std::chrono::microseconds(arrivals.last().atUs) + 1s);
    QCOMPARE(taken, reads);
    // Sizes alone would not show bytes lost, changed or out of order.
    QCOMPARE(joined, all);
    QVERIFY(!assembler.GapEnd());
  }

  void gapEndFollowsTheLastArrival() {
    const Clock::time_point start = Clock::now();
    ReadAssembler assembler;
    QVERIFY(!assembler.GapEnd());
    assembler.Arrive("(1", start);
    QCOMPARE(*assembler.GapEnd(), start + 5ms);
    assembler.Arrive("2", start + 3ms);
    // The gap runs from the latest arrival: 3 + 5 = 8 ms, not 5.
    QCOMPARE(*assembler.GapEnd(), start + 8ms);
    // The limit itself still belongs to the read; one microsecond later it is finished.
    QVERIFY(!assembler.TakeFinished(start + 8ms));
    QCOMPARE(*assembler.TakeFinished(start + 8ms + 1us), QByteArray("(12"));
    QVERIFY(!assembler.GapEnd());
  }

  void takeAllHandsOverAnUnfinishedRead() {
    const Clock::time_point start = Clock::now();
    ReadAssembler assembler;
    assembler.Arrive("HEL", start);
    assembler.Arrive(QByteArray(), start + 10ms);  // nothing arrived: the gap still counts
    QCOMPARE(assembler.TakeAll(), QByteArray("HEL"));
    QVERIFY(!assembler.TakeFinished(start + 1s));
  }
};

QTEST_GUILESS_MAIN(ReadAssemblerTest)
#include "tst_ReadAssembler.moc"
