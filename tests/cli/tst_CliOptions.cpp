// kestrel-cli's options in its own words: short and long forms, a near miss named, each
// command's own help, and nothing of the parser library's wording.

#include "CliBench.h"

#include <QTest>

namespace {

// An Intel HEX record: 04 data bytes at address 0000, type 00, bytes 01 to 04, then the checksum
// that brings the sum of all bytes to zero modulo 256: 04+01+02+03+04 is 0E, and 0E+F2 is 100.
const QByteArray kData = ":0400000001020304F2";
// The end record, type 01 with no data: 01+FF is 100.
const QByteArray kEnd = ":00000001FF";

}  // namespace

// Qt Test runs each slot once per row of the _data slot named after it, and every row builds its
// own CliBench, so no Pod, file or output carries over from one row to the next.
class CliOptionsTest : public QObject {
  Q_OBJECT

 private slots:
  // A command line that cannot be read: status 2, what is wrong, and the help that tells more.
  void usageErrors_data() {
    // QFETCH looks columns up by these names, and each row must stream its values in this order
    // and with these types.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("error");
    QTest::newRow("near miss of --port")
        << QStringList{"program", "--prot", "5", "a.hex"}
        << QByteArray(
               "kestrel-cli: unknown option '--prot': did you mean --port?\n"
               "Try 'kestrel-cli program --help'.\n");
    // Three letters short of the full name, where the row above has two letters swapped: a
    // beginning has to count as near too.
    QTest::newRow("beginning of --history")
        << QStringList{"program", "-p", "5", "--hist", "h.jsonl", "a.hex"}
        << QByteArray(
               "kestrel-cli: unknown option '--hist': did you mean --history?\n"
               "Try 'kestrel-cli program --help'.\n");
    // The bad option stands before the command, yet the second line still points to the help of
    // check.
    QTest::newRow("near miss before the command")
        << QStringList{"--jsno", "check", "a.hex"}
        << QByteArray(
               "kestrel-cli: unknown option '--jsno': did you mean --json?\n"
               "Try 'kestrel-cli check --help'.\n");
    // Without a suggestion the first line ends right after the quoted name, with no colon.
    QTest::newRow("nothing near")
        << QStringList{"program", "--colour", "a.hex"}
        << QByteArray(
               "kestrel-cli: unknown option '--colour'\nTry 'kestrel-cli program --help'.\n");
    QTest::newRow("unknown short option")
        << QStringList{"program", "-x", "a.hex"}
        << QByteArray("kestrel-cli: unknown option '-x'\nTry 'kestrel-cli program --help'.\n");
    // The file comes first so that -p is the last argument and nothing is left to be taken as its
    // value.
    QTest::newRow("-p without its value") << QStringList{"program", "a.hex", "-p"}
                                          << QByteArray(
                                                 "kestrel-cli: --port needs a value (--port N)\n"
                                                 "Try 'kestrel-cli program --help'.\n");
    QTest::newRow("a value for a switch")
        << QStringList{"check", "--json=yes", "a.hex"}
        << QByteArray("kestrel-cli: --json takes no value\nTry 'kestrel-cli check --help'.\n");
    // The 0 has to arrive as the value of -b for this message to appear, and the message uses the
    // long name.
    QTest::newRow("-b is --baud") << QStringList{"program", "-p", "5", "-b", "0", "a.hex"}
                                  << QByteArray(
                                         "kestrel-cli: --baud: expected a positive rate, found "
                                         "\"0\"\nTry 'kestrel-cli program --help'.\n");
    QTest::newRow("an option another command takes")
        << QStringList{"check", "-p", "5", "a.hex"}
        << QByteArray("kestrel-cli: check takes no --port\nTry 'kestrel-cli check --help'.\n");
    // With no command to name, the hint falls back to the general help.
    QTest::newRow("no command") << QStringList{"-p", "5"}
                                << QByteArray(
                                       "kestrel-cli: expected a command: program, check or "
                                       "ports\nTry 'kestrel-cli --help'.\n");
  }
  void usageErrors() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, error);
    // No Pod is added and a.hex is never written, so the expected text has to come from the
    // arguments alone.
    CliBench bench;
    const CliResult result = bench.Run(arguments);
    QCOMPARE(result.status, 2);
    // The whole of standard error is compared, so one extra line fails the row.
    QCOMPARE(result.err, error);
    QVERIFY(result.out.isEmpty());
  }

  // The short forms and the --name=value form program the Pod as the long ones do.
  void everyFormOfAnOption_data() {
    QTest::addColumn<QStringList>("options");
    QTest::newRow("-p 5 -b 19200") << QStringList{"-p", "5", "-b", "19200"};
    QTest::newRow("-p5 -b19200") << QStringList{"-p5", "-b19200"};
    QTest::newRow("--port=5 --baud=19200") << QStringList{"--port=5", "--baud=19200"};
  }
  void everyFormOfAnOption() {
    QFETCH(QStringList, options);
    CliBench bench;
    // The only Pod is on port 5, so a port read wrongly from any of the forms finds none.
    PodSimulator& pod = bench.AddPod(5, QuickPod());
    const QString file = bench.WriteFile("a.hex", {kData, kEnd});
    // The -- ends the options, so the path after it can only be the file.
    const CliResult result = bench.Run(QStringList{"program"} + options + QStringList{"--", file});
    QCOMPARE(result.status, 0);
    // Looked for anywhere in what was received, since /0000 and a carriage return follow the end
    // record.
    QVERIFY(pod.Received().contains(kEnd));
  }

  // Each command's --help is its own: its usage, its options, its statuses; the whole page
  // has every command. None speaks in the parser library's words.
  void helpOfEachCommand_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("usage");
    QTest::addColumn<QByteArrayList>("holds");
    QTest::addColumn<QByteArrayList>("lacks");
    // Nothing is barred by this row itself, as the page covers all commands; the list shared by
    // all rows below still applies.
    QTest::newRow("whole page")
        << QStringList{"--help"} << QByteArray("Usage: kestrel-cli program --port N")
        << QByteArrayList{"  or:  kestrel-cli check [--json] [--pod-copy OUT] FILE",
                          "Exit status of program:", "-p, --port N", "-b, --baud RATE",
                          "--send-as-is"}
        << QByteArrayList{};
    QTest::newRow("program") << QStringList{"program", "--help"}
                             << QByteArray("Usage: kestrel-cli program --port N")
                             << QByteArrayList{"-p, --port N", "-b, --baud RATE",
                                               "Exit status of program:", "  7  the port cannot"}
                             << QByteArrayList{"kestrel-cli check", "Exit status of check"};
    // The option comes before the command here, and must still give the help of check instead of
    // the whole page.
    QTest::newRow("check, help first")
        << QStringList{"-h", "check"}
        << QByteArray("Usage: kestrel-cli check [--json] [--pod-copy OUT] FILE")
        << QByteArrayList{"--json", "Exit status of check: 0"}
        << QByteArrayList{"--port", "--baud", "kestrel-cli program", "Exit status of program"};
    // The full stop after the 0 is part of the match: no further status may follow it.
    QTest::newRow("ports") << QStringList{"ports", "--help"}
                           << QByteArray("Usage: kestrel-cli ports [--json]")
                           << QByteArrayList{"--json", "Exit status of ports: 0."}
                           << QByteArrayList{"--port", "FILE"};
  }
  void helpOfEachCommand() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, usage);
    QFETCH(QByteArrayList, holds);
    QFETCH(QByteArrayList, lacks);
    CliBench bench;
    const CliResult result = bench.Run(arguments);
    // Help that was asked for is a success on standard output, unlike a usage error with its
    // status 2 and standard error.
    QCOMPARE(result.status, 0);
    QVERIFY2(result.out.startsWith(usage), result.out.constData());
    for (const QByteArray& text : holds) QVERIFY2(result.out.contains(text), text.constData());
    // The row's own list is joined with phrases of QCommandLineParser's built-in help, which no
    // page may show; the match is case-sensitive.
    for (const QByteArray& text :
         lacks + QByteArrayList{"Displays", "commandline", "--help-all", "Qt specific", "<port>"})
      QVERIFY2(!result.out.contains(text), text.constData());
  }
};

// A QCoreApplication is enough here, so the test needs no display.
QTEST_GUILESS_MAIN(CliOptionsTest)
#include "tst_CliOptions.moc"
