// --help and --version of the three programs, and the window opened with a file.

#include "RunToEnd.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

// Runs a program to its end; platform names the Qt platform it finds.
Ran Run(const QString& program, const QStringList& arguments,
        const QString& platform = QStringLiteral("offscreen")) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // insert() replaces a platform already set in the caller's environment, while every other
  // variable passes through unchanged. With the default, offscreen, a program that opens a window
  // needs no display.
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
  return RunToEnd(program, arguments, environment, 30000);
}

}  // namespace

// Every test starts a built program as a process of its own and judges it by exit status and
// output alone. The paths come from KESTREL_ macros, which must be string literals because some
// are joined to text beside them.
class ProgramsHelpTest : public QObject {
  Q_OBJECT

 private slots:
  void helpAndVersion_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("usage");
    QTest::newRow("kestrel") << QString(KESTREL_PATH) << QByteArray("kestrel")
                             << QByteArray(KESTREL_PATH " [options] [FILE]");
    // This usage is spelled out up to the blank line that ends it, so a command or option added to
    // kestrel-cli's usage has to be added here too.
    QTest::newRow("kestrel-cli")
        << QString(KESTREL_CLI_PATH) << QByteArray("kestrel-cli")
        << QByteArray(
               "kestrel-cli program --port N [--port M ...] [--baud RATE] "
               "[--log FILE] [--history FILE] [--json] [--send-as-is] FILE\n"
               "  or:  kestrel-cli check [--json] [--pod-copy OUT] FILE\n"
               "  or:  kestrel-cli ports [--json]\n\n");
    QTest::newRow("kestrel-podsim") << QString(KESTREL_PODSIM_PATH) << QByteArray("kestrel-podsim")
                                    << QByteArray(KESTREL_PODSIM_PATH " [options]");
  }
  // Both print and end at once, also where no window can open: no platform is found. The
  // version names the licence, in the lines help2man makes the man page's COPYRIGHT of.
  void helpAndVersion() {
    QFETCH(QString, program);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, usage);
    // Qt aborts a GUI application whose platform plugin cannot be found, so status 0 here shows
    // that the option is answered before a window system is needed.
    const Ran version = Run(program, {"--version"}, "no-such-platform");
    QCOMPARE(version.status, 0);
    // The newline closes the match: an expected 1.2 would not pass for a printed 1.2.1.
    QVERIFY2(version.out.startsWith(name + ' ' + KESTREL_VERSION_TEXT + '\n'),
             version.out.constData());
    QVERIFY2(version.out.contains("\nCopyright (C) 2026 the Kestrel developers.\n"
                                  "License GPL-3.0-or-later: GNU GPL version 3 or later"),
             version.out.constData());
    const Ran help = Run(program, {"--help"}, "no-such-platform");
    QCOMPARE(help.status, 0);
    QVERIFY2(help.out.startsWith("Usage: " + usage), help.out.constData());
    QVERIFY(help.out.contains("--version"));
  }

  void cliHelpListsTheExitStatuses() {
    const Ran help = Run(KESTREL_CLI_PATH, {"--help"});
    // Each text is a number, two blanks and the start of its meaning, matched anywhere in the
    // help. Statuses 1 and 2 are not looked for here.
    for (const char* status : {"0  Burned", "3  warning", "4  an error found by the program",
                               "5  an error reported by the Pod", "6  the run ended by an error",
                               "7  the port cannot be opened", "8  the --log or --history file"})
      QVERIFY2(help.out.contains(status), status);
  }

  // The README's table of exit statuses says what --help prints, row by row.
  void readmeTableIsTheHelpList() {
    const QStringList help =
        QString::fromLocal8Bit(Run(KESTREL_CLI_PATH, {"--help"}).out).split('\n');
    QStringList listed;
    // If the heading is missing, indexOf gives -1, i starts at 0 and the loop never runs, leaving
    // the list empty. Otherwise it reads from the line below the heading to the first line not
    // indented by two blanks.
    for (qsizetype i = help.indexOf("Exit status of program:") + 1;
         i > 0 && i < help.size() && help[i].startsWith("  "); ++i) {
      // Five blanks mark a wrapped line, which is joined to the entry above it, so the first line
      // under the heading must be an entry. simplified() turns "  0  Burned" into "0 Burned", the
      // form the table rows get below.
      if (help[i].startsWith("     "))
        listed.last() = (listed.last() + ' ' + help[i]).simplified();
      else
        listed << help[i].simplified();
    }
    QFile readme(KESTREL_SOURCE_DIR "/README.md");
    QVERIFY(readme.open(QIODevice::ReadOnly));
    QStringList table;
    // Only rows whose first cell is a single digit match, which passes over the table's header and
    // its rule.
    const QRegularExpression row(R"(^\| (\d) \| (.*) \|$)");
    for (const QString& line : QString::fromUtf8(readme.readAll()).split('\n')) {
      const QRegularExpressionMatch match = row.match(line);
      if (match.hasMatch())
        table << QString(match.captured(1) + ' ' + match.captured(2)).remove('`');
    }
    // The fixed count keeps two empty lists from comparing as equal; a new status changes it.
    QCOMPARE(table.size(), 9);
    QCOMPARE(table, listed);
  }

  // What --help says of ports --json and --baud is what they do.
  void cliHelpTellsTheTruth() {
    // simplified() undoes the help's line wrapping, so the sentences below match wherever they
    // break.
    const QString help = QString::fromLocal8Bit(Run(KESTREL_CLI_PATH, {"--help"}).out).simplified();
    QVERIFY2(help.contains("with ports, the list as one JSON object."), qPrintable(help));
    QVERIFY2(help.contains("Kestrel offers the window's rates: 1200, 2400, 4800, 9600, 14400, "
                           "19200, 28800 and 57600. Any other positive rate is passed to the "
                           "serial driver as given"),
             qPrintable(help));
  }

  // A command line without a command, or with one that is none, is told the three commands.
  void cliNamesEveryCommand_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("error");
    QTest::newRow("none") << QStringList{}
                          << QByteArray(
                                 "kestrel-cli: expected a command: program, check or ports\n");
    // The first argument is taken as the command, so a lone file name is quoted back as an unknown
    // one.
    QTest::newRow("a file only") << QStringList{"a.hex"}
                                 << QByteArray(
                                        "kestrel-cli: unknown command \"a.hex\" (program, "
                                        "check or ports)\n");
    QTest::newRow("program without a file") << QStringList{"program", "--port", "5"}
                                            << QByteArray("kestrel-cli: program takes one file\n");
  }
  void cliNamesEveryCommand() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, error);
    const Ran run = Run(KESTREL_CLI_PATH, arguments);
    QCOMPARE(run.status, 2);
    // Only the start is compared, so more text may follow the message.
    QVERIFY2(run.err.startsWith(error), run.err.constData());
  }

  void windowRefusesAMissingFile() {
    const Ran run = Run(KESTREL_PATH, {"/no/such/firmware.hex"});
    QCOMPARE(run.status, 2);
    QVERIFY(run.err.contains("no such file: /no/such/firmware.hex"));
  }
};

// The test itself needs only a core application, since any window belongs to the processes it
// starts.
QTEST_GUILESS_MAIN(ProgramsHelpTest)
#include "tst_ProgramsHelp.moc"
