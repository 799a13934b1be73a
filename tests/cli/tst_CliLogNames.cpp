// The log of each port in a run on several ports is named as --help and the man page say: the
// port put into the name before its first dot.

#include "CliCommandLine.h"
#include "ParallelRun.h"

#include <QDir>
#include <QTest>

class CliLogNamesTest : public QObject {
  Q_OBJECT

 private slots:
  void logOfEachPort_data() {
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("written");
    QTest::newRow("the help's example") << "traffic.log"
                                        << "5"
                                        << "traffic-COM5.log";
    QTest::newRow("a device path") << "traffic.log"
                                   << "/dev/ttyUSB0"
                                   << "traffic-dev_ttyUSB0.log";
    QTest::newRow("in a folder") << "/tmp/bench/par.log"
                                 << "COM6"
                                 << "/tmp/bench/par-COM6.log";
    QTest::newRow("two dots") << "run.2027.log"
                              << "7"
                              << "run-COM7.2027.log";
    QTest::newRow("no dot") << "traffic"
                            << "8"
                            << "traffic-COM8";
  }
  void logOfEachPort() {
    QFETCH(QString, log);
    QFETCH(QString, port);
    QFETCH(QString, written);
    const std::optional<PortArgument> argument = PortArgument::Parse(port);
    QVERIFY(argument);
    QCOMPARE(QDir::cleanPath(ParallelRun::LogFor(log, *argument)), written);
  }

  // The help's example is the rule's.
  void helpSaysWhatIsWritten() {
    const QString help = CliCommandLine::HelpText(CliCommandLine::Command::Program).simplified();
    QVERIFY2(help.contains("the port put into the name before its first dot: traffic.log gives "
                           "traffic-COM5.log, traffic-COM6.log, and traffic-dev_ttyUSB0.log for "
                           "/dev/ttyUSB0."),
             qPrintable(help));
  }
};

QTEST_GUILESS_MAIN(CliLogNamesTest)
#include "tst_CliLogNames.moc"
