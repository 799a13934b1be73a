// kestrel-cli program on one port, end to end against a simulated Pod on a pseudo-terminal.

#include "CliBench.h"
#include "JsonSchema.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <csignal>

#include <unistd.h>

namespace {

// The checksum makes the bytes add up to zero in the low byte: 04 + 00 + 00 + 00 + 01 + 02 + 03 +
// 04 is 0E, and 0E + F2 is 100. The four data bytes alone sum to 000A, which the check tests rely
// on.
const QByteArray kData = ":0400000001020304F2";
const QByteArray kEnd = ":00000001FF";
const QByteArray kEsc = "\x1b";

}  // namespace

// Qt Test pairs a slot with the table of the same name plus _data and calls the slot once per row,
// so the two names must change together, and each QFETCH must match the name and type of a column.
// Every test builds its own CliBench, so Pods, files and logs do not carry over from row to row. A
// Pod has to be added before the run that is to find it; a port number without one stands for a
// port that cannot be opened.
class CliProgramTest : public QObject {
  Q_OBJECT

 private slots:
  // A file name or a --port text with control characters in it reaches the terminal with them
  // shown, as device names are, never as a sequence the terminal obeys; an empty --log or
  // --history names no file and is a bad command line.
  void namesAreShownNotObeyed_data() {
    QTest::addColumn<QStringList>("arguments");  // {file}: a firmware file named with an ESC
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");  // a line of what is printed
    // The name goes in with a raw ESC byte and has to come out as the five characters <ESC>, with
    // the rest of the sequence left as plain text.
    QTest::newRow("file name, one port")
        << QStringList{"program", "--port", "5", "{missing}"} << 6 << "<ESC>[31mgone.hex";
    // The same missing file gives status 1 here and 6 in the row above: a run on two ports does
    // not pass on the status that a single port would end with.
    QTest::newRow("file name, two ports")
        << QStringList{"program", "--port", "5,6", "{missing}"} << 1 << "<ESC>[31mgone.hex";
    // The hex escape ends at the bracket, which is no hex digit, so the argument is 5, ESC, [31m.
    // It is no valid port list, hence status 2 before any file matters.
    QTest::newRow("--port text") << QStringList{"program", "--port", "5\x1b[31m", "{file}"} << 2
                                 << "\"5<ESC>[31m\"";
    QTest::newRow("empty --log") << QStringList{"program", "--port", "5", "--log", "", "{file}"}
                                 << 2 << "kestrel-cli: --log: an empty name names no file";
    QTest::newRow("empty --history")
        << QStringList{"program", "--port", "5", "--history", "", "{file}"} << 2
        << "kestrel-cli: --history: an empty name names no file";
  }
  void namesAreShownNotObeyed() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, said);
    CliBench bench;
    // Both ports have a Pod in every row, so the status comes from the arguments and not from a
    // port that is absent.
    for (const int port : {5, 6}) bench.AddPod(port, QuickPod());
    const QString file = bench.WriteFile("\x1b[31mred.hex", {kData, kEnd});
    // The placeholders are filled in here because the bench's folder is not known when the rows
    // are built. The loop changes the fetched list in place, and that list is what runs.
    for (QString& argument : arguments)
      argument.replace("{file}", file).replace("{missing}", bench.Folder() + "/\x1b[31mgone.hex");
    const CliResult result = bench.Run(arguments);
    QCOMPARE(result.status, status);
    // Both streams are joined, so a row need not say which one carries its message, and a raw ESC
    // on either of them fails the test.
    const QByteArray all = result.out + result.err;
    QVERIFY2(!all.contains(kEsc), all.constData());
    QVERIFY2(all.contains(said.toLocal8Bit()), all.constData());
  }

  // Every exit status, with the outcome's caption and text as the box shows them and the ESC
  // that closes every run but a burned one.
  void exitStatus_data() {
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<PodBehaviour>("pod");
    QTest::addColumn<QStringList>("arguments");  // before the file
    QTest::addColumn<int>("status");
    // An empty text means that standard output must stay empty, not that it goes unchecked.
    QTest::addColumn<QString>("shown");  // caption and text; %1 is the file
    QTest::addColumn<bool>("escaped");
    const QStringList com5{"program", "--port", "5"};
    QTest::newRow("0 Burned") << QByteArrayList{kData, kEnd} << QuickPod() << com5 << 0
                              << "Burn Successful\nFile \"%1\" burned successfully!\n"
                              << false;
    // The data record after the end record gives a warning, not an error: the status is 3, yet the
    // run still closes with the ESC, unlike a plain success.
    QTest::newRow("3 warning: Extra Commands")
        << QByteArrayList{kData, kEnd, kData} << QuickPod() << com5 << 3
        << "Extra Commands\nWarning - File \"%1\" contains commands after final command.\n"
        << true;
    QTest::newRow("4 program error: Checksum Error")
        << QByteArrayList{kData, kEnd}
        << With(QuickPod(), [](PodBehaviour& p) { p.endRecord.answer = ChecksumAnswer::Wrong; })
        << com5 << 4 << "Checksum Error\nError - Pod returned bad checksum.\n"
        << true;
    // The record is well formed (02 + 04 + FA is 100), so the ending comes from its type 04 and
    // not from a damaged line.
    QTest::newRow("4 program error: Bad Final Line, sent as it is")
        << QByteArrayList{":020000040000FA", kEnd} << QuickPod()
        << QStringList{"program", "--port", "5", "--send-as-is"} << 4
        << "Bad Final Line\nError - File \"%1\" has a bad final line.\n"
        << true;
    QTest::newRow("5 Pod error")
        << QByteArrayList{kData, kEnd}
        << With(QuickPod(),
                [](PodBehaviour& p) {
                  // The fault makes the Pod report 3C after a record, and the same two digits must
                  // appear in the text.
                  p.records.faults = {{FaultKind::ReportAfterRecord, 0, 0, 0x3C, {}}};
                })
        << com5 << 5 << "Pod Reported Error\nError - Pod reported error 3C.\n"
        << true;
    // GG stands where the last data byte belongs. The run ends without an outcome, so nothing goes
    // to standard output and the Pod gets no closing ESC.
    QTest::newRow("6 no outcome: a field that does not convert")
        << QByteArrayList{":04000000010203GGF2", kEnd} << QuickPod() << com5 << 6 << "" << false;
    // Only port 5 gets a Pod in this test. 9 is an acceptable number with nothing behind it, so it
    // fails on opening with 7, while 256 below is already a bad command line with 2.
    QTest::newRow("7 port cannot be opened")
        << QByteArrayList{kData, kEnd} << QuickPod() << QStringList{"program", "--port", "9"} << 7
        << "" << false;
    QTest::newRow("2 bad port number")
        << QByteArrayList{kData, kEnd} << QuickPod() << QStringList{"program", "--port", "256"} << 2
        << "" << false;
    QTest::newRow("2 baud not a number")
        << QByteArrayList{kData, kEnd} << QuickPod()
        << QStringList{"program", "--port", "5", "--baud", "fast"} << 2 << "" << false;
  }
  void exitStatus() {
    QFETCH(QByteArrayList, lines);
    QFETCH(PodBehaviour, pod);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, shown);
    QFETCH(bool, escaped);
    CliBench bench;
    PodSimulator& com5 = bench.AddPod(5, pod);
    // The space in the name shows that the file travels as a single argument and is printed whole
    // between the quotes.
    const QString file = bench.WriteFile("pod firmware.hex", lines);
    const CliResult result = bench.Run(arguments << file);
    // On a mismatch the program's own standard error is printed, which tells more than two
    // differing numbers.
    QVERIFY2(result.status == status, result.err.constData());
    // The whole of standard output is compared, so one extra line fails the row. A text without
    // %1, such as the one for Checksum Error, comes out of arg() unchanged, with a Qt warning in
    // the test log.
    if (!shown.isEmpty())
      QCOMPARE(QString::fromLocal8Bit(result.out), shown.arg(file));
    else
      QVERIFY(result.out.isEmpty());
    // Where the port was never opened the Pod has received nothing, and an empty array does not
    // end with the ESC, so those rows expect false as well.
    QCOMPARE(com5.Received().endsWith(kEsc), escaped);
  }

  // What the statuses without an outcome tell, on standard error.
  void errorsWithoutOutcome_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unreadable file") << QStringList{"program", "--port", "5", "missing.hex"} << 6
                                     << "Kestrel\nCannot read the file \"missing.hex\"";
    // The file is missing here too, yet the status is 7 and not 6: a port that cannot be opened is
    // reported ahead of a file that cannot be read.
    QTest::newRow("no link") << QStringList{"program", "--port", "9", "missing.hex"} << 7
                             << "Can't Connect\nFailed to connect: ";
    QTest::newRow("unknown command")
        << QStringList{"burn", "x.hex"} << 2 << "kestrel-cli: unknown command \"burn\"";
    // x.hex does not exist either. Status 2 shows that a faulty command line is turned down before
    // the file is looked at.
    QTest::newRow("no port") << QStringList{"program", "x.hex"} << 2
                             << "kestrel-cli: program needs at least one --port";
    // 5 and $5 are two spellings of one port, so duplicates have to be found by port number and
    // not by comparing the text.
    QTest::newRow("port twice") << QStringList{"program", "--port", "5,$5", "x.hex"} << 2
                                << "kestrel-cli: --port: COM5 is named twice";
  }
  void errorsWithoutOutcome() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, expected);
    CliBench bench;
    bench.AddPod(5, QuickPod());
    const CliResult result = bench.Run(arguments);
    QCOMPARE(result.status, status);
    // Only the beginning is compared, because what follows it, such as the reason after "Failed to
    // connect: ", is left open by the table.
    QVERIFY2(QString::fromLocal8Bit(result.err).startsWith(expected), result.err.constData());
    QVERIFY(result.out.isEmpty());
  }

  // --json: one object with the run's facts; bytes sent are what reached the Pod. The kind is a
  // word and the code is as the box shows it; the Pod's own code stands as the Pod wrote it.
  void jsonReport_data() {
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<PodBehaviour>("pod");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("kind");
    // The code is a string of two digits, so 00 and 01 keep their leading zero, and lower case can
    // be told from upper case.
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("burned");
    const QByteArrayList lines{kData, kEnd};
    QTest::newRow("burned") << lines << QuickPod() << "Burned"
                            << "Success"
                            << "00" << 0 << true;
    // The burned flag is separate from the status: a run with a warning ends with 3 and still
    // counts as burned.
    QTest::newRow("burned with a warning")
        << QByteArrayList{kData, kEnd, kData} << QuickPod() << "ExtraCommands"
        << "Warning"
        << "01" << 3 << true;
    QTest::newRow("byte mode, wrong echo address")
        << lines
        << With(QuickPod(),
                [](PodBehaviour& p) {
                  p.version.answer = "2F";
                  p.records.faults = {{FaultKind::WrongEchoAddress, 0, 1, 0, {}}};
                })
        << "BadAddress"
        << "ProgramFound"
        << "01" << 4 << false;
    QTest::newRow("Pod error 7F")
        << lines
        << With(QuickPod(),
                [](PodBehaviour& p) {
                  p.records.faults = {{FaultKind::ReportAfterLine, 0, 0, 0x7F, {}}};
                })
        << "PodError"
        << "PodReported"
        << "7F" << 5 << false;
    QTest::newRow("Pod error in lower case")
        << lines
        << With(QuickPod(),
                [](PodBehaviour& p) {
                  // The report is given as raw text with extra blanks and a lower-case code. The
                  // blanks must go and the case must stay, so the expected code is 3c and not 3C.
                  p.records.faults = {{FaultKind::ReportAfterLine, 0, 0, 0, "ERROR   3c  \r\n"}};
                })
        << "PodError"
        << "PodReported"
        << "3c" << 5 << false;
  }
  void jsonReport() {
    QFETCH(QByteArrayList, lines);
    QFETCH(PodBehaviour, pod);
    QFETCH(QString, outcome);
    QFETCH(QString, kind);
    QFETCH(QString, code);
    QFETCH(int, status);
    QFETCH(bool, burned);
    CliBench bench;
    PodSimulator& com5 = bench.AddPod(5, pod);
    const QString file = bench.WriteFile("a.hex", lines);
    const CliResult result = bench.Run({"program", "--json", "--port", "5", file});
    QCOMPARE(result.status, status);
    QVERIFY(result.out.endsWith('\n'));
    // Together with the check above, this allows a single newline and only at the very end, so a
    // script can read the report as one line.
    QCOMPARE(result.out.count('\n'), 1);
    QJsonParseError error;
    const QJsonObject run = QJsonDocument::fromJson(result.out, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    QCOMPARE(run.value("schema").toInt(), kJsonSchema);
    QCOMPARE(run.value("file").toString(), file);
    QCOMPARE(run.value("port").toInt(), 5);
    QCOMPARE(run.value("status").toInt(), status);
    QCOMPARE(run.value("outcome").toString(), outcome);
    QCOMPARE(run.value("kind").toString(), kind);
    QCOMPARE(run.value("code").toString(), code);
    // The value is compared as a QJsonValue because toBool() would turn a missing key into false
    // and let the rows that expect false pass.
    QCOMPARE(run.value("burned"), QJsonValue(burned));
    QVERIFY(!run.value("caption").toString().isEmpty());
    QVERIFY(!run.value("text").toString().isEmpty());
    // A missing key reads as 0 and fails here too.
    QVERIFY(run.value("seconds").toDouble() > 0);
    // The simulator's own count is the reference, so whatever reached the Pod has to be counted, a
    // closing ESC included, and not just the bytes of the file.
    QCOMPARE(run.value("bytes_sent").toInteger(), com5.Received().size());
  }

  // An error without an outcome: no outcome, kind or code, but the caption and text that the
  // plain output prints.
  void jsonWithoutOutcome_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::newRow("port cannot be opened") << "9" << 7 << "Can't Connect"
                                           << "Failed to connect: COM9";
    QTest::newRow("unreadable file") << "5" << 6 << "Kestrel"
                                     << "Cannot read the file \"none.hex\"";
  }
  void jsonWithoutOutcome() {
    QFETCH(QString, port);
    QFETCH(int, status);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    CliBench bench;
    bench.AddPod(5, QuickPod());
    // The plain run comes first and ties the table to what a user reads; the JSON run below must
    // then give the same caption and text in separate fields.
    const CliResult plain = bench.Run({"program", "--port", port, "none.hex"});
    QVERIFY2(QString::fromLocal8Bit(plain.err).startsWith(caption + '\n' + text),
             plain.err.constData());
    const CliResult result = bench.Run({"program", "--json", "--port", port, "none.hex"});
    QCOMPARE(result.status, status);
    const QJsonObject run = QJsonDocument::fromJson(result.out).object();
    // The keys must be present and hold null. A key that is left out reads as undefined, for which
    // isNull() is false, so it would fail here.
    for (const char* key : {"outcome", "kind", "code", "pod_version", "pod_sum"})
      QVERIFY2(run.value(key).isNull(), key);
    QCOMPARE(run.value("burned"), QJsonValue(false));
    QCOMPARE(run.value("caption").toString(), caption);
    QVERIFY(run.value("text").toString().startsWith(text));
  }

  // Away from a terminal the bars come as a line per tenth; the log holds the traffic side
  // by side.
  void progressLinesAndLog() {
    CliBench bench;
    PodSimulator& com5 = bench.AddPod(5, QuickPod());
    const QString file = bench.WriteFile("a.hex", {kData, kEnd});
    const QString log = bench.Folder() + "/traffic.log";
    const CliResult result = bench.Run({"program", "--port", "5", "--log", log, file});
    QCOMPARE(result.status, 0);
    QByteArrayList expected;
    // Ten upload steps and then ten burn steps make twenty lines. The list is compared as a whole,
    // so a step that is skipped, repeated or out of order fails.
    for (int percent = 10; percent <= 100; percent += 10)
      expected << "Upload " + QByteArray::number(percent) + '%';
    for (int percent = 10; percent <= 100; percent += 10)
      expected << "Burn " + QByteArray::number(percent) + '%';
    // Trimming removes the final newline first; otherwise split() would add an empty last element
    // and takeLast() below would pick that instead of the rate.
    QByteArrayList lines = result.err.trimmed().split('\n');
    // The rate follows the bars; the time left, once known, follows a step in brackets.
    const QRegularExpressionMatch rate =
        QRegularExpression("^Sent (\\d+) bytes in \\d+\\.\\d\\d s \\(\\d+ bytes/s\\)$")
            .match(QString::fromLatin1(lines.takeLast()));
    QVERIFY(rate.hasMatch());
    // The number of bytes in the rate line must agree with what the Pod received.
    QCOMPARE(rate.captured(1).toLongLong(), com5.Received().size());
    for (QByteArray& line : lines) {
      static const QRegularExpression left(" \\(\\d+:\\d\\d left\\)$");
      // The time left depends on the speed of the machine, so it is cut off before comparing:
      // "Burn 40% (0:03 left)" becomes "Burn 40%".
      line = QString::fromLatin1(line).remove(left).toLatin1();
    }
    QCOMPARE(lines, expected);

    QFile traffic(log);
    QVERIFY(traffic.open(QIODevice::ReadOnly));
    lines = traffic.readAll().split('\n');
    // The first line of the log names the port in three ways: the normalised name, the text as
    // typed and the device behind it.
    QCOMPARE(lines.takeFirst(), "Port COM5 (given as \"5\") on " + bench.Device(5).toLocal8Bit());
    // The side-by-side part follows every byte in order (tst_CliTrafficLog).
    lines = lines.mid(
        lines.indexOf("The Sent and Received logs side by side, as the window shows them:") + 1);
    // The left column starts with |V, then the data record, then another F2 after the record's
    // own. The blank behind it is the padding before the bar.
    QVERIFY2(lines.first().startsWith("|V" + kData + "F2 "), lines.first().constData());
    QVERIFY(lines.first().contains(" | "));
    QByteArray sent;
    // The text left of the bar is joined across the rows, so that a sequence broken at the end of
    // a row is still found whole.
    for (const QByteArray& line : lines) sent += line.left(line.indexOf(" | ")).trimmed();
    QVERIFY(sent.contains(kEnd));
    QVERIFY(sent.contains("/0000"));
    // The same ending is looked for in the Pod's own input, so the log is held against what really
    // arrived.
    QVERIFY(com5.Received().contains(kEnd + "/0000\r"));
  }

  // A reader of the progress that goes away (2>&1 | head -1) ends no run: the Pod gets the
  // whole file and burns.
  void readerGoneEndsNoRun() {
    CliBench bench;
    PodSimulator& com5 = bench.AddPod(5, QuickPod());
    const QString file = bench.WriteFile("a.hex", {kData, kData, kData, kEnd});
    // With its read end closed before the program starts, the pipe has no reader, so a write to it
    // raises SIGPIPE, which ends a process by default, or fails with EPIPE. The write end stays
    // open here until the run is over, since the child needs it.
    int ends[2];
    QVERIFY(::pipe(ends) == 0);
    ::close(ends[0]);
    // The descriptor is captured by value because the function is called later, from within the
    // bench's run. It puts the pipe in the place of standard error, where the progress goes.
    bench.childSetup = [writeEnd = ends[1]] { ::dup2(writeEnd, STDERR_FILENO); };
    const CliResult result = bench.Run({"program", "--port", "5", file});
    ::close(ends[1]);
    QCOMPARE(result.status, 0);
    // Status 0 alone would not show that the file went out completely; the end record and the
    // /0000 after it do.
    QVERIFY(com5.Received().contains(kEnd + "/0000\r"));
  }

  // Ctrl-C during the records: the run stops at once as Abort Programming does,
  // with the ESC then and the one after the message.
  void interruptAbortsAtOnce() {
    CliBench bench;
    PodSimulator& com5 = bench.AddPod(5, QuickPod());
    // Four data records leave time for the signal to arrive before the end record is sent.
    const QString file = bench.WriteFile("a.hex", {kData, kData, kData, kData, kEnd});
    bool sent = false;
    const CliResult result = bench.Run({"program", "--port", "5", file}, [&](QProcess& process) {
      // The callback can be called many times. It waits for the first colon, which marks the start
      // of a record at the Pod, and the flag makes sure that the signal is sent once only.
      if (sent || !com5.Received().contains(':')) return;
      sent = true;
      ::kill(pid_t(process.processId()), SIGINT);
    });
    // Without this, a run that ended before any record was seen would be judged as if it had been
    // interrupted.
    QVERIFY(sent);
    // The process must be seen to die of SIGINT rather than exit with a number, so that a calling
    // shell can tell that it was interrupted.
    QCOMPARE(result.signal, SIGINT);
    QCOMPARE(result.out, QByteArray("Abort\nProgramming aborted.\n"));
    // Two ESC bytes in a row at the end are the one sent at the interrupt and the one that follows
    // the message; nothing may come between them.
    QVERIFY(com5.Received().endsWith(kEsc + kEsc));
    QVERIFY(!com5.Received().contains(kEnd));
  }

  // check: 0 when it finds nothing, 1 for any finding, 6 when the file cannot be read.
  void checkStatus_data() {
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<int>("status");
    QTest::newRow("clean") << QByteArrayList{kData, kEnd} << 0;
    QTest::newRow("extra line") << QByteArrayList{kData, kEnd, kData} << 1;
    QTest::newRow("indented record line") << QByteArrayList{kData, "  " + kEnd} << 1;
    QTest::newRow("no end record") << QByteArrayList{kData} << 1;
    // Replacing the last two digits turns F2 into 00, so only the checksum is wrong and the rest
    // of the record stays valid.
    QTest::newRow("wrong record checksum") << QByteArrayList{kData.chopped(2) + "00", kEnd} << 1;
    // An empty list is the mark for a file that is never written; checkStatus() then passes a name
    // that does not exist.
    QTest::newRow("unreadable") << QByteArrayList{} << 6;
  }
  void checkStatus() {
    QFETCH(QByteArrayList, lines);
    QFETCH(int, status);
    CliBench bench;
    const QString file =
        lines.isEmpty() ? bench.Folder() + "/missing.hex" : bench.WriteFile("a.hex", lines);
    const CliResult result = bench.Run({"check", file});
    QCOMPARE(result.status, status);
    // 01 + 02 + 03 + 04 is 0A, printed as four hex digits.
    if (status == 0) QVERIFY(result.out.contains("Sum of the data bytes: 000A"));
  }

  // check --json: the findings and the summary of the text report, for scripts.
  void checkJson() {
    CliBench bench;
    const QString file = bench.WriteFile("a.hex", {":0400000001020304F3", kEnd, kData});
    const CliResult text = bench.Run({"check", file});
    const CliResult json = bench.Run({"check", "--json", file});
    QCOMPARE(json.status, 1);
    QCOMPARE(text.status, 1);
    const QJsonObject report = QJsonDocument::fromJson(json.out).object();
    QCOMPARE(report.value("schema").toInt(), kJsonSchema);
    QCOMPARE(report.value("type").toString(), QString("check"));
    QCOMPARE(report.value("file").toString(), file);
    const QJsonArray findings = report.value("findings").toArray();
    QCOMPARE(findings.size(), 2);
    for (const QJsonValue& finding : findings) {
      const QJsonObject f = finding.toObject();
      // Each finding is put together again from its JSON fields and must appear word for word in
      // the text report. The finding's text is filled in last, so a percent sign in it cannot be
      // taken for a placeholder.
      const QByteArray line = QStringLiteral("line %1, column %2: %3\n")
                                  .arg(f.value("line").toInt())
                                  .arg(f.value("column").toInt())
                                  .arg(f.value("text").toString())
                                  .toUtf8();
      QVERIFY2(text.out.contains(line), line.constData());
    }
    QCOMPARE(findings[0].toObject().value("line").toInt(), 1);
    // Columns count from 1 at the colon. Two digits of length, four of address, two of type and
    // eight of data fill columns 2 to 17, so the checksum starts at 18.
    QCOMPARE(findings[0].toObject().value("column").toInt(), 18);
    // A wrong checksum does not stop a run, while the line after the end record does; the order of
    // the findings follows the lines.
    QVERIFY(findings[0].toObject().value("run_goes_on").toBool());
    QVERIFY(!findings[1].toObject().value("run_goes_on").toBool());
    // The line after the end record counts as a record line, but its data does not count: there
    // are 4 data bytes and not 8, the sum is 000A and not 0014, and no overlap is reported
    // although it repeats addresses 0000 to 0003.
    QCOMPARE(report.value("record_lines").toInt(), 3);
    QCOMPARE(report.value("data_bytes").toInt(), 4);
    QCOMPARE(report.value("lowest_address").toString(), "0000");
    QCOMPARE(report.value("highest_address").toString(), "0003");
    QCOMPARE(report.value("overlap").toBool(), false);
    QCOMPARE(report.value("sum").toString(), "000A");
    QVERIFY(text.out.contains("Sum of the data bytes: 000A"));
    QCOMPARE(report.value("whole_file_sent").toBool(), false);
  }

  // A record the Pod cannot take is found before the port opens: status 6 in the check's words,
  // nothing sent and no log begun, the run kept in the history. --send-as-is sends the file
  // as it is and gets the run's own ending.
  void podCannotTakeIsRefusedBeforeThePortOpens_data() {
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QString>("finding");  // the refusal's first line; %1 is the file
    // Whether the third line of the refusal offers a copy that the Pod takes.
    QTest::addColumn<bool>("remedy");
    // The record itself is sound (04 + 03 + 38 is 3F, and 3F + C1 is 100), so the refusal rests on
    // its type. The type field follows the colon, two length digits and four address digits, hence
    // column 8.
    QTest::newRow("start segment address before the end record")
        << QByteArrayList{kData, ":0400000300003800C1", kEnd}
        << "Line 2 of \"%1\", column 8: record type 03, a start segment address: the Pod has no "
           "use for a start address; a run sends the data before it and stops here with \"Bad "
           "Final Line\". Nothing was sent to the Pod (--send-as-is sends the file as it is)."
        << true;
    QTest::newRow("extended segment address on line 1")
        << QByteArrayList{":020000020000FC", kData, kEnd}
        << "Line 1 of \"%1\", column 8: record type 02, an extended segment address: the Pod "
           "takes 16-bit addresses only; a run stops here with \"Bad Final Line\", before any "
           "data. Nothing was sent to the Pod (--send-as-is sends the file as it is)."
        << true;
    // ff has the same value as FF, but the end record is recognised by its exact text, so the
    // lower-case spelling is refused.
    QTest::newRow("end record in lower case")
        << QByteArrayList{kData, ":00000001ff"}
        << "Line 2 of \"%1\", column 8: record type 01 and not the end record :00000001FF: a run "
           "stops here with \"Bad Final Line\". Nothing was sent to the Pod (--send-as-is sends "
           "the file as it is)."
        << true;
  }
  void podCannotTakeIsRefusedBeforeThePortOpens() {
    QFETCH(QByteArrayList, lines);
    QFETCH(QString, finding);
    QFETCH(bool, remedy);
    CliBench bench;
    PodSimulator& com5 = bench.AddPod(5, QuickPod());
    const QString file = bench.WriteFile("fw.hex", lines);
    const QString log = bench.Folder() + "/traffic.log";
    const QString history = bench.Folder() + "/runs.jsonl";
    const CliResult refused =
        bench.Run({"program", "--port", "5", "--log", log, "--history", history, file});
    QCOMPARE(refused.status, 6);
    QVERIFY(refused.out.isEmpty());
    const QStringList said = QString::fromLocal8Bit(refused.err).split('\n');
    // value() gives an empty string for a line that is not there, so output that is too short
    // fails the comparison instead of stopping the test program.
    QCOMPARE(said.value(0), QString("Kestrel"));
    QCOMPARE(said.value(1), finding.arg(file));
    QCOMPARE(said.value(2).startsWith("A copy that the Pod takes"), remedy);
    QCOMPARE(com5.Received(), QByteArray());
    QVERIFY(!QFile::exists(log));
    QFile runs(history);
    QVERIFY(runs.open(QIODevice::ReadOnly));
    // The whole history file is parsed as one document. A second entry would make the parse fail
    // and the status read as 0, so this also shows that exactly one run was recorded.
    const QJsonObject run = QJsonDocument::fromJson(runs.readAll()).object();
    QCOMPARE(run.value("status").toInt(), 6);
    QVERIFY(run.value("text").toString().startsWith(finding.arg(file)));

    const CliResult sent = bench.Run({"program", "--port", "5", "--send-as-is", file});
    QCOMPARE(sent.status, 4);
    QCOMPARE(QString::fromLocal8Bit(sent.out),
             QString("Bad Final Line\nError - File \"%1\" has a bad final line.\n").arg(file));
    // The refused run left the Pod's input empty, as checked above, so the |V at its start can
    // only come from this second run.
    QVERIFY(com5.Received().startsWith("|V"));
  }

  // check never sends: its texts say what it found, never that nothing was sent.
  void checkSaysWhatItFound() {
    CliBench bench;
    const QString missing = bench.Folder() + "/nosuch.hex";
    const CliResult unreadable = bench.Run({"check", missing});
    QCOMPARE(unreadable.status, 6);
    // Here the message stands alone, without the Kestrel caption that program prints above it, and
    // the full text is compared, reason included.
    QCOMPARE(QString::fromLocal8Bit(unreadable.err),
             QString("Cannot read the file \"%1\": No such file or directory.\n").arg(missing));
    // The last checksum digit is missing. The file can be read, so this is a finding with status 1
    // and not a failure with 6.
    const QString refused = bench.WriteFile("a.hex", {":0400000001020304F", kEnd});
    const CliResult found = bench.Run({"check", refused});
    QCOMPARE(found.status, 1);
    QVERIFY2(!found.out.contains("sent to the Pod"), found.out.constData());
  }

  // check refuses a file with the very words that a run ends with.
  void checkRefusalIsTheRuns() {
    CliBench bench;
    bench.AddPod(5, QuickPod());
    const QString file = bench.WriteFile("a.hex", {":0400000001020304F", kEnd});
    const CliResult run = bench.Run({"program", "--port", "5", file});
    QCOMPARE(run.status, 6);
    // Without an outcome the run's words go to stderr, after its progress.
    QByteArray refusal;
    // Progress and other lines share standard error with the refusal, so it is picked out by its
    // wording; if several lines match, the last one is kept.
    for (const QByteArray& line : run.err.split('\n'))
      if (line.contains("cannot be sent")) refusal = line;
    QVERIFY2(!refusal.isEmpty(), run.err.constData());
    const CliResult check = bench.Run({"check", file});
    QCOMPARE(check.status, 1);
    const QByteArray sent = " Nothing was sent to the Pod.";
    QVERIFY2(refusal.endsWith(sent), refusal.constData());
    // The run's sentence about nothing being sent is cut off, as check does not print it. What
    // remains must stand in the report behind "file: ", up to the end of the line.
    QVERIFY2(check.out.contains("file: " + refusal.chopped(sent.size()) + '\n'),
             check.out.constData());
  }

  // The sum that check reports is the one the simulated Pod adds up from what a run sends.
  void checkSumMatchesThePod_data() {
    QTest::addColumn<QByteArrayList>("lines");
    QTest::newRow("small") << QByteArrayList{kData, kEnd};
    QTest::newRow("wraps past FFFF")
        << QByteArrayList{":10000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF0",
                          ":10001000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFE0",
                          ":10FFF000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF11", kEnd};
    // Address 0001 is written twice, first b0 and then c0. Counting each byte sent gives 02E0,
    // counting only the last value per address gives 0230, so check and Pod must treat the overlap
    // alike.
    QTest::newRow("lower case, overlapping")
        << QByteArrayList{":02000000a0b0ae", ":02000100c0d06d", kEnd};
  }
  void checkSumMatchesThePod() {
    QFETCH(QByteArrayList, lines);
    CliBench bench;
    PodSimulator& com5 = bench.AddPod(5, QuickPod());
    const QString file = bench.WriteFile("a.hex", lines);
    const CliResult check = bench.Run({"check", file});
    const qsizetype at = check.out.indexOf("Sum of the data bytes: ");
    QVERIFY(at >= 0);
    // The label is 23 characters long, and the sum is the four hex digits right after it. A change
    // to the wording has to be made in both places.
    const QByteArray sum = check.out.mid(at + 23, 4);
    // The Pod has a sum to compare only after this run; check sends nothing to it.
    QCOMPARE(bench.Run({"program", "--port", "5", file}).status, 0);
    // The Pod's number is brought into the form of the report, upper case and padded with zeros,
    // so 10 becomes 000A.
    QCOMPARE(sum,
             QByteArray::number(com5.Protocol().DataSum(), 16).toUpper().rightJustified(4, '0'));
  }
};

// The class with Q_OBJECT is defined in a .cpp file, so the code that moc generates for it has to
// be included here, after the definition.
QTEST_MAIN(CliProgramTest)
#include "tst_CliProgram.moc"
