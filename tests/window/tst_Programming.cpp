/*
 * Drives complete programming runs through the real window and compares the bytes on the wire, the
 * message boxes and the window's state with expected values. A test sets the Pod's behaviour,
 * connects, chooses a file and clicks DoProgramBtn; that click returns only when the run is over,
 * so the checks can follow it directly. Meanwhile the run keeps the event loop turning, which lets
 * the simulator answer, the closer dismiss boxes and slots on BytesReceived step into the middle
 * of a run. Such slots, the behaviour and the closer's settings must therefore be in place before
 * the click. The transcript in pod->Received() may lag slightly behind the run, so non-empty wires
 * are awaited.
 */
#include "FirmwareFile.h"
#include "FirmwareUploader.h"
#include "PodBuilders.h"
#include "SerialLink.h"
#include "TemporaryFile.h"
#include "WindowOnLine.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <random>

#include <sys/stat.h>

namespace {

// A QByteArray rather than a plain literal, because the tables join it to literals with +, which
// two bare literals do not support.
const QByteArray kEsc = "\x1b";
// Two data bytes, 12 and 34, at 0100: their sum is 0046.
const QByteArray kFile = ":020100001234B7\r\n:00000001FF\r\n";
// Byte mode: the header goes first, then one data byte at a time, then the record's checksum byte
// and a CR. A fault at any of these steps cuts the expected wire at that point.
const QByteArray kByteRecord =
    ":02010000"
    "12"
    "34"
    "B7"
    "\r";
// Whole-line mode: the record goes out complete, its checksum B7 included, and then the checksum
// is sent once more before the CR.
const QByteArray kLineRecord =
    ":020100001234B7"
    "B7"
    "\r";
// No CR belongs to the end record on the wire; the burn command follows it directly once the Pod's
// checksum answer has been accepted.
const QByteArray kEnd = ":00000001FF";
const QByteArray kBurn = "/0000\r";

// The Pod that the tests start from. Each call makes a new value, so a row that changes its copy
// leaves the other rows alone.
PodBehaviour Pod() { return DotsEvery(20); }

PodBehaviour PodWith(const std::function<void(PodBehaviour&)>& change) {
  return With(Pod(), change);
}

// The byte index counts from 0 within the record: for the record at 0100, byte 1 is the second
// data byte, 34, at address 0101.
PodFault Fault(FaultKind kind, int byte = 0) {
  PodFault fault;
  fault.kind = kind;
  fault.byte = byte;
  return fault;
}

}  // namespace

// Whole runs from the PROGRAM button against the simulated Pod on a pseudo-terminal: the exact
// bytes that reached the Pod, the outcome box, the guidance step and the window afterwards.
class ProgrammingTest : public WindowOnLine {
  Q_OBJECT

  // From the moment the Pod has received `trigger`, time runs 40 times faster for the run.
  void FastClockAfter(const QByteArray& trigger) {
    // An empty trigger keeps the run at real speed, which suits rows that do not have to sit out a
    // time limit.
    if (trigger.isEmpty()) return;
    connect(pod.get(), &PodSimulator::BytesReceived, this, [this, trigger] {
      // The trigger is compared with the end of the whole transcript, not with the chunk just
      // read, so it also matches when its bytes arrive in pieces. It has to be the last thing sent
      // before the run waits: bytes that follow it in the same read would hide it. The isActive
      // test keeps later matches from starting the shifter again.
      if (pod->Received().endsWith(trigger) && !clockShifter.isActive()) clockShifter.start();
    });
  }

  // Opens the port and then chooses the file, leaving the window ready for the PROGRAM click. A
  // QVERIFY or QCOMPARE that fails in here returns from this helper only; the calling test goes
  // on, though it is already marked as failed.
  void Connect(const QString& file) {
    window->click("ConnectButton");
    QVERIFY(window->form().Com().IsOpen());
    // Set before the click, because the file dialog opens and is answered while the click is still
    // being handled.
    closer->fileToChoose = file;
    window->click("FileButton");
    QCOMPARE(window->get<QLabel>("PathPanel")->text(), file);
  }

  // Shared by the tests of burned, failed and refused files: the state after a run must not depend
  // on how the run ended.
  void CheckRestored() {
    QVERIFY(window->get<QPushButton>("DoProgramBtn")->isEnabled());
    // Asks the form, not the application, for its focus widget: that answer holds even when the
    // window is not the active one.
    QCOMPARE(window->form().focusWidget(), window->get<QWidget>("DoProgramBtn"));
    QVERIFY(window->get<QPushButton>("FileButton")->isEnabled());
    QVERIFY(!window->get<QPushButton>("StopProgramBtn")->isEnabled());
    QVERIFY(window->get<QWidget>("ComGroup")->isVisible());
    QVERIFY(window->get<QWidget>("TransmissionGroup")->isVisible());
    QVERIFY(window->form().Com().RawSink == nullptr);
  }

 private slots:
  // Qt Test calls init and cleanup around each data row as well, so every row starts on a newly
  // opened line with the default Pod.
  void init() { OpenLine(Pod()); }
  void cleanup() { CloseLine(); }

  void outcome_data() {
    QTest::addColumn<PodBehaviour>("behaviour");
    QTest::addColumn<QByteArray>("file");
    // What the Pod must have received last for the clock to speed up; rows that wait for an answer
    // that never comes name it to save real time.
    QTest::addColumn<QByteArray>("fastAfter");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("box");  // %1 stands for the file's path
    // The bar's final value: 122 in the burned rows and after the extra-commands warning,
    // otherwise the progress reached, such as 2 when the Pod stalls after two dots.
    QTest::addColumn<int>("burnBar");

    const QString burned = "Burn Successful|File \"%1\" burned successfully!|information";
    const QString podError = "Pod Reported Error|Error - Pod reported error 3C.|exclamation";
    const QString uninterpretable =
        "Error|Error - Received information not interprable.|exclamation";
    // Makes the Pod report version 31, for which the run sends whole lines instead of single
    // bytes.
    const auto whole = [](PodBehaviour& pod) { pod.version.answer = "31"; };

    QTest::newRow("burned, byte mode")
        << Pod() << kFile << QByteArray() << "|V" + kByteRecord + kEnd + kBurn << burned << 122;
    QTest::newRow("burned, whole-line mode") << PodWith(whole) << kFile << QByteArray()
                                             << "|V" + kLineRecord + kEnd + kBurn << burned << 122;
    QTest::newRow("version 30 of two characters: whole lines")
        << PodWith([](PodBehaviour& pod) { pod.version.answer = "30"; }) << kFile << QByteArray()
        << "|V" + kLineRecord + kEnd + kBurn << burned << 122;
    // Unlike the plain answer 30, which gets whole lines after one query, 30X is followed by a
    // second V, and the records then go byte by byte. The limit of 1 belongs to the Pod's answers
    // to that query.
    QTest::newRow("longer answer beginning with 30: bytes") << PodWith([](PodBehaviour& pod) {
      pod.version.answer = "30X";
      pod.version.answerLimit = 1;
    }) << kFile << QByteArray() << "|VV" + kByteRecord + kEnd + kBurn
                                                            << burned << 122;
    QTest::newRow("no dots before DONE")
        << PodWith([](PodBehaviour& pod) { pod.burn.dots = 0; }) << kFile << QByteArray()
        << "|V" + kByteRecord + kEnd + kBurn << burned << 122;
    // The first | gets no answer, so the run sends ESC and tries | again; only then does the
    // version query follow.
    QTest::newRow("handshake at the second |")
        << PodWith([](PodBehaviour& pod) { pod.handshake.mode = Handshake::AnswerSecond; }) << kFile
        << QByteArray() << "|" + kEsc + "|V" + kByteRecord + kEnd + kBurn << burned << 122;
    // When the second | fails as well, the run sends an empty line and PROGRAM= to bring the Pod
    // into program mode, and then goes on with the version query.
    QTest::newRow("handshake through PROGRAM=") << PodWith([](PodBehaviour& pod) {
      pod.handshake.mode = Handshake::AfterProgramCommand;
      pod.console.emptyLineReply = "\r";
    }) << kFile << QByteArray() << "|" + kEsc + "|\rPROGRAM=\r|V" + kByteRecord + kEnd + kBurn
                                                << burned << 122;
    // The same steps as in the row above, but the last | is not answered as program mode requires:
    // one closing ESC, and no V is ever sent.
    QTest::newRow("no program mode")
        << PodWith([](PodBehaviour& pod) {
             pod.handshake.mode = Handshake::VisibleProgramReply;
             pod.console.emptyLineReply = "\r";
           })
        << kFile << QByteArray() << "|" + kEsc + "|\rPROGRAM=\r|" + kEsc
        << "Fail To Program|Error - Could not get program-mode response from pod.|exclamation" << 0;
    // Five unanswered queries are sent before the run gives up. The fast clock begins at the first
    // V, so the waits between them pass quickly.
    QTest::newRow("no version") << PodWith([](PodBehaviour& pod) { pod.version.answer = ""; })
                                << kFile << QByteArray("V") << "|VVVVV" + kEsc
                                << "Error|Error - Pod did not return version number.|exclamation"
                                << 0;
    // The burn itself goes through and the bar reaches 122, yet the record after the end record
    // turns the result into a warning: one ESC follows, and the guidance counts the run as failed.
    QTest::newRow("extra commands")
        << Pod() << kFile + ":0100000055AA\r\n"
        << QByteArray() << "|V" + kByteRecord + kEnd + kBurn + kEsc
        << "Extra Commands|Warning - File \"%1\" contains commands after final command.|exclamation"
        << 122;
    // There is no handshake, but an ESC still goes out; files refused with an error report send
    // nothing at all.
    QTest::newRow("no commands")
        << Pod() << QByteArray("; nothing\r\n\r\n") << QByteArray() << kEsc
        << "No Commands|Error - File \"%1\" contains no commands.|exclamation" << 0;
    // Byte 1 of the record at 0100 belongs at 0101, the address that the box names. The run stops
    // after that byte, so neither the checksum nor the CR is sent.
    QTest::newRow("bad address")
        << PodWith([](PodBehaviour& pod) {
             pod.records.faults = {Fault(FaultKind::WrongEchoAddress, 1)};
           })
        << kFile << QByteArray()
        << "|V:02010000"
           "12"
           "34" +
               kEsc
        << "Address Error|Error - Pod reported bad address; should be 0101.|exclamation" << 0;
    // The data was sent in full, but the sum does not agree, so the burn command is never sent.
    QTest::newRow("bad checksum") << PodWith([](PodBehaviour& pod) {
      pod.endRecord.answer = ChecksumAnswer::Wrong;
    }) << kFile << QByteArray() << "|V" + kByteRecord + kEnd + kEsc
                                  << "Checksum Error|Error - Pod returned bad checksum.|exclamation"
                                  << 0;
    // A record type of no meaning; address records are refused before anything is sent.
    QTest::newRow("bad final line")
        << Pod() << ":00000007F9\r\n" + kFile << QByteArray() << "|V" + kEsc
        << "Bad Final Line|Error - File \"%1\" has a bad final line.|exclamation" << 0;
    QTest::newRow("no final checksum")
        << PodWith([](PodBehaviour& pod) { pod.endRecord.answer = ChecksumAnswer::Missing; })
        << kFile << kEnd << "|V" + kByteRecord + kEnd + kEsc
        << "Error|Error - Did not receive final checksum.|exclamation" << 0;
    QTest::newRow("uninterpretable byte echo") << PodWith([](PodBehaviour& pod) {
      PodFault fault = Fault(FaultKind::ByteReport);
      fault.text = "?";
      pod.records.faults = {fault};
    }) << kFile << QByteArray("12")
                                               << "|V:02010000"
                                                  "12" +
                                                      kEsc
                                               << uninterpretable << 0;
    QTest::newRow("uninterpretable checksum answer")
        << PodWith([](PodBehaviour& pod) { pod.endRecord.answer = ChecksumAnswer::Malformed; })
        << kFile << kEnd << "|V" + kByteRecord + kEnd + kEsc << uninterpretable << 0;
    // A run that fails after the burn command closes with two ESCs, where a failure before it
    // closes with one. The bar keeps the 3 it had reached.
    QTest::newRow("noise instead of DONE")
        << PodWith([](PodBehaviour& pod) { pod.burn.end = "NOISE"; }) << kFile << QByteArray()
        << "|V" + kByteRecord + kEnd + kBurn + kEsc + kEsc << uninterpretable << 3;
    QTest::newRow("replies in pieces") << PodWith([](PodBehaviour& pod) {
      pod.output.pieceSize = 1;
      pod.output.pieceGapMs = 30;
    }) << kFile << QByteArray() << "|V" + kByteRecord + kEnd + kBurn
                                       << burned << 122;
    // 200000 characters without DONE must end just as the short noise does, with the same bytes on
    // the wire and the same bar value.
    QTest::newRow("a flood instead of DONE")
        << PodWith([](PodBehaviour& pod) { pod.burn.end = QByteArray(200000, '#'); }) << kFile
        << QByteArray() << "|V" + kByteRecord + kEnd + kBurn + kEsc + kEsc << uninterpretable << 3;
    QTest::newRow("line break after PROGRAMMING")
        << PodWith([](PodBehaviour& pod) { pod.burn.lineBreakAfterStart = true; }) << kFile
        << QByteArray() << "|V" + kByteRecord + kEnd + kBurn + kEsc + kEsc << uninterpretable << 0;
    // The Pod falls silent after two dots. The clock speeds up at the burn command, so the dot
    // limit runs out without a long real wait.
    QTest::newRow("burning stopped")
        << PodWith([](PodBehaviour& pod) { pod.burn.stallAfterDots = 2; }) << kFile << kBurn
        << "|V" + kByteRecord + kEnd + kBurn + kEsc + kEsc
        << "Burning Stopped|Error - Burning was stopped.|exclamation" << 2;
    QTest::newRow("burning not begun")
        << PodWith([](PodBehaviour& pod) { pod.burn.start = "PROGRAM ERR"; }) << kFile
        << QByteArray() << "|V" + kByteRecord + kEnd + kBurn + kEsc + kEsc
        << "Burning Failed|Error - Burning failed to begin.|exclamation" << 0;
    QTest::newRow("pod error after a header") << PodWith([](PodBehaviour& pod) {
      pod.records.faults = {Fault(FaultKind::ReportAfterHeader)};
    }) << kFile << QByteArray() << "|V:02010000" + kEsc
                                              << podError << 0;
    // The report comes before the checksum is repeated, so the wire ends at the first B7: the run
    // listens for an error between the line and its trailing checksum.
    QTest::newRow("pod error after a whole line") << PodWith([&](PodBehaviour& pod) {
      whole(pod);
      pod.records.faults = {Fault(FaultKind::ReportAfterLine)};
    }) << kFile << QByteArray() << "|V:020100001234B7" + kEsc
                                                  << podError << 0;
    QTest::newRow("pod error after a CR") << PodWith([](PodBehaviour& pod) {
      pod.records.faults = {Fault(FaultKind::ReportAfterRecord)};
    }) << kFile << QByteArray() << "|V" + kByteRecord + kEsc
                                          << podError << 0;
    QTest::newRow("pod error as a byte report") << PodWith([](PodBehaviour& pod) {
      pod.records.faults = {Fault(FaultKind::ByteReport, 1)};
    }) << kFile << QByteArray()
                                                << "|V:02010000"
                                                   "12"
                                                   "34" +
                                                       kEsc
                                                << podError << 0;
    // 510 F digits are 255 bytes of FF, with the sum FE01 in hexadecimal. The second record adds
    // FF, FF and 01, together 1FF, which makes exactly 10000: in 16 bits the sum becomes 0000, and
    // both sides must agree on that.
    QTest::newRow("checksum wrapping at 16 bits")
        << PodWith(whole)
        << ":FF000000" + QByteArray(510, 'F') + "01\r\n:03010000FFFF01FB\r\n" + kEnd << QByteArray()
        << "|V:FF000000" + QByteArray(510, 'F') +
               "01"
               "01\r"
               ":03010000FFFF01FB"
               "FB\r" +
               kEnd + kBurn
        << burned << 122;
    // The three bytes of the mark must not count as part of the first line, or the record's colon
    // would no longer stand at its beginning.
    QTest::newRow("a byte order mark before the first record")
        << Pod() << "\xEF\xBB\xBF" + kFile << QByteArray() << "|V" + kByteRecord + kEnd + kBurn
        << burned << 122;
    // Two bytes starting at FFFF: the second one lies past the highest address that four digits
    // can express, and the run must still accept its echo.
    QTest::newRow("byte mode across FFFF") << Pod() << ":02FFFF00ABCD86\r\n" + kEnd << QByteArray()
                                           << ":02FFFF00"
                                              "AB"
                                              "CD"
                                              "86"
                                              "\r" +
                                                  kEnd + kBurn
                                           << burned << 122;
  }
  void outcome() {
    QFETCH(PodBehaviour, behaviour);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, fastAfter);
    QFETCH(QByteArray, wire);
    QFETCH(QString, box);
    QFETCH(int, burnBar);
    // Lets a row leave out the usual handshake and version query. A lone ESC stays as it is, since
    // the run without commands never greets the Pod.
    if (!wire.startsWith('|') && wire != kEsc) wire.prepend("|V");
    pod->SetBehaviour(behaviour);
    FastClockAfter(fastAfter);
    const QString path = WriteFile(folder, "fw.hex", file);
    Connect(path);
    QList<GuidanceStep::Step> guidanceWithBoxOpen;
    // Notes the guidance while each box is up, because the step may change once the box is closed.
    closer->whileOpen = [&](const QString&) { guidanceWithBoxOpen << window->form().Guidance(); };

    window->click("DoProgramBtn");

    // Comparing the whole list also proves that exactly one box came up. arg is called only for
    // texts with a placeholder, as Qt warns when there is none to fill.
    QCOMPARE(closer->boxes, QStringList{box.contains("%1") ? box.arg(path) : box});
    const bool success = box.startsWith("Burn Successful");
    // A failure is shown in the guidance before its box opens, while success appears only after
    // the box is closed; until then the step is still Programming.
    QCOMPARE(guidanceWithBoxOpen,
             QList<GuidanceStep::Step>{success ? GuidanceStep::Programming
                                               : GuidanceStep::ProgrammingFailed});
    QCOMPARE(window->form().Guidance(),
             success ? GuidanceStep::ProgrammingSucceeded : GuidanceStep::ProgrammingFailed);
    // The last bytes, often an ESC, may still be on their way through the pseudo-terminal when the
    // click returns, so the transcript gets time to catch up.
    QTRY_COMPARE(pod->Received(), wire);
    QCOMPARE(window->get<QProgressBar>("BurnBar")->value(), burnBar);
    CheckRestored();
  }

  // A file refused before the handshake: one error report naming the file and what is wrong
  // where, no outcome, and nothing on the wire.
  void refusedFileSendsNothing_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");  // %1 stands for the file's path
    // The first line is a good record, and still nothing is sent: the file is checked to its end
    // before the handshake.
    QTest::newRow("an indented record line")
        << ":020100001234B7\r\n  :0201020056789F\r\n" + kEnd
        << "Line 2 of \"%1\" has blanks or tabs before its \":\"; a record line must begin with "
           "\":\". Nothing was sent to the Pod.";
    // A count of 01 takes 1 + 2 + 4 + 2 + 2 + 2 = 13 columns: 12 is the only data byte, 34 is read
    // as the checksum, and the B in column 14 is left over.
    QTest::newRow("a byte count that does not fit the line")
        << ":010100001234B7\r\n" + kEnd
        << "Line 1 of \"%1\" cannot be sent: column 14 holds \"B\" after the checksum, where a "
           "record of 1 data bytes ends at column 13 (only blanks may follow). Nothing was sent "
           "to the Pod.";
    // first(17) keeps the 15 characters of the good record and its CR LF. In the second record the
    // data begins at column 10, so data byte 2 is 7G at columns 12 and 13.
    QTest::newRow("no hexadecimal digit in a later record")
        << kFile.first(17) + ":02010200567G9F\r\n" + kEnd
        << "Line 2 of \"%1\" cannot be sent: column 13 holds \"G\" where data byte 2 needs a "
           "hexadecimal digit. Nothing was sent to the Pod.";
    // Sending the data would leave the Pod in program mode with nothing to burn.
    QTest::newRow("no end record")
        << QByteArray(":020100001234B7\r\n")
        << "The file \"%1\" ends after line 1 without the end record :00000001FF. Nothing was "
           "sent to the Pod.";
    QTest::newRow("no end record, named by the file's last line")
        << QByteArray(":020100001234B7\r\n:0201020056789F\r\n; trailer\r\n\r\n")
        << "The file \"%1\" ends after line 4 without the end record :00000001FF. Nothing was "
           "sent to the Pod.";
  }
  void refusedFileSendsNothing() {
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    const QString path = WriteFile(folder, "fw.hex", content);
    Connect(path);
    window->click("DoProgramBtn");
    QCOMPARE(closer->boxes, QStringList{"Kestrel|" + error.arg(path) + "|error"});
    // An empty transcript would match at once, so the test first gives stray bytes time to arrive.
    QTest::qWait(100);
    QCOMPARE(pod->Received(), QByteArray());
    CheckRestored();
  }

  // Files as a hand, a disk or a wrong choice can make them: each ends in a clear error with
  // nothing sent, or in the outcome that its content gives, and never hangs the window.
  void badFile_data() {
    QTest::addColumn<QString>("kind");  // what the chosen path is: a file, or "folder", "fifo"...
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("box");  // %1 stands for the path
    QTest::addColumn<QByteArray>("wire");

    const QString burned = "Burn Successful|File \"%1\" burned successfully!|information";
    // This text and the next are filled in two steps. The rows pass "%1" itself as the first
    // argument, so the placeholder survives for the path that the test inserts later. The
    // arguments go in together in one call, because in separate calls a later one would replace
    // the restored %1.
    const QString cannotRead =
        "Kestrel|Cannot read the file \"%1\": %2. Nothing was sent to the Pod.|error";
    const QString refused =
        "Kestrel|Line %2 of \"%1\" cannot be sent: %3. Nothing was sent to the Pod.|error";
    const QByteArray burn = "|V" + kByteRecord + kEnd + kBurn;
    // The fixed seed gives the same bytes on every run. The line number 4053 expected below
    // depends on it and on the replacement of the NUL bytes; changing either calls for a new
    // number.
    std::mt19937 random(7);
    QByteArray noise(16 << 20, Qt::Uninitialized);
    std::generate(noise.begin(), noise.end(), [&] { return char(random()); });
    QByteArray noiseWithoutNul = noise;
    noiseWithoutNul.replace('\0', '\x01');

    QTest::newRow("empty") << "file" << QByteArray()
                           << "No Commands|Error - File \"%1\" contains no commands.|exclamation"
                           << kEsc;
    QTest::newRow("16 MB of random bytes: a NUL ends the text early")
        << "file" << noise << "No Commands|Error - File \"%1\" contains no commands.|exclamation"
        << kEsc;
    QTest::newRow("16 MB of random bytes without a NUL")
        << "file" << noiseWithoutNul
        << "Kestrel|Line 4053 of \"%1\" has blanks or tabs before its \":\"; a record line must "
           "begin with \":\". Nothing was sent to the Pod.|error"
        << QByteArray();
    // The length is given because a plain C string would end at the first NUL. The literal is
    // split after the zeros because \034 would otherwise be read as one octal escape. Eleven
    // characters come before the first NUL, hence column 12.
    QTest::newRow("NUL bytes inside a record")
        << "file"
        << QByteArray(
               ":0201000012\0\0"
               "34B7\r\n",
               18) +
               kEnd
        << refused.arg("%1", "1",
                       "a NUL byte at column 12 ends the file's text, before the end of data byte "
                       "2 (a record of 2 data bytes runs to column 15)")
        << QByteArray();
    // 16 data bytes end at column 1 + 8 + 32 + 2 = 43, so the error is found at column 44, however
    // long the line goes on.
    QTest::newRow("a line of a megabyte")
        << "file"
        << ":10000000" + QByteArray(1 << 20, '0') + "\r\n" + kEnd
        << refused.arg("%1", "1",
                       "column 44 holds \"0\" after the checksum, where a record of 16 data bytes "
                       "ends at column 43 (only blanks may follow)")
        << QByteArray();
    QTest::newRow("CR-only line ends")
        << "file" << QByteArray(":020100001234B7\r:00000001FF\r") << burned << burn;
    QTest::newRow("LF CR line ends")
        << "file" << QByteArray(":020100001234B7\n\r:00000001FF\n\r") << burned << burn;
    QTest::newRow("a folder") << "folder" << QByteArray()
                              << cannotRead.arg("%1", "it is a directory, not a file")
                              << QByteArray();
    // Opening a FIFO for reading normally blocks until somebody opens it for writing, which would
    // freeze the window; the kind of file has to be known before that.
    QTest::newRow("a FIFO that nobody writes")
        << "fifo" << QByteArray()
        << cannotRead.arg("%1", "it is a FIFO (a named pipe), not a regular file") << QByteArray();
    // The path becomes a link to /dev/zero, which never reaches an end, so reading until the end
    // of the file would not finish.
    QTest::newRow("a device") << "device" << QByteArray()
                              << cannotRead.arg("%1", "it is a device, not a regular file")
                              << QByteArray();
    // 64 MiB is 67108864 bytes, and the file is one byte larger. The number is written out here,
    // so it has to follow any change of kSizeLimit.
    QTest::newRow("larger than the limit")
        << "huge" << QByteArray()
        << cannotRead.arg(
               "%1", "it holds 67108865 bytes, more than the 64 MiB that a firmware file may have")
        << QByteArray();
  }
  void badFile() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(QString, box);
    QFETCH(QByteArray, wire);
    // The file dialog takes regular files only: the path becomes something else after the choice.
    const QString path = WriteFile(folder, kind + ".hex", kind == "file" ? content : kFile);
    Connect(path);
    // mkfifo is a system call and takes the path as bytes in the file system's encoding, not as a
    // QString.
    const QByteArray name = QFile::encodeName(path);
    if (kind == "folder") {
      QVERIFY(QFile::remove(path) && QDir().mkdir(path));
    } else if (kind == "fifo") {
      QVERIFY(QFile::remove(path) && ::mkfifo(name.constData(), 0600) == 0);
    } else if (kind == "device") {
      QVERIFY(QFile::remove(path) && QFile::link("/dev/zero", path));
    } else if (kind == "huge") {
      QFile huge(path);
      QVERIFY(huge.open(QIODevice::ReadWrite) && huge.resize(FirmwareFile::kSizeLimit + 1));
    }
    window->click("DoProgramBtn");
    QCOMPARE(closer->boxes, QStringList{box.arg(path)});
    // The first comparison waits for the expected bytes; the second, after a pause, catches any
    // that come too many. Where nothing may be sent, the first succeeds at once and only the
    // second is a real test.
    QTRY_COMPARE(pod->Received(), wire);
    QTest::qWait(100);
    QCOMPARE(pod->Received(), wire);
    CheckRestored();
  }

  // The file is read when PROGRAM is pressed, as it is then.
  void fileChangedAfterChoosingIsSentAsItIsAtProgram() {
    const QString path = WriteFile(folder, "changed.hex", kFile);
    Connect(path);
    const QByteArray other = ":02020000ABCDE4\r\n" + kEnd;
    // The same path proves that the chosen file itself was overwritten; PathPanel and the window's
    // choice stay as they were.
    QCOMPARE(WriteFile(folder, "changed.hex", other), path);
    window->click("DoProgramBtn");
    QCOMPARE(closer->boxes.size(), 1);
    QVERIFY(closer->boxes[0].startsWith("Burn Successful|"));
    QTRY_COMPARE(pod->Received(),
                 "|V:02020000"
                 "AB"
                 "CD"
                 "E4"
                 "\r" +
                     kEnd + kBurn);
  }

  void unreadableFileSendsNothing() {
    const QString path = WriteFile(folder, "fw.hex", kFile);
    Connect(path);
    QFile::remove(path);
    window->click("DoProgramBtn");
    QCOMPARE(closer->boxes.size(), 1);
    // Only the path is required in the report, so the test does not depend on how the reason for
    // the failure is worded.
    QVERIFY2(closer->boxes[0].contains(path), qPrintable(closer->boxes[0]));
    QTest::qWait(100);
    QCOMPARE(pod->Received(), QByteArray());
    CheckRestored();
  }

  // A reply that ends the run without an outcome: the report says what was being read and
  // what came, and no ESC follows.
  void podReplyThatEndsTheRunIsNamed_data() {
    QTest::addColumn<PodBehaviour>("behaviour");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("error");
    const QString noReport =
        ", which is no error report: characters 9 and 10 of a report give its error code in "
        "hexadecimal.";
    // A CR alone is too short to hold an error code. The report shows it as <0D>, so that a
    // control character can be read in the box.
    QTest::newRow("a lone CR after a header") << PodWith([](PodBehaviour& pod) {
      PodFault fault = Fault(FaultKind::ReportAfterHeader);
      fault.text = "\r";
      pod.records.faults = {fault};
    }) << QByteArray("|V:02010000")
                                              << "After the header of line 1 the Pod should stay "
                                                 "silent, but it sent \"<0D>\"" +
                                                     noReport;
    // It has the look of a report, but characters 9 and 10 are X and a dash, not hexadecimal
    // digits. The fault is at byte 1, so the message speaks of data byte 2 and address 0101.
    QTest::newRow("a byte answered without a code")
        << PodWith([](PodBehaviour& pod) {
             PodFault fault = Fault(FaultKind::ByteReport, 1);
             fault.text = "ERROR--XX-----";
             pod.records.faults = {fault};
           })
        << QByteArray("|V:020100001234")
        << "The Pod answered data byte 2 of line 1 with "
           "\"ERROR--XX-----\", not the echo of its "
           "address 0101" +
               noReport;
    QTest::newRow("a version that is no number")
        << PodWith([](PodBehaviour& pod) { pod.version.answer = "V\r"; }) << QByteArray("|V")
        << "The Pod answered the version query \"V\" with \"V<0D>\", where its firmware version "
           "should be two hexadecimal digits.";
    // It begins like a checksum answer, but G is no hexadecimal digit. The malformed answer in the
    // outcome table keeps the simulator's own text and ends in an outcome box and an ESC instead.
    QTest::newRow("a checksum that is no number") << PodWith([](PodBehaviour& pod) {
      pod.endRecord.answer = ChecksumAnswer::Malformed;
      pod.endRecord.malformedText = "(00G6";
    }) << "|V" + kByteRecord + kEnd
                                                  << "The Pod answered the end record with "
                                                     "\"(00G6\", where \"(\" should be followed by "
                                                     "its checksum in four hexadecimal digits.";
  }
  void podReplyThatEndsTheRunIsNamed() {
    QFETCH(PodBehaviour, behaviour);
    QFETCH(QByteArray, wire);
    QFETCH(QString, error);
    pod->SetBehaviour(behaviour);
    Connect(WriteFile(folder, "fw.hex", kFile));
    window->click("DoProgramBtn");
    QCOMPARE(closer->boxes, QStringList{"Kestrel|" + error + "|error"});
    QTRY_COMPARE(pod->Received(), wire);
    QTest::qWait(100);
    QCOMPARE(pod->Received(), wire);  // no ESC after an error
    CheckRestored();
  }

  void abortDuringTheVersionQueryStopsAtOnce() {
    Connect(WriteFile(folder, "fw.hex", kFile));
    window->click("BtnDetails");
    // The slot runs inside the PROGRAM click, while the run handles events, so the Stop press
    // reaches a run that is waiting for its version.
    connect(pod.get(), &PodSimulator::BytesReceived, this, [this](const QByteArray& bytes) {
      if (bytes.contains('V')) window->click("StopProgramBtn");
    });
    window->click("DoProgramBtn");
    QCOMPARE(closer->boxes, QStringList{"Abort|Programming aborted.|information"});
    QTRY_COMPARE(pod->Received(), "|V" + kEsc + kEsc);
    // The request must be gone when the run ends, or it would abort the next one.
    QVERIFY(!window->form().Uploader().AbortRequested);
    // The details were shown when the run began: everything sent stands on one Sent line.
    QCOMPARE(window->sentLog().last(), "|V" + kEsc + kEsc);
    QCOMPARE(window->sentLog().size(), window->receivedLog().size());
  }

  // A press during the burn is never seen by its run, which burns on; it ends with that run and
  // leaves the next one alone.
  void abortTheRunDidNotSeeIsDroppedWithIt() {
    Connect(WriteFile(folder, "fw.hex", kFile));
    connect(pod.get(), &PodSimulator::BytesReceived, this, [this](const QByteArray& bytes) {
      // The burn command is the last thing that a successful run sends, so Stop is clicked once,
      // when the burn begins.
      if (bytes.endsWith('\r') && pod->Received().endsWith(kBurn)) window->click("StopProgramBtn");
    });
    window->click("DoProgramBtn");
    QCOMPARE(closer->boxes.size(), 1);
    QVERIFY(closer->boxes[0].startsWith("Burn Successful|"));
    QVERIFY(!window->form().Uploader().AbortRequested);
    // The second run is compared from an empty transcript, and without the slot that would press
    // Stop during its burn as well.
    pod->ClearTranscript();
    pod->disconnect(this);
    window->click("DoProgramBtn");
    QCOMPARE(closer->boxes.size(), 2);
    QVERIFY(closer->boxes.last().startsWith("Burn Successful|"));
    QTRY_COMPARE(pod->Received(), "|V" + kByteRecord + kEnd + kBurn);
  }

  // The Pod sends its dots and DONE in one burst and goes away: every turn of the burn finds its
  // reply already there, and with the link stopped no event comes to end a Pump that blocks.
  // The closer's polling would be such an event, so it is away from the burn command until the
  // box comes up; a watchdog ends the wait for a run that oversleeps.
  void aVanishedPodsBurstEndsTheRunWithoutWaiting() {
    // With no gap between the 8 dots and DONE, the whole burn reply can be in the buffer before
    // the run takes its first turn.
    pod->SetBehaviour(PodWith([](PodBehaviour& pod) {
      pod.burn.dots = 8;
      pod.burn.dotIntervalMs = 0;
      pod.burn.end = "DONE\r";
    }));
    const QString path = WriteFile(folder, "fw.hex", kFile);
    Connect(path);
    // The closer must stay until this point, because Connect needs it to answer the file dialog.
    connect(pod.get(), &PodSimulator::BytesReceived, this, [this] {
      if (pod->Received().endsWith(kBurn)) closer.reset();
    });
    // The console takes the burst as a line a tick after the run has it in its reply.
    connect(window->get<QPlainTextEdit>("ReceivedMemo"), &QPlainTextEdit::textChanged, this,
            [this] {
              // Resetting pod marks the hang-up as done: later changes of the text find it null
              // and return, so the line is hung up only once.
              if (!window->receivedLog().last().endsWith("DONE") || !pod) return;
              pod.reset();
              pty->HangUp();
            });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    bool overslept = false;
    // On a timeout the closer has to come back as well: without it nothing would close the box,
    // the click would not return and the test could not report its failure.
    connect(&watchdog, &QTimer::timeout, [&] {
      overslept = true;
      if (!closer) closer = std::make_unique<DialogCloser>();
    });
    watchdog.start(5000);
    // A new focus window is the sign that the box has come up; the closer is made again then, and
    // its list starts empty.
    const QMetaObject::Connection boxUp =
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] {
          if (!closer) closer = std::make_unique<DialogCloser>();
        });
    // qApp and the test object both outlive this function, so the connection would carry over into
    // later tests. The guard removes it even when a failed check returns early.
    const auto disconnectBoxUp = qScopeGuard([&] { disconnect(boxUp); });

    window->click("DoProgramBtn");

    QVERIFY2(!overslept, "the run slept in its burn turns after the Pod had gone");
    // value(0) gives an empty string when no box was noted, so the comparison fails with a message
    // instead of an index out of range.
    QCOMPARE(closer->boxes.value(0),
             QString("Burn Successful|File \"%1\" burned successfully!|information").arg(path));
    QCOMPARE(window->get<QProgressBar>("BurnBar")->value(), 122);
  }

  void closingDuringARunWaitsForItsEnd() {
    Connect(WriteFile(folder, "fw.hex", kFile));
    connect(pod.get(), &PodSimulator::BytesReceived, this, [this](const QByteArray& bytes) {
      // close() is called in the middle of the run. The burn must still finish and show its box
      // over a visible window; only afterwards does the window go away.
      if (bytes.contains('V')) window->form().close();
    });
    bool visibleUnderTheBox = false;
    closer->whileOpen = [&](const QString&) { visibleUnderTheBox = window->form().isVisible(); };
    window->click("DoProgramBtn");
    QCOMPARE(closer->boxes.size(), 1);
    QVERIFY(closer->boxes[0].startsWith("Burn Successful|"));
    QVERIFY(visibleUnderTheBox);
    QTRY_VERIFY(!window->form().isVisible());
  }

  void detailsHiddenDuringARunStillGetTheEcho() {
    // A failing run is used because it closes with an ESC, which gives the Sent log a last entry
    // to look for after the panel was hidden.
    pod->SetBehaviour(
        PodWith([](PodBehaviour& pod) { pod.endRecord.answer = ChecksumAnswer::Wrong; }));
    Connect(WriteFile(folder, "fw.hex", kFile));
    window->click("BtnDetails");
    QList<GuidanceStep::Step> stepsWhileHiding;
    connect(pod.get(), &PodSimulator::BytesReceived, this, [&, this](const QByteArray& bytes) {
      if (!bytes.contains('V')) return;
      window->click("BtnDetails");
      stepsWhileHiding << window->form().Guidance();
    });
    window->click("DoProgramBtn");
    // The single entry shows that the panel was hidden once, during the run, and that hiding it
    // left the guidance at Programming.
    QCOMPARE(stepsWhileHiding, QList<GuidanceStep::Step>{GuidanceStep::Programming});
    QVERIFY(!window->get<QWidget>("DetailsPanel")->isVisible());
    // The closing ESC is echoed because the details were shown when the run began.
    QVERIFY(window->sentLog().last().endsWith(kEnd + kEsc));
    // Sent and Received rows stand side by side, so both logs must have the same number of rows
    // even when the panel was hidden halfway.
    QCOMPARE(window->sentLog().size(), window->receivedLog().size());
  }

  void programWhileDisconnectedOnlyBeeps() {
    const QString path = WriteFile(folder, "fw.hex", kFile);
    closer->fileToChoose = path;
    window->click("FileButton");
    // A chosen file is enough to enable the button, so a click without a connection is possible
    // and has to be harmless.
    QVERIFY(window->get<QPushButton>("DoProgramBtn")->isEnabled());
    QCOMPARE(window->form().Guidance(), GuidanceStep::ChooseBaudAndPort);
    window->click("DoProgramBtn");
    QVERIFY(closer->boxes.isEmpty());
    QCOMPARE(window->form().Guidance(), GuidanceStep::ChooseBaudAndPort);
    // The port group is hidden while a run holds the window; seeing it here, with no box and the
    // guidance unchanged, shows that no run was started.
    QVERIFY(window->get<QWidget>("ComGroup")->isVisible());
  }
};

// Supplies main with a QApplication. The class with Q_OBJECT is defined in this source file, so
// its generated moc code has to be included below it.
QTEST_MAIN(ProgrammingTest)
#include "tst_Programming.moc"
