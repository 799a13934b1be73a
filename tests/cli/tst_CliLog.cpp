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

  // The firmware, the log and the history are three different files, told apart by what each
  // name reaches: two that reach one file are a usage error before anything is touched.
  void sameFileTwiceIsAUsageError_data() {
    QTest::addColumn<QString>("log");  // in the bench's folder; empty for none
    QTest::addColumn<QString>("history");
    QTest::newRow("--log names the firmware") << "fw.hex"
                                              << "";
    QTest::newRow("--log names it another way") << "./sub/../fw.hex"
                                                << "";
    QTest::newRow("--log is a link to it") << "link.hex"
                                           << "";
    QTest::newRow("--history names the firmware") << ""
                                                  << "fw.hex";
    QTest::newRow("--log and --history the same") << "runs.jsonl"
                                                  << "runs.jsonl";
    QTest::newRow("--log and --history, not there yet") << "new.jsonl"
                                                        << "./new.jsonl";
  }
  void sameFileTwiceIsAUsageError() {
    QFETCH(QString, log);
    QFETCH(QString, history);
    CliBench bench;
    PodSimulator& com5 = bench.AddPod(5, QuickPod());
    const QString file = bench.WriteFile("fw.hex", {kData, kEnd});
    const QString runs = bench.WriteFile("runs.jsonl", {"{\"an earlier run\":1}"});
    QVERIFY(QDir(bench.Folder()).mkdir("sub"));
    QVERIFY(QFile::link("fw.hex", bench.Folder() + "/link.hex"));
    const auto contents = [&bench] {
      QByteArrayList all;
      for (const char* name : {"fw.hex", "runs.jsonl"}) {
        QFile file(bench.Folder() + '/' + name);
        all << (file.open(QIODevice::ReadOnly) ? file.readAll() : "missing");
      }
      return all;
    };
    const QByteArrayList before = contents();
    QStringList arguments{"program", "--port", "5"};
    if (!log.isEmpty()) arguments << "--log" << bench.Folder() + '/' + log;
    if (!history.isEmpty()) arguments << "--history" << bench.Folder() + '/' + history;
    const CliResult result = bench.Run(arguments << file);
    QCOMPARE(result.status, 2);
    QVERIFY2(result.err.contains("are the same file: the firmware, the log and the history must "
                                 "be three different files"),
             result.err.constData());
    QCOMPARE(contents(), before);
    QVERIFY(!QFile::exists(bench.Folder() + "/new.jsonl"));
    QCOMPARE(com5.Received(), QByteArray());
  }

  // A link anywhere in the name, at the name itself or as one of its folders, is followed
  // only when it is the runner's own or root's, whoever owns the folder it stands in (the
  // kernel's protected_symlinks is not relied on); otherwise the run is a usage error and the
  // link and the file it names stay as they were.
  void linkOfAnotherUser_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("asFolder");  // the link names the file's folder, not the file
    QTest::addColumn<int>("linkOwner");
    QTest::addColumn<int>("folderOwner");
    QTest::addColumn<bool>("followed");
    for (const QString option : {"--log", "--history"}) {
      const QByteArray o = option.toLatin1();
      for (const bool asFolder : {false, true}) {
        const QByteArray at = asFolder ? " as its folder" : "";
        QTest::newRow(o + ": another user's link in a third user's folder" + at)
            << option << asFolder << 65534 << 65533 << false;
        QTest::newRow(o + ": another user's link in the runner's folder" + at)
            << option << asFolder << 65534 << 0 << false;
        QTest::newRow(o + ": the folder owner's link" + at)
            << option << asFolder << 65534 << 65534 << false;
        QTest::newRow(o + ": the runner's link in another user's folder" + at)
            << option << asFolder << 0 << 65533 << true;
      }
    }
  }
  void linkOfAnotherUser() {
    QFETCH(QString, option);
    QFETCH(bool, asFolder);
    QFETCH(int, linkOwner);
    QFETCH(int, folderOwner);
    QFETCH(bool, followed);
    if (::geteuid() != 0) QSKIP("links and folders of other users are made by root");
    CliBench bench;
    PodSimulator& com5 = bench.AddPod(5, QuickPod());
    const QString file = bench.WriteFile("fw.hex", {kData, kEnd});
    QVERIFY(QDir(bench.Folder()).mkdir("secret"));
    const QString target = bench.WriteFile("secret/bench.log", {"a file of root's own"});
    QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const QString shared = bench.Folder() + "/shared";
    QVERIFY(QDir(bench.Folder()).mkdir("shared"));
    const QString link = shared + (asFolder ? "/dir" : "/bench.log");
    const QString named = asFolder ? link + "/bench.log" : link;
    QVERIFY(QFile::link(asFolder ? bench.Folder() + "/secret" : target, link));
    QCOMPARE(::lchown(QFile::encodeName(link).constData(), uid_t(linkOwner), gid_t(linkOwner)), 0);
    QCOMPARE(::chown(QFile::encodeName(shared).constData(), uid_t(folderOwner), 0), 0);
    QFile before(target);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray old = before.readAll();
    before.close();

    const CliResult result = bench.Run({"program", "--port", "5", option, named, file});
    QFile after(target);
    QVERIFY(after.open(QIODevice::ReadOnly));
    if (followed) {
      QCOMPARE(result.status, 0);
      QVERIFY(after.readAll() != old);
      return;
    }
    QCOMPARE(result.status, 2);
    QVERIFY2(result.err.startsWith("kestrel-cli: " + option.toLatin1() + ": \"" +
                                   QFile::encodeName(link) +
                                   "\" is a symbolic link of user nobody (65534): "),
             result.err.constData());
    QCOMPARE(after.readAll(), old);
    struct stat info {};
    QCOMPARE(::lstat(QFile::encodeName(link).constData(), &info), 0);
    QCOMPARE(int(info.st_uid), linkOwner);
    QCOMPARE(com5.Received(), QByteArray());
  }
};

QTEST_MAIN(CliLogTest)
#include "tst_CliLog.moc"
