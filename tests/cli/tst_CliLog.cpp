// kestrel-cli program --log: only ever a regular file, opened once the port is, and a log that
// cannot be written whole never ends with status 0.

#include "CliBench.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

const QByteArray kData = ":0400000001020304F2";
const QByteArray kEnd = ":00000001FF";
const QByteArray kOldLog = "the log of an earlier run\n";

mode_t Kind(const QString& path) {
  struct stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

}  // namespace

class CliLogTest : public QObject {
  Q_OBJECT

 private slots:
  // A name that exists and is no regular file is refused before any port is touched, and is
  // left as it was.
  void notARegularFileIsAUsageError_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("device node") << "node";
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("folder") << "folder";
  }
  void notARegularFileIsAUsageError() {
    QFETCH(QString, kind);
    CliBench bench;
    PodSimulator& com5 = bench.AddPod(5, QuickPod());
    const QString file = bench.WriteFile("a.hex", {kData, kEnd});
    const QString log = bench.Folder() + "/traffic.log";
    const QByteArray name = QFile::encodeName(log);
    mode_t expected = 0;
    if (kind == "node") {
      // A copy of /dev/null, as only root can make one.
      if (::geteuid() != 0) QSKIP("making a device node needs root");
      QCOMPARE(::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
      expected = S_IFCHR;
    } else if (kind == "fifo") {
      QCOMPARE(::mkfifo(name.constData(), 0666), 0);
      expected = S_IFIFO;
    } else {
      QVERIFY(QDir(bench.Folder()).mkdir("traffic.log"));
      expected = S_IFDIR;
    }
    const CliResult result = bench.Run({"program", "--port", "5", "--log", log, file});
    QCOMPARE(result.status, 2);
    QVERIFY2(result.err.startsWith("kestrel-cli: --log: \"" + name + "\" is not a regular file"),
             result.err.constData());
    QCOMPARE(Kind(log), expected);
    QCOMPARE(com5.Received(), QByteArray());
  }

  // A port that cannot be opened leaves an earlier log as it was.
  void failedConnectKeepsTheOldLog() {
    CliBench bench;
    const QString file = bench.WriteFile("a.hex", {kData, kEnd});
    const QString log = bench.WriteFile("traffic.log", {});
    QFile old(log);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(kOldLog);
    old.close();
    const CliResult result = bench.Run({"program", "--port", "9", "--log", log, file});
    QCOMPARE(result.status, 7);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), kOldLog);
  }

  // A log that cannot be opened once the port is: status 8 and nothing sent to the Pod.
  void logThatCannotBeOpenedSendsNothing_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("read-only file") << "read-only";
    QTest::newRow("in a missing folder") << "missing folder";
  }
  void logThatCannotBeOpenedSendsNothing() {
    QFETCH(QString, kind);
    CliBench bench;
    PodSimulator& com5 = bench.AddPod(5, QuickPod());
    const QString file = bench.WriteFile("a.hex", {kData, kEnd});
    QString log = bench.Folder() + "/missing/traffic.log";
    if (kind == "read-only") {
      if (::geteuid() == 0) QSKIP("root writes a read-only file");
      log = bench.WriteFile("traffic.log", {kOldLog.trimmed()});
      QVERIFY(QFile::setPermissions(log, QFileDevice::ReadOwner));
    }
    const CliResult result = bench.Run({"program", "--port", "5", "--log", log, file});
    QCOMPARE(result.status, 8);
    QVERIFY2(result.err.contains("cannot write the log"), result.err.constData());
    QCOMPARE(com5.Received(), QByteArray());
  }

  // A write that stops short (the file size limit here) is reported, with status 8; the
  // outcome is still printed.
  void shortWriteEndsWithItsOwnStatus() {
    CliBench bench;
    PodSimulator& com5 = bench.AddPod(5, QuickPod());
    // Enough records for a log well past the limit; the port's lock file stays below it.
    const QString file = bench.WriteFile("a.hex", QByteArrayList(30, kData) << kEnd);
    const QString log = bench.Folder() + "/traffic.log";
    bench.childSetup = [] {
      const rlimit limit{200, 200};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      std::signal(SIGXFSZ, SIG_IGN);
    };
    const CliResult result = bench.Run({"program", "--port", "5", "--log", log, file});
    QCOMPARE(result.status, 8);
    QVERIFY(result.out.startsWith("Burn Successful\n"));
    QVERIFY2(result.err.contains("was not written whole"), result.err.constData());
    QVERIFY(com5.Received().endsWith(kEnd + "/0000\r"));
    QCOMPARE(QFileInfo(log).size(), 200);
  }

  // A regular file is written in place: the same file, not one renamed over it.
  void existingLogIsWrittenInPlace() {
    CliBench bench;
    bench.AddPod(5, QuickPod());
    const QString file = bench.WriteFile("a.hex", {kData, kEnd});
    const QString log = bench.WriteFile("traffic.log", {kOldLog.trimmed()});
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(log).constData(), &before), 0);
    const CliResult result = bench.Run({"program", "--port", "5", "--log", log, file});
    QCOMPARE(result.status, 0);
    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(log).constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QFile written(log);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    QVERIFY(!text.contains(kOldLog.trimmed()));
    QVERIFY(text.contains(kEnd));
  }
};

QTEST_MAIN(CliLogTest)
#include "tst_CliLog.moc"
