// What a log or a history is written to when links stand in its name: every position, nested and
// relative, and links swapped in while the file is opened, in a shared folder that is not sticky.

#include "OutputFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens go on until both kinds of open were seen this often, within a bound that only a
// machine where the swapping thread never runs reaches.
constexpr int kEachKind = 200;
constexpr int kMostOpens = 1000000;
const QByteArray kVictim = "a file of root's own\n";

}  // namespace

class OutputFileTest : public QObject {
  Q_OBJECT

 private slots:
  // Links in every position of a name, nested and relative: each one on the way is judged,
  // whatever brought the walk to it. Rows: links made ("name>target", "!" for one of another
  // user), the name opened from the folder, and what Refusal and Open say.
  void linksOnTheWay_data() {
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refused");  // the link named, empty when not refused
    QTest::addColumn<QString>("opens");    // the file written, empty when the open fails
    QTest::newRow("own links to a file") << QStringList{"a>b", "b>real/x.log"} << "a"
                                         << ""
                                         << "real/x.log";
    QTest::newRow("own link to another user's") << QStringList{"a>b", "!b>real/x.log"} << "a"
                                                << "b"
                                                << "";
    QTest::newRow("another user's folder link, relative name")
        << QStringList{"!dir>real"} << "dir/x.log"
        << "dir"
        << "";
    QTest::newRow("another user's folder link, left by ..")
        << QStringList{"!dir>real/sub"} << "dir/../x.log"
        << "dir"
        << "";
    QTest::newRow("own folder link to another user's")
        << QStringList{"dir>far", "!far>real"} << "dir/x.log"
        << "far"
        << "";
    QTest::newRow("a loop") << QStringList{"a>b", "b>a"} << "a"
                            << ""
                            << "";
  }
  void linksOnTheWay() {
    QFETCH(QStringList, links);
    QFETCH(QString, name);
    QFETCH(QString, refused);
    QFETCH(QString, opens);
    if (::geteuid() != 0) QSKIP("another user's link is made by root");
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkpath("real/sub"));
    for (const QString& made : links) {
      const bool foreign = made.startsWith('!');
      const QStringList parts = made.mid(foreign ? 1 : 0).split('>');
      const QByteArray link = QFile::encodeName(folder.filePath(parts[0]));
      QCOMPARE(::symlink(QFile::encodeName(parts[1]).constData(), link.constData()), 0);
      if (foreign) QCOMPARE(::lchown(link.constData(), 65534, 65534), 0);
    }
    QVERIFY(QDir::setCurrent(folder.path()));
    const QString refusal = OutputFile::Refusal(name);
    if (refused.isEmpty()) {
      QCOMPARE(refusal, QString());
    } else {
      QCOMPARE(refusal, QString("\"%1\" is a symbolic link of user nobody (65534): a link on the "
                                "way to a file that Kestrel writes is followed only when it "
                                "belongs to you or to root")
                            .arg(refused));
    }
    OutputFile out;
    QString reason;
    const bool opened = out.Open(name, OutputFile::Mode::Replace, reason);
    QCOMPARE(opened, !opens.isEmpty());
    if (!refused.isEmpty()) QCOMPARE(reason, refusal);
    if (opened) {
      QVERIFY(out.Write("written\n", reason));
      QFile written(folder.filePath(opens));
      QVERIFY(written.open(QIODevice::ReadOnly));
      QCOMPARE(written.readAll(), QByteArray("written\n"));
    }
    QVERIFY(QDir::setCurrent(QDir::tempPath()));
  }

  // Another user's link to a file of root's, exchanged with the log's name over and over while
  // root opens and writes it: whichever the name is at the open, the victim is never written.
  void linkSwappedInWhileOpening_data() {
    QTest::addColumn<bool>("append");
    QTest::newRow("log (replaced)") << false;
    QTest::newRow("history (appended)") << true;
  }
  void linkSwappedInWhileOpening() {
    QFETCH(bool, append);
    if (::geteuid() != 0) QSKIP("another user's link is made by root");
    QTemporaryDir folder;
    const QString victim = folder.filePath("victim");
    QFile file(victim);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kVictim);
    file.close();
    QVERIFY(QDir(folder.path()).mkdir("shared"));
    const QByteArray shared = QFile::encodeName(folder.filePath("shared"));
    QCOMPARE(::chmod(shared.constData(), 0777), 0);
    const QByteArray log = shared + "/out.log";
    const QByteArray bait = shared + "/bait";
    QVERIFY(QFile(QFile::decodeName(log)).open(QIODevice::WriteOnly));
    QCOMPARE(::symlink(QFile::encodeName(victim).constData(), bait.constData()), 0);
    QCOMPARE(::lchown(bait.constData(), 65534, 65534), 0);

    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
      while (!stop) {
        if (::renameat2(AT_FDCWD, log.constData(), AT_FDCWD, bait.constData(), RENAME_EXCHANGE) ==
            0)
          ++swaps;
      }
    });
    int written = 0;
    int refused = 0;
    for (int i = 0; i < kMostOpens && (written < kEachKind || refused < kEachKind); ++i) {
      OutputFile out;
      QString reason;
      if (!out.Open(QFile::decodeName(log),
                    append ? OutputFile::Mode::Append : OutputFile::Mode::Replace, reason)) {
        ++refused;
        continue;
      }
      const bool wrote = append ? out.AppendLine("line\n", reason) == OutputFile::Appended::Whole
                                : out.Write("text\n", reason);
      written += wrote ? 1 : 0;
    }
    stop = true;
    swapper.join();
    qInfo("%d opens written, %d refused, %d swaps", written, refused, swaps.load());
    QVERIFY(written >= kEachKind && refused >= kEachKind);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), kVictim);
  }
};

QTEST_MAIN(OutputFileTest)
#include "tst_OutputFile.moc"
