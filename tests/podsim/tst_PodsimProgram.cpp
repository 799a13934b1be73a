// The program kestrel-podsim: its options, and a real run until SIGTERM.

#include "MasterReader.h"
#include "PodCommandLine.h"
#include "PseudoTerminal.h"
#include "SerialLink.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

namespace {

// Starts from a default PodBehaviour and lets the callable change it, so a row spells out just the
// fields its options should touch. As the whole struct is compared, an option that also altered
// some other field fails its row.
template <typename Change>
PodBehaviour With(Change change) {
  PodBehaviour behaviour;
  change(behaviour);
  return behaviour;
}

}  // namespace

// The option tests run PodCommandLine inside the test process. The others start the executable at
// KESTREL_PODSIM_PATH and judge it from outside, by its output, its exit code and the terminal it
// speaks on.
class PodsimProgramTest : public QObject {
  Q_OBJECT

 private slots:
  void optionsSetTheBehaviour_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<PodBehaviour>("expected");
    QTest::newRow("none: the defaults") << QStringList{} << PodBehaviour{};
    QTest::newRow("output") << QStringList{"--baud", "9600", "--pieces", "1", "--piece-gap", "40"}
                            << With([](PodBehaviour& b) {
                                 b.output = {9600, 1, 40};
                               });
    QTest::newRow("console")
        << QStringList{"--no-greeting", "--version-line",     "A",  "--version-line",
                       "B\\r",          "--empty-line-reply", "\\r"}
        << With([](PodBehaviour& b) {
             b.console.greeting.clear();
             // A repeated --version-line appends, in command-line order. The argument "B\\r" holds
             // a backslash and an r, which the reader must turn into one carriage return.
             b.console.version = {"A", "B\r"};
             b.console.emptyLineReply = "\r";
           });
    QTest::newRow("handshake")
        << QStringList{"--handshake", "visible",         "--prompt",
                       "\\r\\n>",     "--program-reply", "\\e[1mOK\\x0D"}
        << With([](PodBehaviour& b) {
             // Both escape forms are covered: \e becomes the byte 0x1b and \x0D a carriage return,
             // so the reply is ESC, "[1mOK", CR.
             b.handshake = {Handshake::VisibleProgramReply, "\r\n>", "\x1b[1mOK\r"};
           });
    QTest::newRow("version") << QStringList{"--version-answer", "30X", "--version-answers", "1",
                                            "--mode",           "byte"}
                             << With([](PodBehaviour& b) {
                                  b.version = {"30X", 1, RecordMode::Byte};
                                });
    QTest::newRow("no version answer") << QStringList{"--no-version-answer"}
                                       << With([](PodBehaviour& b) { b.version.answer.clear(); });
    PodFault byteReport{FaultKind::ByteReport, 0, 2, 0x3C, {}};
    // In "after-record@12=7f" the value after "=" is read as hexadecimal, giving 0x7F; without a
    // ".n" part the second number stays 0.
    PodFault afterRecord{FaultKind::ReportAfterRecord, 12, 0, 0x7F, {}};
    QTest::newRow("records") << QStringList{"--echo-end",         "*",
                                            "--verify-checksums", "--fault",
                                            "byte-report@0.2",    "--fault",
                                            "after-record@12=7f"}
                             << With([&](PodBehaviour& b) {
                                  b.records.echoEnd = '*';
                                  b.records.verifyChecksums = true;
                                  // Faults are expected in the order of their --fault options,
                                  // since the lists are compared element by element.
                                  b.records.faults = {byteReport, afterRecord};
                                });
    QTest::newRow("end record") << QStringList{"--checksum",           "malformed",
                                               "--malformed-checksum", "(1",
                                               "--checksum-delay",     "300"}
                                << With([](PodBehaviour& b) {
                                     b.endRecord = {ChecksumAnswer::Malformed, "(1", 300};
                                   });
    QTest::newRow("reply to ESC") << QStringList{"--escape-reply", "\\r\\nREADY\\r",
                                                 "--escape-delay", "30"}
                                  << With([](PodBehaviour& b) {
                                       b.escape = {"\r\nREADY\r", 30};
                                     });
    // --burn-crlf is a flag and takes no value, so "--dots" after it is read as the next option.
    // Zero dots is accepted, whereas -1 is refused in badOptionsAreRefused.
    QTest::newRow("burn")
        << QStringList{"--burn-start",   "programming", "--burn-crlf",   "--dots", "0",
                       "--dot-interval", "5",           "--stall-after", "2",      "--burn-end",
                       "N0ISE"}
        << With([](PodBehaviour& b) { b.burn = {"programming", true, 0, 5, 2, "N0ISE"}; });
    // 4294967295 is 2^32 - 1, the largest 32-bit unsigned value; reading the seed as a signed int
    // would fail here.
    QTest::newRow("chaos") << QStringList{"--chaos", "4294967295", "--chaos-scale", "20"}
                           << With([](PodBehaviour& b) {
                                b.chaos = {true, 4294967295u, 20};
                              });
  }
  void optionsSetTheBehaviour() {
    QFETCH(QStringList, arguments);
    QFETCH(PodBehaviour, expected);
    QCommandLineParser parser;
    PodCommandLine::AddOptions(parser);
    // parse() reports errors by its return value, where process() would end the test program. It
    // skips the first list element as the program name, hence the one put in front.
    QVERIFY(parser.parse(QStringList{"kestrel-podsim"} + arguments));
    PodBehaviour behaviour;
    QString error;
    QVERIFY2(PodCommandLine::Read(parser, behaviour, error), qPrintable(error));
    QVERIFY(behaviour == expected);
  }

  void badOptionsAreRefused_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("handshake") << QStringList{"--handshake", "sometimes"};
    QTest::newRow("fault kind") << QStringList{"--fault", "bogus@1"};
    QTest::newRow("fault form") << QStringList{"--fault", "byte-report@x"};
    // The parser takes "-1" as the value of --dots despite the dash, so parsing succeeds and the
    // refusal is left to Read.
    QTest::newRow("dots") << QStringList{"--dots", "-1"};
    QTest::newRow("escape delay") << QStringList{"--escape-delay", "-5"};
    QTest::newRow("checksum delay") << QStringList{"--checksum-delay", "soon"};
    QTest::newRow("echo end a hex digit") << QStringList{"--echo-end", "A"};
    QTest::newRow("escape") << QStringList{"--prompt", "\\q"};
    QTest::newRow("chaos seed") << QStringList{"--chaos", "seven"};
    QTest::newRow("chaos scale") << QStringList{"--chaos", "7", "--chaos-scale", "0"};
  }
  void badOptionsAreRefused() {
    QFETCH(QStringList, arguments);
    QCommandLineParser parser;
    PodCommandLine::AddOptions(parser);
    QVERIFY(parser.parse(QStringList{"kestrel-podsim"} + arguments));
    PodBehaviour behaviour;
    QString error;
    QVERIFY(!PodCommandLine::Read(parser, behaviour, error));
    // The message must name the option at fault. In the chaos scale row the first argument is
    // "--chaos", which "--chaos-scale" also contains, so naming either passes.
    QVERIFY(error.contains(arguments.first()));
  }

  // Start, print the export line, answer a link, print the traffic, and clean up at SIGTERM.
  void programRunsUntilTerminated() {
    QProcess program;
    program.start(QStringLiteral(KESTREL_PODSIM_PATH), {"--port", "7", "--greeting", "SIM"});
    QVERIFY(program.waitForStarted());
    // Waits for a complete line, so that readLine cannot return half of the path.
    QTRY_VERIFY_WITH_TIMEOUT(program.canReadLine(), 5000);
    const QByteArray exportLine = program.readLine().trimmed();
    QVERIFY2(exportLine.startsWith("export KESTREL_COM_DIR="), exportLine.constData());
    const QByteArray dir = exportLine.mid(exportLine.indexOf('=') + 1);
    const QString link = QString::fromLocal8Bit(dir) + QStringLiteral("/COM7");
    QVERIFY(QFileInfo::exists(link));

    // SerialLink in this process finds COM7 through this variable. The running child has its own
    // copy of the environment and is not affected.
    qputenv("KESTREL_COM_DIR", dir);
    {
      // The inner scope destroys the link before the program is told to stop.
      SerialLink com;
      QList<QByteArray> lines;
      com.OnLine = [&](const QByteArray& line) { lines << line; };
      QVERIFY2(com.Open(7), qPrintable(com.LastError()));
      com.SendLine("H");
      QTRY_COMPARE_WITH_TIMEOUT(lines, QList<QByteArray>{"SIM"}, 5000);
    }
    program.terminate();
    QVERIFY(program.waitForFinished(5000));
    // A process killed by an unhandled SIGTERM is reported as CrashExit, so this holds only if the
    // program catches the signal and returns by itself.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QByteArray traffic = program.readAllStandardOutput();
    // The directions are the Pod's: it receives the H that the link sent, and sends the greeting.
    QVERIFY2(traffic.contains(" recv H<CR>\n") && traffic.contains(" send SIM<CR>\n"),
             traffic.constData());
    // exists() follows symbolic links and is false for a dangling one too; the check that the
    // folder is gone settles that the link was removed.
    QVERIFY(!QFileInfo::exists(link));
    QVERIFY(!QFileInfo::exists(QString::fromLocal8Bit(dir)));
  }

  // --tty: the Pod speaks on a terminal that another program made (QEMU's host side of an
  // emulated adapter): no pseudo-terminal and no link of its own.
  void speaksOnAnExistingTerminal() {
    // The test holds the master side and the program opens the slave by path. Declared before the
    // process, the terminal outlives it.
    PseudoTerminal line(7);
    QVERIFY(line.IsValid());
    QProcess program;
    program.start(QStringLiteral(KESTREL_PODSIM_PATH),
                  {"--tty", line.SlavePath(), "--greeting", "SIM"});
    QVERIFY(program.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(program.canReadLine(), 5000);
    // An exact match on the first line, so an export line printed ahead of it would fail.
    QCOMPARE(program.readLine(),
             "# On " + line.SlavePath().toLocal8Bit() + ". Stop with Ctrl+C.\n");
    QCOMPARE(::write(line.MasterFd(), "H\r", 2), 2);
    QByteArray answer;
    // The expression is evaluated again at each poll, so += gathers an answer that arrives in
    // pieces, such as "SI" and then "M\r".
    QTRY_COMPARE_WITH_TIMEOUT(answer += ReadFromMaster(line), QByteArray("SIM\r"), 5000);
    program.terminate();
    QVERIFY(program.waitForFinished(5000));
    QCOMPARE(program.exitCode(), 0);
  }

  // Status 2 is for options that exclude each other, 1 for a path that cannot serve as a terminal.
  // /dev/null exists but is no terminal, so it gets past the missing-file case.
  void ttyRefusals_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::newRow("with --port") << QStringList{"--tty", "/dev/null", "--port", "3"} << 2;
    QTest::newRow("no such file") << QStringList{"--tty", "/nonexistent/tty"} << 1;
    QTest::newRow("not a terminal") << QStringList{"--tty", "/dev/null"} << 1;
  }
  void ttyRefusals() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QProcess program;
    program.start(QStringLiteral(KESTREL_PODSIM_PATH), arguments);
    QVERIFY(program.waitForFinished(5000));
    QCOMPARE(program.exitCode(), status);
    QVERIFY(program.readAllStandardError().startsWith("kestrel-podsim: "));
  }
};

// Provides a QCoreApplication, whose event loop the QTRY_ waits run, without needing a display.
QTEST_GUILESS_MAIN(PodsimProgramTest)
#include "tst_PodsimProgram.moc"
