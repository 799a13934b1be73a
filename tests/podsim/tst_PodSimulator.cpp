// The simulator seen from the program's side: a real SerialLink on the slave of a pseudo-terminal.

#include "ByteNames.h"
#include "PodReplies.h"
#include "PodRevision.h"
#include "PodSimulator.h"
#include "PseudoTerminal.h"
#include "SerialLink.h"
#include "WaitUntil.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTest>

#include <functional>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The pseudo-terminal is created under this number and the link opens the same one.
constexpr int kPort = 5;
constexpr int kQuietMs = 10;
// The count comes first and the byte value second: one ESC character.
const QByteArray kEsc(1, 27);

// One turn of a dialogue: what the program sends, and all that the Pod answers to it.
struct Step {
  // Sent as it stands, so a step that needs a CR includes it.
  QByteArray send;
  // Empty means that the Pod must stay silent for this turn.
  QByteArray reply;
  int quietMs = kQuietMs;  // how long nothing more may come
};
using Steps = QList<Step>;

// Enters program mode and asks for the version. The version given here must match what the row's
// behaviour answers.
Steps Enter(const QByteArray& version = "2F") { return {{"|", ">"}, {"V", version}}; }
// Record 0 of the examples: two bytes AA BB at 0010, checksum 89.
Steps ByteRecord() { return {{":02001000", ""}, {"AA", "0010\r"}, {"BB", "0011\r"}, {"89\r", ""}}; }
// Here the header, data and checksum go out as one request, and the Pod echoes no addresses. The
// checksum is then sent again with a CR, as in byte mode. It is 89 because 02+00+10+00+AA+BB is
// 177 in hex, and 89 brings the low byte 77 to zero.
Steps LineRecord() { return {{":02001000AABB89", ""}, {"89\r", ""}}; }
// The default answer 0165 is the sum of the data bytes AA and BB in hex, so it fits one example
// record; runs with other data pass their own sum. The "/0000" request then starts the burn.
Steps EndAndBurn(const QByteArray& checksum = "(0165",
                 const QByteArray& burn = "PROGRAMMING...DONE") {
  return {{":00000001FF", checksum}, {"/0000\r", burn}};
}
// The whole report is expected as the answer to this one request.
Steps Report(const QByteArray& send, quint8 code) {
  return {{send, PodReplies::ErrorReport(code)}};
}

// Only the dot interval is changed, to keep the burns in these tests short; everything else stays
// at the defaults.
PodBehaviour Quick() {
  PodBehaviour behaviour;
  behaviour.burn.dotIntervalMs = 15;
  return behaviour;
}

// The change is applied after Quick's setting and can override it, as the row where ESC stops the
// burn does with 150 ms.
template <typename Change>
PodBehaviour With(Change change) {
  PodBehaviour behaviour = Quick();
  change(behaviour);
  return behaviour;
}

// Records and bytes count from 0: record 0, byte 1 is BB in the first example record.
PodFault Fault(FaultKind kind, int record, int byte = 0, quint8 code = 0x3C) {
  PodFault fault;
  fault.kind = kind;
  fault.record = record;
  fault.byte = byte;
  fault.code = code;
  return fault;
}

}  // namespace

// Lets a single Step be used as a test data column, as lateReplyWaitsItsDelay does.
Q_DECLARE_METATYPE(Step)

class PodSimulatorTest : public QObject {
  Q_OBJECT

  std::unique_ptr<PseudoTerminal> pty;
  // Built on *pty, so the terminal must outlive it.
  std::unique_ptr<PodSimulator> pod;
  // Writes into reply through RawSink and into lines through OnLine, so it is destroyed before the
  // test object's other parts are taken down.
  std::unique_ptr<SerialLink> com;
  QByteArray reply;  // the link's raw sink
  QList<QByteArray> lines;

  // Plays the steps in turn. The Pod answers as soon as it has read a request, so a short quiet
  // time once the request has reached it, and the reply the link, shows that nothing more
  // comes; the whole traffic at the link is compared once more at the end.
  void Play(const Steps& steps) {
    QByteArray allReplies;
    for (const Step& step : steps) {
      // These marks are taken before sending, so that only what this step adds is compared.
      const qsizetype received = pod->Received().size();
      const qsizetype sent = pod->Sent().size();
      const qsizetype atLink = reply.size();
      com->Send(step.send);
      QVERIFY(WaitUntil([&] { return pod->Received().size() >= received + step.send.size(); }));
      // The result is ignored on purpose: if the reply falls short, the comparison below fails
      // with a message that shows both byte strings.
      WaitUntil([&] { return reply.size() >= atLink + step.reply.size(); });
      // The condition is never true, so this always waits the full quiet time and gives surplus
      // bytes a chance to arrive.
      WaitUntil([] { return false; }, step.quietMs);
      // Looks at both ends: what the Pod wrote and what the link delivered must each equal the
      // expected reply.
      QVERIFY2(pod->Sent().mid(sent) == step.reply && reply.mid(atLink) == step.reply,
               qPrintable(QStringLiteral("after %1: %2 instead of %3")
                              .arg(QString::fromLatin1(ByteNames(step.send)),
                                   QString::fromLatin1(ByteNames(pod->Sent().mid(sent))),
                                   QString::fromLatin1(ByteNames(step.reply)))));
      allReplies += step.reply;
    }
    QTest::qWait(50);
    // Compares from the start of reply, so Play expects it to be empty when it begins, as init
    // leaves it.
    QCOMPARE(reply, allReplies);
  }

 private slots:
  void init() {
    pty = std::make_unique<PseudoTerminal>(kPort);
    QVERIFY2(pty->IsValid(), qPrintable(pty->ErrorText()));
    // Set before any test opens the port, so that the number leads to this test's pseudo-terminal
    // and not to a real device.
    qputenv("KESTREL_COM_DIR", pty->ComDir().toLocal8Bit());
    pod = std::make_unique<PodSimulator>(*pty);
    com = std::make_unique<SerialLink>();
    // The test object lives through all rows, so what the previous row received must be cleared.
    reply.clear();
    lines.clear();
    com->RawSink = &reply;
    com->OnLine = [this](const QByteArray& line) { lines << line; };
  }
  void cleanup() {
    // Takes things down in reverse order: the link first, then the Pod, which refers to the
    // terminal, and the terminal last.
    com.reset();
    pod.reset();
    pty.reset();
  }

  void consoleAnswersInLines_data() {
    QTest::addColumn<PodBehaviour>("behaviour");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QList<QByteArray>>("expected");
    const PodBehaviour standard;
    QTest::newRow("H: greeting") << standard << QByteArray("H") << standard.console.greeting;
    QTest::newRow("V: version line") << standard << QByteArray("V") << standard.console.version;
    QTest::newRow("H: two lines") << With([](PodBehaviour& b) {
      b.console.greeting = {"POD 7", "READY"};
    }) << QByteArray("H") << QList<QByteArray>{"POD 7", "READY"};
    QTest::newRow("V: none") << With([](PodBehaviour& b) { b.console.version.clear(); })
                             << QByteArray("V") << QList<QByteArray>{};
    // HELLO begins with H but gets no greeting, so a command must match as a whole line.
    QTest::newRow("unknown text: ignored")
        << standard << QByteArray("HELLO") << QList<QByteArray>{};
    QTest::newRow("lone CR: silent by default") << standard << QByteArray() << QList<QByteArray>{};
    QTest::newRow("lone CR: a prompt line")
        << With([](PodBehaviour& b) { b.console.emptyLineReply = "OK\r"; }) << QByteArray()
        << QList<QByteArray>{"OK"};
  }
  void consoleAnswersInLines() {
    QFETCH(PodBehaviour, behaviour);
    QFETCH(QByteArray, command);
    QFETCH(QList<QByteArray>, expected);
    pod->SetBehaviour(behaviour);
    QVERIFY(com->Open(kPort));
    com->SendLine(command);
    // Where no line is expected this passes at once, so the pause and second comparison below are
    // what catch an unwanted answer.
    QTRY_COMPARE_WITH_TIMEOUT(lines, expected, 20000);
    QTest::qWait(100);
    QCOMPARE(lines, expected);
    // SendLine adds exactly one CR, even to the empty command.
    QCOMPARE(pod->Received(), command + '\r');
    QVERIFY(!pod->Protocol().InProgramMode());
  }

  // Each row plays a dialogue step by step; afterwards the Pod's transcript is exactly what
  // the program sent, and what it sent is exactly what the link received.
  void dialogue_data() {
    QTest::addColumn<PodBehaviour>("behaviour");
    QTest::addColumn<Steps>("steps");
    // The second record starts at FFFF, so its second byte is echoed with address 0000. Its
    // checksum FD completes 02+FF+FF+01+02, which is 203 in hex. The data bytes of both records,
    // AA+BB+01+02, sum to 0168.
    const Steps byteRun =
        Enter() + ByteRecord() +
        Steps{{":02FFFF00", ""}, {"01", "FFFF\r"}, {"02", "0000\r"}, {"FD\r", ""}} +
        EndAndBurn("(0168");

    QTest::newRow("byte mode run, address wraps")
        << With([](PodBehaviour& b) { b.records.verifyChecksums = true; }) << byteRun;
    QTest::newRow("whole-line mode run (31)")
        << With([](PodBehaviour& b) { b.version.answer = "31"; })
        << Enter("31") + LineRecord() + EndAndBurn();
    QTest::newRow("whole-line mode, line with trailing blanks")
        << With([](PodBehaviour& b) { b.version.answer = "30"; })
        << Enter("30") + Steps{{":02001000AABB89  ", ""}, {"89\r", ""}} + EndAndBurn();
    // With no data there is no echo to expect, and the sum reported for the end record stays 0000.
    // E0 is the checksum of the header's only nonzero byte, 20.
    QTest::newRow("record without data")
        << Quick() << Enter() + Steps{{":00002000", ""}, {"E0\r", ""}} + EndAndBurn("(0000");

    // Handshake variants.
    QTest::newRow("prompt with CR LF")
        << With([](PodBehaviour& b) { b.handshake.prompt = "\r\n>"; })
        << Steps{{"|", "\r\n>"}, {"V", "2F"}};
    QTest::newRow("answers the second |")
        << With([](PodBehaviour& b) { b.handshake.mode = Handshake::AnswerSecond; })
        << Steps{{"|", ""}, {kEsc, ""}, {"|", ">"}, {"V", "2F"}};
    QTest::newRow("answers only after PROGRAM=")
        << With([](PodBehaviour& b) { b.handshake.mode = Handshake::AfterProgramCommand; })
        << Steps{{"|", ""},          {kEsc, ""}, {"|", ""},  {"\r", ""},
                 {"PROGRAM=\r", ""}, {"|", ">"}, {"V", "2F"}};
    // Here the command itself gets a visible line, and the next | is answered at once.
    QTest::newRow("visible answer to PROGRAM=")
        << With([](PodBehaviour& b) { b.handshake.mode = Handshake::VisibleProgramReply; })
        << Steps{{"|", ""}, {"PROGRAM=\r", "OK\r"}, {"|", ">"}};
    QTest::newRow("never answers")
        << With([](PodBehaviour& b) { b.handshake.mode = Handshake::Never; })
        << Steps{{"|", ""}, {kEsc, ""}, {"|", ""}, {"PROGRAM=\r", ""}, {"|", ""}};

    // Version answers.
    QTest::newRow("no version answer") << With([](PodBehaviour& b) { b.version.answer.clear(); })
                                       << Steps{{"|", ">"}, {"V", ""}, {"V", ""}};
    QTest::newRow("garbage version answer")
        << With([](PodBehaviour& b) { b.version.answer = "V\r"; }) << Enter("V\r");
    // The second V must stay silent because of the limit. The record then goes byte by byte, since
    // 30X is not a revision and so does not select whole lines.
    QTest::newRow("only the first V answered") << With([](PodBehaviour& b) {
      b.version.answer = "30X";
      b.version.answerLimit = 1;
    }) << Enter("30X") + Steps{{"V", ""}} + ByteRecord();

    // Injected failures.
    QTest::newRow("echo with a wrong address") << With([](PodBehaviour& b) {
      b.records.faults = {Fault(FaultKind::WrongEchoAddress, 0, 1)};
    }) << Enter() + Steps{{":02001000", ""}, {"AA", "0010\r"}, {"BB", "0012\r"}};
    // The second byte of the second record gets a report instead of its echo. The Pod then ignores
    // the checksum, and after ESC it answers V with CR as a console command again.
    QTest::newRow("14-character report for a byte, then ESC")
        << With([](PodBehaviour& b) { b.records.faults = {Fault(FaultKind::ByteReport, 1, 1)}; })
        << Enter() + ByteRecord() + Steps{{":02002000", ""}, {"11", "0020\r"}} +
               Report("22", 0x3C) +
               Steps{{"F0\r", ""}, {kEsc, ""}, {"V\r", "FIRMWARE REVISION 2F\r"}};
    // Once the report has been given, the data byte that follows gets no echo.
    QTest::newRow("report after a header") << With([](PodBehaviour& b) {
      b.records.faults = {Fault(FaultKind::ReportAfterHeader, 0, 0, 0x7F)};
    }) << Enter() + Report(":02001000", 0x7F) + Steps{{"AA", ""}};
    QTest::newRow("report after a whole line") << With([](PodBehaviour& b) {
      b.version.answer = "30";
      b.records.faults = {Fault(FaultKind::ReportAfterLine, 0, 0, 0x21)};
    }) << Enter("30") + Report(":02001000AABB89", 0x21);
    QTest::newRow("report after a record's CR")
        << With([](PodBehaviour& b) {
             b.records.faults = {Fault(FaultKind::ReportAfterRecord, 0, 0, 0x05)};
           })
        << Enter() + Steps{{":02001000", ""}, {"AA", "0010\r"}, {"BB", "0011\r"}} +
               Report("89\r", 0x05);
    // 88 is sent where 89 would be right; with verification on, the record's CR draws a report
    // with code 0C.
    QTest::newRow("record checksum verified")
        << With([](PodBehaviour& b) { b.records.verifyChecksums = true; })
        << Enter() + Steps{{":02001000", ""}, {"AA", "0010\r"}, {"BB", "0011\r"}} +
               Report("88\r", 0x0C);

    // End record answers.
    QTest::newRow("checksum wrong")
        << With([](PodBehaviour& b) { b.endRecord.answer = ChecksumAnswer::Wrong; })
        << Enter() + ByteRecord() + Steps{{":00000001FF", "(0166"}};
    QTest::newRow("checksum missing")
        << With([](PodBehaviour& b) { b.endRecord.answer = ChecksumAnswer::Missing; })
        << Enter() + ByteRecord() + Steps{{":00000001FF", ""}};
    // The answer breaks off after two digits where four belong.
    QTest::newRow("checksum malformed")
        << With([](PodBehaviour& b) { b.endRecord.answer = ChecksumAnswer::Malformed; })
        << Enter() + ByteRecord() + Steps{{":00000001FF", "(12"}};

    // Burn variants.
    QTest::newRow("burn stalls after one dot")
        << With([](PodBehaviour& b) { b.burn.stallAfterDots = 1; })
        << Enter() + ByteRecord() + EndAndBurn("(0165", "PROGRAMMING.");
    QTest::newRow("noise instead of DONE")
        << With([](PodBehaviour& b) { b.burn.end = "N0ISE"; })
        << Enter() + ByteRecord() + EndAndBurn("(0165", "PROGRAMMING...N0ISE");
    QTest::newRow("CR LF after PROGRAMMING, lower case") << With([](PodBehaviour& b) {
      b.burn.start = "programming";
      b.burn.lineBreakAfterStart = true;
    }) << Enter() + ByteRecord() + EndAndBurn("(0165", "programming\r\n...DONE");
    QTest::newRow("DONE without dots")
        << With([](PodBehaviour& b) { b.burn.dots = 0; })
        << Enter() + ByteRecord() + EndAndBurn("(0165", "PROGRAMMINGDONE");
    // With dots 150 ms apart, ESC goes out before the first one. The 400 ms of quiet then covers
    // more than two intervals, so a burn still running would show itself.
    QTest::newRow("ESC stops the burn")
        << With([](PodBehaviour& b) { b.burn.dotIntervalMs = 150; })
        << Enter() + Steps{{":00000001FF", "(0000"}, {"/0000\r", "PROGRAMMING"}, {kEsc, "", 400}};
    QTest::newRow("ESC answered late") << With([](PodBehaviour& b) {
      b.escape = {"\r\nREADY\r\n", 40};
    }) << Steps{{"|", ">"}, {kEsc, "\r\nREADY\r\n"}, {"|", ">"}, {"V", "2F"}};
    // ESC and | leave in a single send. The prompt must wait behind the delayed reply to ESC
    // instead of overtaking it.
    QTest::newRow("what comes right after ESC is answered after its reply")
        << With([](PodBehaviour& b) {
             b.escape = {"\r\nREADY\r\n", 40};
           })
        << Steps{{"|", ">"}, {kEsc + "|", "\r\nREADY\r\n>"}, {"V", "2F"}};
    QTest::newRow("checksum answered late")
        << With([](PodBehaviour& b) { b.endRecord.delayMs = 40; })
        << Enter() + ByteRecord() + EndAndBurn();
    // After ESC a bare V is only the start of a console line and gets nothing until a CR; the next
    // | enters program mode again.
    QTest::newRow("ESC in a record leaves program mode")
        << Quick()
        << Enter() + Steps{{":02001000", ""}, {"AA", "0010\r"}, {kEsc, ""}, {"V", ""}, {"|", ">"}};
  }
  void dialogue() {
    QFETCH(PodBehaviour, behaviour);
    QFETCH(Steps, steps);
    pod->SetBehaviour(behaviour);
    QVERIFY(com->Open(kPort));
    QByteArray received;
    // Gathers the bytes announced by the signal, so that they can be compared with the Pod's own
    // transcript.
    connect(pod.get(), &PodSimulator::BytesReceived, this,
            [&](const QByteArray& bytes) { received += bytes; });
    QByteArray allSent, allReplies;
    for (const Step& step : steps) {
      allSent += step.send;
      allReplies += step.reply;
    }
    Play(steps);
    // A failed check inside Play leaves only Play, so the test must stop here itself.
    if (QTest::currentTestFailed()) return;
    QCOMPARE(pod->Received(), allSent);
    QCOMPARE(received, allSent);
    QCOMPARE(pod->Sent(), allReplies);
  }

  // A late reply comes no earlier than its delay after the request that it answers; only the
  // lower bound is checked.
  void lateReplyWaitsItsDelay_data() {
    QTest::addColumn<PodBehaviour>("behaviour");
    QTest::addColumn<Steps>("lead");
    QTest::addColumn<Step>("late");
    // The leading | puts the Pod in program mode before the timed ESC. Both rows use a delay of 80
    // ms, the same figure as the bound checked at the end.
    QTest::newRow("reply to ESC") << With([](PodBehaviour& b) {
      b.escape = {"READY\r", 80};
    }) << Steps{{"|", ">"}} << Step{kEsc, "READY\r"};
    QTest::newRow("checksum") << With([](PodBehaviour& b) { b.endRecord.delayMs = 80; }) << Enter()
                              << Step{":00000001FF", "(0000"};
  }
  void lateReplyWaitsItsDelay() {
    QFETCH(PodBehaviour, behaviour);
    QFETCH(Steps, lead);
    QFETCH(Step, late);
    pod->SetBehaviour(behaviour);
    QVERIFY(com->Open(kPort));
    Play(lead);
    if (QTest::currentTestFailed()) return;
    const qsizetype atLink = reply.size();
    QElapsedTimer clock;
    // Starts before the send, so slow delivery can only lengthen the measured time and never make
    // a correct delay look too short.
    clock.start();
    com->Send(late.send);
    QVERIFY(WaitUntil([&] { return reply.size() >= atLink + late.reply.size(); }));
    const qint64 elapsedMs = clock.elapsed();
    QCOMPARE(reply.mid(atLink), late.reply);
    QVERIFY2(elapsedMs >= 80, qPrintable(QStringLiteral("%1 ms").arg(elapsedMs)));
  }

  // The link's read ends after a 5 ms gap: a burst arrives as one piece, pieces 100 ms apart do
  // not (far apart, so that a loaded machine's stalls cannot join them all).
  void burstOrPiecesAtTheLink_data() {
    QTest::addColumn<int>("pieceSize");
    QTest::addColumn<bool>("onePiece");
    // A piece size of 0 leaves the reply in one burst.
    QTest::newRow("one burst") << 0 << true;
    QTest::newRow("pieces of 1, 100 ms apart") << 1 << false;
    QTest::newRow("pieces of 4, 100 ms apart") << 4 << false;
  }
  void burstOrPiecesAtTheLink() {
    QFETCH(int, pieceSize);
    QFETCH(bool, onePiece);
    PodBehaviour behaviour;
    behaviour.output.pieceSize = pieceSize;
    behaviour.output.pieceGapMs = 100;
    // 13 characters here and the CR that ends the line make 14, the final size expected below.
    behaviour.console.greeting = {"ERROR   3C  \n"};
    pod->SetBehaviour(behaviour);
    QVERIFY(com->Open(kPort));
    // Begins with 0, so one delivery gives two entries and every further one adds another.
    QList<qsizetype> sizes{0};
    QTimer watch;
    // Checked every millisecond, so pieces 100 ms apart are seen as separate growths of reply.
    connect(&watch, &QTimer::timeout, this, [&] {
      if (reply.size() != sizes.last()) sizes << reply.size();
    });
    watch.start(1);
    com->SendLine("H");
    QTRY_COMPARE_WITH_TIMEOUT(reply, QByteArray("ERROR   3C  \n\r"), 20000);
    if (onePiece)
      QCOMPARE(sizes, (QList<qsizetype>{0, 14}));
    else
      QVERIFY2(sizes.size() > 2, qPrintable(QStringLiteral("%1 deliveries").arg(sizes.size() - 1)));
  }

  // Each character is written no earlier than its arrival at the baud rate: ten characters at
  // 9600 baud take at least 10.4 ms after the request. Measured on the slave itself, so that
  // the link's 25 ms poll does not blur it; only the lower bound is checked.
  void pacingHoldsBackEachCharacter() {
    PodBehaviour behaviour;
    behaviour.output.baud = 9600;
    behaviour.console.greeting = {"123456789"};  // with its CR: 10 characters
    pod->SetBehaviour(behaviour);
    // Opened without blocking, so that the read loop below ends when the terminal is empty.
    // O_NOCTTY keeps the terminal from becoming this process's controlling terminal.
    const int fd =
        ::open(pty->LinkPath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    QByteArray arrived;
    QElapsedTimer clock;
    qint64 lastArrivalNs = -1;
    QSocketNotifier readable(fd, QSocketNotifier::Read);
    connect(&readable, &QSocketNotifier::activated, this, [&] {
      char buffer[64];
      for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) arrived.append(buffer, n);
      // Overwritten at each arrival, so in the end it holds the time at which the last character
      // came.
      lastArrivalNs = clock.nsecsElapsed();
    });
    clock.start();
    QCOMPARE(::write(fd, "H\r", 2), 2);
    QTRY_COMPARE_WITH_TIMEOUT(arrived, QByteArray("123456789\r"), 20000);
    ::close(fd);
    // The bound of 10 ms lies just under the 10.4 ms that 100 bits take at 9600 baud.
    QVERIFY2(lastArrivalNs >= 10'000'000, qPrintable(QStringLiteral("%1 ns").arg(lastArrivalNs)));
  }

  // The mode the Pod expects follows the revision it answers; an explicit mode overrides it.
  void recordModeFollowsTheRevision_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("wholeLines");
    QTest::newRow("2F") << QByteArray("2F") << false;
    // 30 is the lowest revision in these rows that takes whole lines; 2F just below it does not.
    QTest::newRow("30") << QByteArray("30") << true;
    QTest::newRow("31") << QByteArray("31") << true;
    QTest::newRow("3a: lower case") << QByteArray("3a") << true;
    QTest::newRow("FF") << QByteArray("FF") << true;
    QTest::newRow("30X: not a revision") << QByteArray("30X") << false;
    QTest::newRow("31X: not a revision") << QByteArray("31X") << false;
    QTest::newRow("3: one digit") << QByteArray("3") << false;
    QTest::newRow("none") << QByteArray() << false;
    QTest::newRow("V CR") << QByteArray("V\r") << false;
  }
  void recordModeFollowsTheRevision() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, wholeLines);
    VersionOptions version;
    version.answer = answer;
    QCOMPARE(PodRevision::TakesWholeLines(version), wholeLines);
    // Chooses the opposite of what the revision implies, so the result must flip if the explicit
    // mode wins.
    version.recordMode = wholeLines ? RecordMode::Byte : RecordMode::WholeLine;
    QCOMPARE(PodRevision::TakesWholeLines(version), !wholeLines);
  }

  void errorReportIsNotAnEcho() {
    // 0 and FF are the ends of the range; 0 also shows that the code is padded to two digits.
    for (int code : {0x00, 0x3C, 0xFF}) {
      const QByteArray report = PodReplies::ErrorReport(quint8(code));
      // An echo is four digits and a CR, five characters, so the length alone tells the two apart.
      QCOMPARE(report.size(), 14);
      bool ok = false;
      // The code stands after the eight characters of "ERROR" and its three blanks.
      QCOMPARE(PodReplies::HexValue(report.mid(8, 2), &ok), code);
      QVERIFY(ok);
    }
  }
};

// Timers and notifiers need an event loop but no display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(PodSimulatorTest)
#include "tst_PodSimulator.moc"
