// The history's lock held by another program (flock(1) here): the line waits, bounded by the
// tick counter and by a stop signal, and the file stays as it was until the lock is free.

#include "HistoryFile.h"
#include "StopSignal.h"
#include "TickCounter.h"

#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

#include <unistd.h>

namespace {

const QByteArray kEarlier = "{\"earlier\":1}\n";

QByteArray Read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class HistoryFileTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row: what happens once the line is waiting. "free": the holder ends, and the line
  // goes in; "limit": the tick counter passes the limit; "stop": a SIGTERM arrives.
  void lockHeldByAnotherProgram_data() {
    QTest::addColumn<QString>("then");
    QTest::newRow("the lock comes free") << "free";
    QTest::newRow("the limit passes") << "limit";
    QTest::newRow("a stop signal") << "stop";
  }
  void lockHeldByAnotherProgram() {
    QFETCH(QString, then);
    const QString flock = QStandardPaths::findExecutable("flock");
    if (flock.isEmpty()) QSKIP("needs flock(1) to hold the lock from another process");
    QTemporaryDir folder;
    const QString path = folder.filePath("history.jsonl");
    QFile earlier(path);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write(kEarlier);
    earlier.close();
    QProcess holder;
    // As a person would hold it: flock(1) takes the lock and keeps it while its command runs.
    // In a process group of its own, so that the whole group can be ended to free the lock.
    holder.setChildProcessModifier([] { ::setpgid(0, 0); });
    holder.start(flock, {"-x", path, "sh", "-c", "echo held; exec sleep 600"});
    QVERIFY(holder.waitForReadyRead(30000));
    QCOMPARE(holder.readAll(), QByteArray("held\n"));
    const qint64 holderId = holder.processId();

    StopSignal stop;
    HistoryFile history;
    QString error;
    QVERIFY(history.Open(path, error));
    QStringList notes;
    QByteArray whileWaiting;
    // Moves the clock only once the line waits: the run's own steps make its time.
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [] { TickCounter::Shift(1000); });
    history.OnWaiting = [&](const QString& note) {
      notes << note;
      whileWaiting = Read(path);
      if (then == "free") {
        ::kill(-pid_t(holderId), SIGKILL);
        holder.waitForFinished();
      } else if (then == "limit") {
        clock.start(10);
      } else {
        ::raise(SIGTERM);
      }
    };
    const bool appended = history.Append({{"run", 2}}, error);
    if (holder.state() == QProcess::Running) ::kill(-pid_t(holderId), SIGKILL);
    holder.waitForFinished();

    QCOMPARE(notes.size(), 1);
    QVERIFY2(notes.first().startsWith(
                 QString("kestrel-cli: the history \"%1\" is locked by ").arg(path)),
             qPrintable(notes.first()));
    QVERIFY2(notes.first().contains(QString("flock (process %1)").arg(holderId)),
             qPrintable(notes.first()));
    QCOMPARE(whileWaiting, kEarlier);
    if (then == "free") {
      QVERIFY2(appended, qPrintable(error));
      QCOMPARE(Read(path), kEarlier + "{\"run\":2}\n");
      return;
    }
    QVERIFY(!appended);
    QVERIFY2(error.contains(then == "limit" ? "stayed locked by" : "the wait was stopped"),
             qPrintable(error));
    QCOMPARE(Read(path), kEarlier);
  }
};

QTEST_MAIN(HistoryFileTest)
#include "tst_HistoryFile.moc"
