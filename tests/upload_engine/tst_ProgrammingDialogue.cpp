// The programming dialogue on its own, without the window: whole runs against the simulated Pod
// on a pseudo-terminal, with the conversation checked byte for byte and in time. The tick
// counter moves only with the run's Pumps, a fixed step each, so every limit and pause of the
// dialogue shows on the wire as a gap of known length, at its known place.

#include "ByteNames.h"
#include "Console.h"
#include "FirmwareUploader.h"
#include "ListLog.h"
#include "OutcomeMessage.h"
#include "PodBuilders.h"
#include "PodInterface.h"
#include "PodSimulator.h"
#include "PseudoTerminal.h"
#include "SerialLink.h"
#include "TemporaryFile.h"
#include "TickCounter.h"
#include "UploadEngine.h"
#include "UploadView.h"
#include "WaitUntil.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

constexpr int kPort = 6;
const QByteArray kEsc = "\x1b";
// Two data bytes, 12 and 34, at 0100: their sum is 0046.
const QByteArray kFile = ":020100001234B7\r\n:00000001FF\r\n";

// How long after an earlier stretch a stretch of the conversation begins, in ticks.
constexpr int kAtOnce = 0;
constexpr int kPodsOwnTime = -1;  // the Pod's real-time delays: not on the run's clock

// A stretch of the conversation: who sent it, what, and when.
struct Stretch {
  bool fromPod = false;
  QByteArray bytes;
  int afterMs = kAtOnce;
  int since = 1;  // counted from the end of the stretch this many before
};
using Conversation = QList<Stretch>;

Stretch Program(const QByteArray& bytes, int afterMs = kAtOnce, int since = 1) {
  return {false, bytes, afterMs, since};
}
Stretch Pod(const QByteArray& bytes, int afterMs = kAtOnce) { return {true, bytes, afterMs, 1}; }

// Program mode at the first "|", version 2F: byte mode.
Conversation Enter() { return {Program("|"), Pod(">"), Program("V"), Pod("2F")}; }
// The record of kFile in byte mode: a silence check after the header and after the CR.
Conversation Record() {
  return {Program(":02010000"), Program("12", 200), Pod("0100\r"),
          Program("34"),        Pod("0101\r"),      Program("B7\r")};
}
Conversation Burn() {
  return {Pod("PROGRAMMING"), Pod(".", kPodsOwnTime), Pod(".", kPodsOwnTime),
          Pod(".", kPodsOwnTime), Pod("DONE", kPodsOwnTime)};
}

class OutcomeView : public UploadView {
 public:
  bool DetailsVisible() const override { return false; }
  void SetUploadBar(int) override {}
  void SetBurnBar(int) override {}
  void ShowOutcomeBox(Outcome, const OutcomeMessage& message) override {
    boxes << message.Caption + '|' + message.Text;
  }
  QStringList boxes;
};

}  // namespace

Q_DECLARE_METATYPE(Stretch)

class ProgrammingDialogueTest : public QObject {
  Q_OBJECT

  QTemporaryDir folder;
  std::unique_ptr<PseudoTerminal> pty;
  std::unique_ptr<PodSimulator> pod;
  std::unique_ptr<SerialLink> com;
  ListLog sent, received;
  std::unique_ptr<Console> console;

  // Every byte of the conversation in order, with its sender and the tick it passed the Pod at.
  QByteArray heard;
  QList<bool> heardFromPod;
  QList<quint32> heardAt;

  void Hear(bool fromPod, const QByteArray& bytes) {
    heard += bytes;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
      heardFromPod << fromPod;
      heardAt << TickCounter::Now();
    }
  }

 private slots:
  void init() {
    pty = std::make_unique<PseudoTerminal>(kPort, folder.path());
    QVERIFY2(pty->IsValid(), qPrintable(pty->ErrorText()));
    qputenv("KESTREL_COM_DIR", folder.path().toLocal8Bit());
    pod = std::make_unique<PodSimulator>(*pty);
    connect(pod.get(), &PodSimulator::BytesReceived, this,
            [this](const QByteArray& bytes) { Hear(false, bytes); });
    connect(pod.get(), &PodSimulator::BytesSent, this,
            [this](const QByteArray& bytes) { Hear(true, bytes); });
    com = std::make_unique<SerialLink>();
    QVERIFY(com->Open(kPort));
    sent = {};
    received = {};
    console = std::make_unique<Console>(*com, sent, received);
    com->OnLine = [this](const QByteArray& line) { console->ReceivedLine(line); };
    heard.clear();
    heardFromPod.clear();
    heardAt.clear();
  }
  void cleanup() {
    console.reset();
    com.reset();
    pod.reset();
    pty.reset();
  }

  // Each row: the Pod, the clock's step per Pump, the conversation and the outcome box. A gap
  // ended by a limit lasts the limit, give or take ten steps; what follows an answer of the Pod
  // at once comes within 30 steps.
  void conversation_data() {
    QTest::addColumn<PodBehaviour>("behaviour");
    QTest::addColumn<int>("step");
    QTest::addColumn<Conversation>("conversation");
    QTest::addColumn<QString>("box");

    const QString burned = "Burn Successful|File \"%1\" burned successfully!";
    const Conversation endAndBurn =
        Conversation{Program(":00000001FF", 200), Pod("(0046"), Program("/0000\r", 1000)} + Burn();

    // The Pod comes back from the ESC late and says so: the pause after the ESC lets that
    // pass, and the "|" after it gets a prompt alone.
    QTest::newRow("pause after the ESC of the second attempt")
        << With(DotsEvery(10),
                [](PodBehaviour& b) {
                  b.handshake.mode = Handshake::AnswerSecond;
                  b.escape = {"\r\nREADY\r\n", 30};
                })
        << 10
        << Conversation{Program("|"),
                        Program(kEsc, 10000),
                        Pod("\r\nREADY\r\n", kPodsOwnTime),
                        Program("|", 1000, 2),  // timed from the ESC
                        Pod(">"),
                        Program("V"),
                        Pod("2F")} +
               Record() + endAndBurn
        << burned;
    QTest::newRow("pause after PROGRAM= CR")
        << With(DotsEvery(10),
                [](PodBehaviour& b) {
                  b.handshake.mode = Handshake::AfterProgramCommand;
                  b.console.emptyLineReply = "\r";
                })
        << 10
        << Conversation{Program("|"),       Program(kEsc, 10000),
                        Program("|", 1000), Program("\r", 10000),
                        Pod("\r"),          Program("PROGRAM=\r"),
                        Program("|", 200),  Pod(">"),
                        Program("V"),       Pod("2F")} +
               Record() + endAndBurn
        << burned;
    // The Pod takes its time over the sum: the pause before the burn command follows its
    // answer, not the end record.
    QTest::newRow("pause after the checksum answer")
        << With(DotsEvery(10), [](PodBehaviour& b) { b.endRecord.delayMs = 60; }) << 10
        << Enter() + Record() +
               Conversation{Program(":00000001FF", 200), Pod("(0046", kPodsOwnTime),
                            Program("/0000\r", 1000)} +
               Burn()
        << burned;
    // Five attempts, each waiting 10 s longer than the one before, then the closing ESC.
    QTest::newRow("version query waits and attempts")
        << With(DotsEvery(10), [](PodBehaviour& b) { b.version.answer.clear(); }) << 200
        << Conversation{Program("|"),        Pod(">"),
                        Program("V"),        Program("V", 30000),
                        Program("V", 40000), Program("V", 50000),
                        Program("V", 60000), Program(kEsc, 70000)}
        << "Error|Error - Pod did not return version number.";
    // Right length, right digits, but no "(": not the Pod's checksum answer. Nothing is burned.
    QTest::newRow("checksum answer without its mark")
        << With(DotsEvery(10),
                [](PodBehaviour& b) {
                  b.endRecord.answer = ChecksumAnswer::Malformed;
                  b.endRecord.malformedText = "X0046";
                })
        << 10
        << Enter() + Record() +
               Conversation{Program(":00000001FF", 200), Pod("X0046"), Program(kEsc)}
        << "Error|Error - Received information not interprable.";
  }
  void conversation() {
    QFETCH(PodBehaviour, behaviour);
    QFETCH(int, step);
    QFETCH(Conversation, conversation);
    QFETCH(QString, box);
    pod->SetBehaviour(behaviour);
    const QString path = WriteFile(folder, "fw.hex", kFile);

    OutcomeView view;
    FirmwareUploader uploader(*com, *console, view);
    // A Pump takes what has come, waiting a millisecond at most, then sets the clock exactly
    // one step on: real time that passed meanwhile does not count.
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    beat.start(1);
    quint32 clock = TickCounter::Now();
    const auto pump = [&] {
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
      clock += static_cast<quint32>(step);
      TickCounter::Shift(static_cast<qint32>(clock - TickCounter::Now()));
    };
    const UploadResult result = uploader.UploadFirmware(path, pump);
    if (const RunError* error = result.Failed()) QFAIL(qPrintable(error->Text));
    beat.stop();

    QCOMPARE(view.boxes, QStringList{box.contains("%1") ? box.arg(path) : box});
    QByteArray expected;
    QList<bool> senders;
    for (const Stretch& stretch : conversation) {
      expected += stretch.bytes;
      senders += QList<bool>(stretch.bytes.size(), stretch.fromPod);
    }
    WaitUntil([&] { return heard.size() >= expected.size(); });
    QTest::qWait(50);  // nothing more comes
    QCOMPARE(ByteNames(heard), ByteNames(expected));
    QCOMPARE(heardFromPod, senders);

    QList<qsizetype> ends;
    for (qsizetype i = 0, at = 0; i < conversation.size(); ++i) {
      const Stretch& stretch = conversation[i];
      const qsizetype begin = at;
      at += stretch.bytes.size();
      ends << at - 1;
      if (i == 0 || stretch.afterMs == kPodsOwnTime) continue;
      const Stretch& from = conversation[i - stretch.since];
      const auto gap = static_cast<qint32>(heardAt[begin] - heardAt[ends[i - stretch.since]]);
      // Either end may reach the Pod a few Pumps after it went out; an answer from the Pod also
      // takes the link's read gap to reach the run.
      const int least = stretch.afterMs - 10 * step;
      const int most = stretch.afterMs + (from.fromPod ? 30 : 10) * step;
      QVERIFY2(gap >= least && gap <= most,
               qPrintable(QStringLiteral("%1 came %2 ms after %3, not %4 ms")
                              .arg(ByteNames(stretch.bytes))
                              .arg(gap)
                              .arg(ByteNames(from.bytes))
                              .arg(stretch.afterMs)));
    }
  }

  // A dialogue that returns before the Pod said DONE without naming a failure (an early return
  // that forgot its outcome) ends the run in an error that says so: no box, no success.
  void returnWithoutOutcomeIsAnError() {
    pod->SetBehaviour(DotsEvery(10));
    const QString path = WriteFile(folder, "fw.hex", kFile);

    OutcomeView view;
    FirmwareUploader uploader(*com, *console, view,
                              [](UploadRun&, UploadEngine& engine, bool&, RunFacts&) {
                                engine.SendChunk(PodInterface::ProgramModeRequest);
                                return std::optional<Outcome>();
                              });
    const UploadResult result = uploader.UploadFirmware(path, [] {
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    });
    QCOMPARE(view.boxes.join(QLatin1Char('\n')), QString());
    QVERIFY(!result.Finished());
    QCOMPARE(result.Failed()->Text,
             "The programming run stopped without an outcome: nothing tells whether "
             "the file was burned.");
  }
};

QTEST_GUILESS_MAIN(ProgrammingDialogueTest)
#include "tst_ProgrammingDialogue.moc"
