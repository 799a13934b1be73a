/*
 * Sends one fixed echo through ChaosOutput into an output that records events, and judges the
 * chaos by what reaches the recorder. Equal seeds must give equal event lists, and each action
 * announced through OnAction must match the events of that send. After a vanish, neither sends nor
 * holds may get through.
 */
#include "ChaosOutput.h"
#include "PodOutput.h"

#include <QTest>

#include <set>

namespace {

// Everything the chaos passes on, in order: a send's bytes, or a hold as "hold <ms>".
class RecordingOutput : public PodOutput {
 public:
  // Sends, holds and drops share one list so that their order can be compared too.
  QList<QByteArray> events;
  void Send(const QByteArray& bytes) override { events << bytes; }
  void Hold(int ms) override { events << "hold " + QByteArray::number(ms); }
  void Drop() override { events << "drop"; }
};

// Contains no lower-case letter, which the Wrong case relies on when it compares an upper-cased
// copy with it.
const QByteArray kEcho = "01A0\r";

}  // namespace

// The chaos Pod's choices: reproducible from the seed, each of the kinds it promises, and
// nothing once the Pod has vanished.
class ChaosOutputTest : public QObject {
  Q_OBJECT

 private slots:
  void offPassesEverythingOn() {
    RecordingOutput output;
    ChaosOutput chaos(output);
    chaos.Send(kEcho);
    chaos.Hold(100);
    QCOMPARE(output.events, (QList<QByteArray>{kEcho, "hold 100"}));
  }

  void theSeedDecides() {
    RecordingOutput first, second, other;
    ChaosOutput a(first), b(second), c(other);
    a.Configure({true, 7, 1});
    b.Configure({true, 7, 1});
    // Differs from the other two only in its seed, so any difference in the events comes from
    // that.
    c.Configure({true, 8, 1});
    for (int i = 0; i < 200; ++i) {
      a.Send(kEcho);
      b.Send(kEcho);
      c.Send(kEcho);
    }
    QCOMPARE(first.events, second.events);
    QVERIFY(first.events != other.events);
  }

  // Each action, seen on the output, is what it claims to be.
  void everyActionDoesWhatItSays() {
    std::set<ChaosOutput::Action> seen;
    // Tries new seeds until all eight actions have turned up, and gives up after 200.
    for (quint32 seed = 0; seen.size() < 8 && seed < 200; ++seed) {
      RecordingOutput output;
      ChaosOutput chaos(output);
      chaos.Configure({true, seed, 10});
      int vanished = 0;
      chaos.OnVanish = [&vanished] { ++vanished; };
      // A vanish is final for this ChaosOutput, so the next seed starts with a new one.
      for (int i = 0; i < 50 && vanished == 0; ++i) {
        ChaosOutput::Action action{};
        chaos.OnAction = [&action](ChaosOutput::Action chosen, const QByteArray&) {
          action = chosen;
        };
        // Leaves only the events of the coming send, which the cases below count.
        output.events.clear();
        chaos.Send(kEcho);
        seen.insert(action);
        const QByteArray joined = output.events.join();
        switch (action) {
          case ChaosOutput::Action::Right:
            QCOMPARE(output.events, QList<QByteArray>{kEcho});
            break;
          case ChaosOutput::Action::Wrong: {
            QCOMPARE(output.events.size(), 1);
            const QByteArray wrong = output.events.first();
            QCOMPARE(wrong.size(), kEcho.size());
            int changed = 0;
            for (int k = 0; k < kEcho.size(); ++k) changed += wrong[k] != kEcho[k];
            QCOMPARE(changed, 1);
            QVERIFY(wrong.toUpper() != kEcho);  // not just the same digit in another case
            break;
          }
          case ChaosOutput::Action::Pieces: {
            QByteArray whole;
            for (const QByteArray& event : output.events)
              if (!event.startsWith("hold ")) whole += event;
            // The holds between the pieces are left out; joined again, the pieces must give the
            // echo without loss or reordering.
            QCOMPARE(whole, kEcho);
            break;
          }
          case ChaosOutput::Action::Late: {
            QCOMPARE(output.events.size(), 2);
            QCOMPARE(output.events.last(), kEcho);
            // 3% on either side of 200, 2500, 10000 or 20000 ms, scaled down ten times.
            const int ms = output.events.first().mid(5).toInt();
            // Fractions are dropped: 200 ms becomes 20, and 3% either way gives 19.4 and 20.6,
            // hence 19 and 20. Likewise 250 gives 242 and 257.
            QVERIFY2(QList<int>({19, 20, 242, 257, 970, 1030, 1940, 2060}).contains(ms),
                     output.events.first());
            break;
          }
          case ChaosOutput::Action::Noise:
            QCOMPARE(output.events.size(), 1);
            QVERIFY(!joined.isEmpty() && joined.size() <= 16);
            break;
          case ChaosOutput::Action::Report:
            QCOMPARE(output.events.size(), 1);
            QCOMPARE(joined.size(), 14);
            QVERIFY(joined.startsWith("ERROR   "));
            break;
          case ChaosOutput::Action::Silent:
            QVERIFY(output.events.isEmpty());
            break;
          case ChaosOutput::Action::Vanish:
            QCOMPARE(vanished, 1);
            QCOMPARE(output.events, QList<QByteArray>{"drop"});
            // The list must still hold the single drop after another send and hold.
            chaos.Send(kEcho);
            chaos.Hold(100);
            QCOMPARE(output.events, QList<QByteArray>{"drop"});
            break;
        }
      }
    }
    QCOMPARE(seen.size(), size_t(8));
  }
};

QTEST_GUILESS_MAIN(ChaosOutputTest)
#include "tst_ChaosOutput.moc"
