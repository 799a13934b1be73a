// --help and --version of the three programs, and the window opened with a file.

#include <QProcess>
#include <QTest>

namespace {

struct Ran {
  int status = -1;
  QByteArray out;
  QByteArray err;
};

// Runs a program to its end; platform names the Qt platform it finds.
Ran Run(const QString& program, const QStringList& arguments,
        const QString& platform = QStringLiteral("offscreen")) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  if (!process.waitForFinished(30000)) return {};
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          process.readAllStandardOutput(), process.readAllStandardError()};
}

}  // namespace

class ProgramsHelpTest : public QObject {
  Q_OBJECT

 private slots:
  void helpAndVersion_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("usage");
    QTest::newRow("kestrel") << QString(KESTREL_PATH) << QByteArray("kestrel")
                             << QByteArray("[options] [FILE]");
    QTest::newRow("kestrel-cli") << QString(KESTREL_CLI_PATH) << QByteArray("kestrel-cli")
                                 << QByteArray("[options] program|check|ports FILE");
    QTest::newRow("kestrel-podsim")
        << QString(KESTREL_PODSIM_PATH) << QByteArray("kestrel-podsim") << QByteArray("[options]");
  }
  // Both print and end at once, also where no window can open: no platform is found.
  void helpAndVersion() {
    QFETCH(QString, program);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, usage);
    const Ran version = Run(program, {"--version"}, "no-such-platform");
    QCOMPARE(version.status, 0);
    QCOMPARE(version.out, name + ' ' + KESTREL_VERSION_TEXT + '\n');
    const Ran help = Run(program, {"--help"}, "no-such-platform");
    QCOMPARE(help.status, 0);
    QVERIFY2(help.out.startsWith("Usage: " + program.toLocal8Bit() + ' ' + usage),
             help.out.constData());
    QVERIFY(help.out.contains("--version"));
  }

  void cliHelpListsTheExitStatuses() {
    const Ran help = Run(KESTREL_CLI_PATH, {"--help"});
    for (const char* status : {"0  Burned", "3  warning", "4  an error found by the program",
                               "5  an error reported by the Pod", "6  the run ended by an error",
                               "7  the port cannot be opened", "8  the --log or --history file"})
      QVERIFY2(help.out.contains(status), status);
  }

  void windowRefusesAMissingFile() {
    const Ran run = Run(KESTREL_PATH, {"/no/such/firmware.hex"});
    QCOMPARE(run.status, 2);
    QVERIFY(run.err.contains("no such file: /no/such/firmware.hex"));
  }
};

QTEST_GUILESS_MAIN(ProgramsHelpTest)
#include "tst_ProgramsHelp.moc"
