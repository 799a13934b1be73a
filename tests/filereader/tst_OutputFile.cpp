// What a log or a history is written to when the names around it change hands: links swapped in
// while the file is opened, in a shared folder that is not sticky.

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
