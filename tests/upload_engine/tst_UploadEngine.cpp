/*
 * Checks the upload engine's sends, waits, reply checks and closing outcome with no port and
 * almost no real waiting. Each test changes the shared run, queues a reply in script, calls the
 * engine and then looks at what reached the line, the logs and the recorded view. The engine calls
 * run.Pump while it waits; here that call also delivers the reply and advances the tick counter,
 * so the number of Pumps measures how long a wait lasted. Because the engine works on the same
 * run, settings made after init still reach it.
 */
#include "Console.h"
#include "ListLog.h"
#include "OutcomeMessage.h"
#include "OutcomeReport.h"
#include "ScriptedLine.h"
#include "ThrownText.h"
#include "TickCounter.h"
#include "UploadEngine.h"
#include "UploadRun.h"
#include "UploadView.h"

#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Records what the run does to the window, in order.
class RecordingView : public UploadView {
 public:
  bool details = false;
  // Stays -1 until the engine moves the bar, so a test can tell an untouched bar from one set to
  // 0.
  int uploadBar = -1;
  int burnBar = -1;
  QStringList calls;
  bool DetailsVisible() const override { return details; }
  void SetUploadBar(int position) override { uploadBar = position; }
  void SetBurnBar(int position) override { burnBar = position; }
  // Joins the outcome's numbers, the caption, the text and the kind of icon into one string, so a
  // single comparison covers the whole box.
  void ShowOutcomeBox(Outcome outcome, const OutcomeMessage& message) override {
    calls << QStringLiteral("box %1,%2 %3|%4|%5")
                 .arg(QString::number(outcome.OutcomeKind), QString::number(outcome.OutcomeCode),
                      message.Caption, message.Text,
                      message.Information ? "information" : "exclamation");
  }
};

}  // namespace

// The engine over a scripted line, with a Pump that plays the Pod's reply into Reply on a chosen
// call and moves the tick counter on by a fixed step per call instead of waiting.
class UploadEngineTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ScriptedLine> com;
  ListLog sent, received;
  std::unique_ptr<Console> console;
  RecordingView view;
  UploadRun run;
  std::unique_ptr<UploadEngine> engine;
  // Counts the Pumps since init, or since a test set it back to 0; LastedAbout reads it as elapsed
  // time.
  int pumps = 0;
  QByteArray script;
  // Compared for equality with pumps, so the script arrives once, at that Pump, and not again
  // later in the wait.
  int scriptAtPump = 1;
  int tickStep = 10;

  // Each Pump moves the clock tickStep on; the real time that also passes may save one Pump.
  bool LastedAbout(int limitMs, int pumpsBefore = 0) const {
    // A wait ends once its limit is passed, hence the extra Pump: 200 ms in steps of 10 gives 21,
    // or 20 when real time saved one. pumpsBefore is for Pumps spent before the measured wait
    // began.
    const int full = pumpsBefore + limitMs / tickStep + 1;
    return pumps == full || pumps == full - 1;
  }

 private slots:
  void init() {
    // The order matters: the console is built on the line, and the engine on the run, line,
    // console and view, so each must exist before what uses it.
    com = std::make_unique<ScriptedLine>();
    sent = {};
    received = {};
    console = std::make_unique<Console>(*com, sent, received);
    view = {};
    run = {};
    pumps = 0;
    script.clear();
    scriptAtPump = 1;
    tickStep = 10;
    // Must come after run is set back to its defaults, which would drop the Pump. The script is
    // added before the clock moves, so a reply is already there when the engine looks after this
    // Pump.
    run.Pump = [this] {
      ++pumps;
      if (pumps == scriptAtPump) run.Reply += script;
      TickCounter::Shift(tickStep);
    };
    engine = std::make_unique<UploadEngine>(run, *com, *console, view);
  }
  void cleanup() {
    // Taken down in the reverse order of init, so nothing outlives the objects it was built on.
    engine.reset();
    console.reset();
    com.reset();
  }

  void uploadBarRoundsHalvesToEven_data() {
    QTest::addColumn<int>("sentChars");
    QTest::addColumn<int>("totalChars");
    QTest::addColumn<int>("bar");
    // 1 of 8 is 12.5 %, which goes down to the even 12, while 3 of 8 is 37.5 % and goes up to 38.
    // Rounding halves always up would fail the first row and the 62 of the third.
    QTest::newRow("1 of 8") << 1 << 8 << 12;
    QTest::newRow("3 of 8") << 3 << 8 << 38;
    QTest::newRow("5 of 8") << 5 << 8 << 62;
    QTest::newRow("all") << 8 << 8 << 100;
    // The bar is not held at 100: 10 of 8 is passed to the view as 125.
    QTest::newRow("past the total") << 10 << 8 << 125;
    QTest::newRow("no total leaves the bar") << 3 << 0 << -1;
  }
  void uploadBarRoundsHalvesToEven() {
    QFETCH(int, sentChars);
    QFETCH(int, totalChars);
    QFETCH(int, bar);
    run.TotalChars = totalChars;
    engine->AddSent(sentChars);
    QCOMPARE(run.SentChars, sentChars);
    QCOMPARE(view.uploadBar, bar);
  }

  void sendsEchoCountAndGoOut() {
    run.ShowDetails = true;
    run.TotalChars = 100;
    engine->SendChunk("|V");
    engine->SendHexByte(0);
    engine->SendHexByte(10);
    engine->SendHexByte(255);
    engine->SendReturn();
    engine->SendChunk(QByteArrayView("\x1b", 1));
    // Ten characters in all: two in the first chunk, six hex digits, the CR and the ESC. The CR
    // goes out on the wire but appears in the log as the start of a new line.
    QCOMPARE(com->TakeSent(), QByteArray("|V000AFF\r\x1b"));
    QCOMPARE(sent.lines, (QList<QByteArray>{"|V000AFF", "\x1b"}));
    QCOMPARE(received.lines, (QList<QByteArray>{"", "..."}));
    QCOMPARE(run.SentChars, 10);
    QCOMPARE(view.uploadBar, 10);  // the CR counts but shows only with the next send
    QVERIFY(console->AwaitingReply());
  }

  // Relies on ShowDetails being off in a fresh run. The bytes still go out and the console still
  // awaits a reply; only the logs stay empty.
  void hiddenDetailsLeaveTheLogsAlone() {
    engine->SendChunk("|");
    engine->SendReturn();
    QCOMPARE(sent.lines, QList<QByteArray>{""});
    QCOMPARE(received.lines, QList<QByteArray>{""});
    QVERIFY(console->AwaitingReply());
    QCOMPARE(com->TakeSent(), QByteArray("|\r"));
  }

  // A wait that heeds the abort flag ends at the Pump that set it, whatever its form; one that
  // no longer heeds it runs to its limit.
  void heededAbortEndsTheWaitAtOnce_data() {
    QTest::addColumn<int>("form");
    QTest::newRow("WaitForReply") << 0;
    QTest::newRow("WaitForLength") << 1;
    QTest::newRow("WaitWhileAwaiting") << 2;
    QTest::newRow("Pause") << 3;
  }
  void heededAbortEndsTheWaitAtOnce() {
    QFETCH(int, form);
    bool abortRequested = false;
    const std::function<void()> pump = run.Pump;
    run.Pump = [&] {
      pump();
      if (pumps == 3) abortRequested = true;
    };
    // Without this the console would await nothing, and WaitWhileAwaiting would be over before the
    // abort at the third Pump. The other forms last because Reply stays empty.
    console->ExpectReply();
    const auto wait = [&] {
      switch (form) {
        case 0:
          return engine->WaitForReply(10000);
        case 1:
          return engine->WaitForLength(5, 10000);
        case 2:
          return engine->WaitWhileAwaiting(10000);
        default:
          return engine->Pause(10000);
      }
    };
    engine->HeedAbort(&abortRequested);
    QCOMPARE(wait(), WaitEnd::Aborted);
    QCOMPARE(pumps, 3);
    // The flag is still true here, so the second wait shows that a flag no longer heeded has no
    // effect: it takes 1000 or 1001 Pumps.
    engine->HeedAbort(nullptr);
    pumps = 0;
    QCOMPARE(wait(), WaitEnd::Done);
    QVERIFY(LastedAbout(10000));
  }

  void checkByteEcho_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("code");
    QTest::newRow("echo in lower case") << QByteArray("01a0\r") << true << 0 << 0;
    QTest::newRow("other address") << QByteArray("01A1\r") << false << 1 << 1;
    QTest::newRow("four digits alone") << QByteArray("01A0") << false << 1 << 9;
    QTest::newRow("no reply") << QByteArray() << false << 1 << 9;
    // The length is given because a plain literal would end at the NUL, making this the same reply
    // as the four digits alone.
    QTest::newRow("NUL after the digits") << QByteArray("01A0\0", 5) << false << 1 << 9;
    // Fourteen characters are read as an error report whose characters 9 and 10 hold the code,
    // here 3C. One character more, as in the last row, and it is neither report nor echo.
    QTest::newRow("14-character report") << QByteArray("ERR:00013C    ") << false << 2 << 0x3C;
    // The expected address at the start wins over the report's length, so this is accepted and its
    // 3C is not read as a code.
    QTest::newRow("14 characters in echo form") << QByteArray("01A0 ERROR 3C ") << true << 0 << 0;
    QTest::newRow("15-character report") << QByteArray("ERR:00013C     ") << false << 1 << 9;
  }
  void checkByteEcho() {
    QFETCH(QByteArray, reply);
    QFETCH(bool, accepted);
    QFETCH(int, kind);
    QFETCH(int, code);
    script = reply;
    run.Address = 0x01A0;
    // An accepted echo ends nothing.
    const Verdict verdict = engine->CheckByteEcho("data byte 1 of line 3");
    QCOMPARE(verdict.has_value(), !accepted);
    // An accepted echo yields no outcome, so 0,0 stands in for it and matches the zeros in the
    // accepted rows.
    QCOMPARE(verdict.value_or(Outcome(0, 0)).OutcomeKind, kind);
    QCOMPARE(verdict.value_or(Outcome(0, 0)).OutcomeCode, code);
    // A short or missing echo is waited for until 2500 ms have passed, and no longer.
    if (reply.size() < 5) QVERIFY(LastedAbout(2500));
  }

  void byteReportWithoutACodeSaysWhatCame() {
    // Fourteen characters, so it has a report's length, but characters 9 and 10 are CR and LF
    // instead of hex digits. That gives an exception and not an outcome.
    script = "ERR:0001\r\n    ";
    run.Address = 0x01A0;
    const QString text = ThrownText([this] { engine->CheckByteEcho("data byte 2 of line 3"); });
    QVERIFY2(text.startsWith("The Pod answered data byte 2 of line 3 with "
                             "\"ERR:0001<0D><0A>    \", not the echo of its address 01A0"),
             qPrintable(text));
    QVERIFY2(text.contains("characters 9 and 10"), qPrintable(text));
  }

  void checkQuiet_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<int>("code");
    QTest::newRow("silence") << QByteArray() << true << 0;
    QTest::newRow("report") << QByteArray("POD ERR 3Cxxxx") << false << 0x3C;
    // With nothing after it, the ninth character is the whole code: 7. In the row above,
    // characters 9 and 10 give 3C and the rest is ignored.
    QTest::newRow("nine characters: the ninth alone") << QByteArray("ERROR   7") << false << 7;
  }
  void checkQuiet() {
    QFETCH(QByteArray, reply);
    QFETCH(bool, quiet);
    QFETCH(int, code);
    script = reply;
    // For a report, the first Pump breaks the silence and the extra 100 ms follow, so 11 or 12
    // Pumps pass in all.
    const Verdict verdict = engine->CheckQuiet("the header of line 3");
    QCOMPARE(verdict.has_value(), !quiet);
    QCOMPARE(verdict.value_or(Outcome(0, 0)).OutcomeKind, quiet ? 0 : 2);
    QCOMPARE(verdict.value_or(Outcome(0, 0)).OutcomeCode, code);
    // Silence is 200 ms and just over; a report gets 100 ms more to arrive.
    QVERIFY(quiet ? LastedAbout(200) : LastedAbout(100, 1));
  }

  // What broke the silence is no report: the error says after what, and what came.
  void checkQuietWithoutACodeSaysWhatCame_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a lone CR") << QByteArray("\r") << "\"<0D>\"";
    QTest::newRow("a lone LF") << QByteArray("\n") << "\"<0A>\"";
    QTest::newRow("report without digits") << QByteArray("ERROR   XX") << "\"ERROR   XX\"";
    // The message quotes at most 40 bytes and counts the rest: 100000 less 40 is 99960.
    QTest::newRow("a flood, shown by its start")
        << QByteArray(100000, '#') << "\"" + QString(40, '#') + "\" and 99960 bytes more";
  }
  void checkQuietWithoutACodeSaysWhatCame() {
    QFETCH(QByteArray, reply);
    QFETCH(QString, shown);
    script = reply;
    const QString text = ThrownText([this] { engine->CheckQuiet("the header of line 3"); });
    QCOMPARE(text, "After the header of line 3 the Pod should stay silent, but it sent " + shown +
                       ", which is no error report: characters 9 and 10 of a report give its "
                       "error code in hexadecimal.");
  }

  // The reply is there before the wait starts, yet one Pump still runs, so even a wait that is
  // already satisfied lets events through.
  void waitWhoseConditionHoldsPumpsOnce() {
    run.Reply = "x";
    engine->WaitForReply(10000);
    QCOMPARE(pumps, 1);
  }

  // The window's Pump blocks until the next event. With nothing on the line to wake it, only the
  // wake timer can: a wait whose condition already holds must set it to fire at once,
  // not at the limit.
  void waitWhoseConditionHoldsDoesNotBlockItsPump() {
    // Clears events left over from earlier, since one of them could wake the blocking Pump and
    // hide a wake timer that was set too late.
    QCoreApplication::processEvents();
    run.Reply = "x";
    run.Pump = [this] {
      ++pumps;
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    };
    bool watchdogFired = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, [&] { watchdogFired = true; });
    // Fires well before the 10000 ms limit, so a Pump left sleeping until the limit is caught by
    // the watchdog first.
    watchdog.start(5000);
    engine->WaitForReply(10000);
    QVERIFY2(!watchdogFired, "the Pump slept until the watchdog woke it");
    QCOMPARE(pumps, 1);
  }

  void waitAcrossTheTickWrapRunsItsFullLimit() {
    // Puts the 32-bit counter 50 ticks before its highest value, so it passes zero after about six
    // Pumps. The end of a 200 ms wait then falls near tick 149; comparing plain tick values would
    // end the wait at once, whereas elapsed ticks must be counted across the wrap.
    TickCounter::Shift(qint64(0xFFFFFFFFu) - TickCounter::Now() - 50);
    engine->Pause(200);
    QVERIFY(LastedAbout(200));
    QVERIFY(TickCounter::Now() < 1000);  // the counter did wrap during the wait
  }

  void waitWhileAwaitingEndsOnTheNextLine() {
    console->ExpectReply();
    scriptAtPump = 3;
    // Replaces the usual Pump because this wait ends on a line handed to the console, not on bytes
    // in Reply. Three Pumps show that it stops at that very line, far short of 50000 ms.
    run.Pump = [this] {
      if (++pumps == scriptAtPump) console->ReceivedLine("ok");
      TickCounter::Shift(tickStep);
    };
    engine->WaitWhileAwaiting(50000);
    QCOMPARE(pumps, 3);
  }

  // Every outcome row: the outcome the box is shown for, what it shows, and the ESC.
  void showOutcome_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("details");
    QTest::addColumn<QStringList>("calls");
    const QString file = " my fw.hex ";
    // The spaces around the name must appear in the box untrimmed.
    QTest::newRow("burned")
        << 0 << 0 << true
        << QStringList{
               "box 0,0 Burn Successful|File \" my fw.hex \" burned successfully!|information"};
    QTest::newRow("extra commands")
        << 0 << 1 << true
        << QStringList{
               "box 0,1 Extra Commands|Warning - File \" my fw.hex \" contains commands "
               "after final command.|exclamation"};
    QTest::newRow("bad address") << 1 << 1 << false
                                 << QStringList{
                                        "box 1,1 Address Error|Error - Pod reported bad address; "
                                        "should be 01A0.|exclamation"};
    QTest::newRow("aborted") << 1 << 10 << true
                             << QStringList{"box 1,10 Abort|Programming aborted.|information"};
    QTest::newRow("pod error 1F")
        << 2 << 31 << false
        << QStringList{"box 2,31 Pod Reported Error|Error - Pod reported error 1F.|exclamation"};
    // Both numbers are shown as two hexadecimal digits, so kind 3 and code 7 become 03 and 07.
    QTest::newRow("undefined kind") << 3 << 7 << false
                                    << QStringList{
                                           "box 3,7 Undefined Error Kind|Error - Error 07 "
                                           "of undefined kind 03 occurred.|exclamation"};
    Q_UNUSED(file);
  }
  void showOutcome() {
    QFETCH(int, kind);
    QFETCH(int, code);
    QFETCH(bool, details);
    QFETCH(QStringList, calls);
    run.FileName = " my fw.hex ";
    run.Address = 0x01A0;
    run.ShowDetails = details;
    run.TotalChars = 40;
    // One short of the total, so the single ESC, which counts as a sent character, brings the bar
    // to exactly 100.
    run.SentChars = 39;
    ShowOutcome(Outcome(static_cast<quint8>(kind), static_cast<quint8>(code)), run, *engine, view);
    QCOMPARE(view.calls, calls);
    // Only 0,0, a burn without complaint, sends no ESC. The extra commands warning, 0,1, has kind
    // 0 too and still sends one.
    const bool escape = kind != 0 || code != 0;
    QCOMPARE(com->TakeSent(), escape ? QByteArray("\x1b") : QByteArray());
    // The ESC goes to the log only when details are shown, though it goes out on the line either
    // way.
    QCOMPARE(sent.lines.last(), escape && details ? QByteArray("\x1b") : QByteArray());
    QCOMPARE(view.uploadBar, escape ? 100 : -1);
  }

  // A fresh run has no total, so there is no percentage to show: the ESC is sent and counted, but
  // the bar is left alone.
  void showOutcomeWithoutTotalKeepsTheBar() {
    ShowOutcome(Outcome::Program(Outcome::NoCommands), run, *engine, view);
    QCOMPARE(view.uploadBar, -1);
    QCOMPARE(run.SentChars, 1);
    QCOMPARE(com->TakeSent(), QByteArray("\x1b"));
  }
};

// Provides the core application whose event loop the timers and processEvents need, without
// requiring a display.
QTEST_GUILESS_MAIN(UploadEngineTest)
#include "tst_UploadEngine.moc"
