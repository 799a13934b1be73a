// What kestrel-cli makes of an outcome: its tag and the exit status.

#include "OutcomeMessage.h"
#include "RunReport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

class RunOutcomeTest : public QObject {
  Q_OBJECT

 private slots:
  void outcome_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<int>("status");
    QTest::newRow("Burned") << 0 << 0 << "Burned" << 0;
    QTest::newRow("Extra Commands") << 0 << 1 << "ExtraCommands" << 3;
    QTest::newRow("undefined warning") << 0 << 2 << "UndefinedWarning" << 3;
    QTest::newRow("No Commands") << 1 << 0 << "NoCommands" << 4;
    QTest::newRow("Address Error") << 1 << 1 << "BadAddress" << 4;
    // Three outcomes share the caption "Error": each has a tag of its own.
    QTest::newRow("no version") << 1 << 5 << "NoVersion" << 4;
    QTest::newRow("no final checksum") << 1 << 8 << "NoFinalChecksum" << 4;
    QTest::newRow("uninterpretable") << 1 << 9 << "Uninterpretable" << 4;
    QTest::newRow("Abort") << 1 << 10 << "Aborted" << 4;
    QTest::newRow("undefined error") << 1 << 11 << "UndefinedError" << 4;
    QTest::newRow("Pod error") << 2 << 0x3C << "PodError" << 5;
    QTest::newRow("undefined kind") << 3 << 7 << "UndefinedErrorKind" << 4;
    QTest::newRow("highest kind and code") << 255 << 255 << "UndefinedErrorKind" << 4;
  }
  void outcome() {
    QFETCH(int, kind);
    QFETCH(int, code);
    QFETCH(QString, tag);
    QFETCH(int, status);
    const Outcome outcome{quint8(kind), quint8(code)};
    QCOMPARE(OutcomeTag(outcome), tag);
    QCOMPARE(int(StatusForOutcome(outcome)), status);
  }

  // The README's table of exit statuses says what --help says, row for row; the README may
  // mark an option as code.
  void readmeListsEveryExitStatus() {
    QFile readme(QStringLiteral(KESTREL_SOURCE_DIR "/README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    QStringList rows;
    for (const QByteArray& line : readme.readAll().split('\n'))
      if (QRegularExpression(QStringLiteral("^\\| \\d+ \\| "))
              .match(QString::fromUtf8(line))
              .hasMatch())
        rows << QString::fromUtf8(line).remove(QLatin1Char('`'));
    QStringList expected;
    for (const ExitStatusMeaning& row : kExitStatusMeanings)
      expected
          << QStringLiteral("| %1 | %2 |").arg(int(row.Status)).arg(QLatin1String(row.Meaning));
    QCOMPARE(rows, expected);
  }
};

QTEST_MAIN(RunOutcomeTest)
#include "tst_RunOutcome.moc"
