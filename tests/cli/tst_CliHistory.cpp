// kestrel-cli program --history: a JSON line per run, the --json object, appended whole by
// however many runs share the file.

#include "CliBench.h"
#include "JsonSchema.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <map>
#include <memory>
#include <vector>

namespace {

const QByteArray kData = ":0400000001020304F2";
const QByteArray kEnd = ":00000001FF";
const QByteArray kEarlier = "{\"an earlier line\":true}\n";

// Byte mode, and a sum one above the data's in answer to the end record.
PodBehaviour WrongSumInBytes() {
  PodBehaviour pod = QuickPod();
  pod.version.answer = "2F";
  pod.endRecord.answer = ChecksumAnswer::Wrong;
  return pod;
}

// Error 3C reported after the second record.
PodBehaviour ReportAfterSecondRecord() {
  PodBehaviour pod = QuickPod();
  pod.records.faults = {{FaultKind::ReportAfterRecord, 1, 0, 0x3C, {}}};
  return pod;
}

QByteArray Read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString HexWord(int value) {
  return QStringLiteral("%1").arg(value & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper();
}

// The fields that depend on how the run went; a null QJsonValue where one is absent.
QJsonObject Expected(int status, bool burned, const QJsonValue& outcome, const QJsonValue& kind,
                     const QJsonValue& code, const QJsonValue& caption,
                     const QJsonValue& podVersion, int records, int dataBytes) {
  return {{"status", status},
          {"burned", burned},
          {"outcome", outcome},
          {"kind", kind},
          {"code", code},
          {"caption", caption},
          {"pod_version", podVersion},
          {"records", records},
          {"data_bytes", dataBytes}};
}

// The child kestrel-cli of parent that runs port, from /proc; 0 when there is none.
pid_t ChildFor(pid_t parent, const QByteArray& port) {
  for (const QString& name : QDir("/proc").entryList(QDir::Dirs)) {
    bool isPid = false;
    const pid_t pid = name.toInt(&isPid);
    if (!isPid) continue;
    // The parent's pid is the second field after the command name in brackets.
    const QByteArray stat = Read("/proc/" + name + "/stat");
    const QByteArrayList fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 2 || fields[1].toInt() != parent) continue;
    const QByteArrayList arguments = Read("/proc/" + name + "/cmdline").split('\0');
    const qsizetype at = arguments.indexOf("--port");
    if (at >= 0 && arguments.value(at + 1) == port) return pid;
  }
  return 0;
}

}  // namespace

class CliHistoryTest : public QObject {
  Q_OBJECT

 private slots:
  // The history line is the --json object, field by field against the file and the Pod: the
  // SHA-256 taken here, the sums as the simulated Pod added them up and answered.
  void lineAndJsonFieldByField_data() {
    QTest::addColumn<PodBehaviour>("pod");
    QTest::addColumn<int>("port");
    QTest::addColumn<QJsonObject>("expected");  // the fields that depend on the run
    QTest::addColumn<int>("podSumOffset");      // the Pod's answer less the sum; -1: none
    QTest::newRow("burned, whole lines")
        << QuickPod() << 5
        << Expected(0, true, "Burned", "Success", "00", "Burn Successful", "30", 2, 8) << 0;
    QTest::newRow("checksum error, bytes")
        << WrongSumInBytes() << 5
        << Expected(4, false, "BadChecksum", "ProgramFound", "02", "Checksum Error", "2F", 2, 8)
        << 1;
    QTest::newRow("Pod error after the first record")
        << ReportAfterSecondRecord() << 5
        << Expected(5, false, "PodError", "PodReported", "3C", "Pod Reported Error", "30", 1, 4)
        << -1;
    // No outcome, but the caption that the plain output prints above the text.
    QTest::newRow("cannot connect")
        << QuickPod() << 9 << Expected(7, false, {}, {}, {}, "Can't Connect", {}, 0, 0) << -1;
  }
  void lineAndJsonFieldByField() {
    QFETCH(PodBehaviour, pod);
    QFETCH(int, port);
    QFETCH(QJsonObject, expected);
    QFETCH(int, podSumOffset);
    CliBench bench;
    PodSimulator& com5 = bench.AddPod(5, pod);
    const QString file = bench.WriteFile("pod firmware.hex", {kData, kData, kEnd});
    const QString history = bench.Folder() + "/history.jsonl";
    QFile earlier(history);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write(kEarlier);
    earlier.close();

    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    const CliResult result = bench.Run(
        {"program", "--json", "--history", history, "--port", QString::number(port), file});
    const QDateTime after = QDateTime::currentDateTime();
    QCOMPARE(result.status, expected.value("status").toInt());

    const QByteArray kept = Read(history);
    QVERIFY(kept.startsWith(kEarlier));
    QCOMPARE(kept.mid(kEarlier.size()), result.out);
    QCOMPARE(result.out.count('\n'), 1);
    const QJsonObject run = QJsonDocument::fromJson(result.out).object();

    for (auto field = expected.begin(); field != expected.end(); ++field)
      QVERIFY2(run.value(field.key()) == field.value(), qPrintable(field.key()));
    QCOMPARE(run.value("schema").toInt(), kJsonSchema);
    QCOMPARE(run.value("type").toString(), QString("run"));
    const QString started = run.value("started").toString();
    QVERIFY2(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d)$)")
                 .match(started)
                 .hasMatch(),
             qPrintable(started));
    const QDateTime startedAt = QDateTime::fromString(started, Qt::ISODateWithMs);
    QVERIFY(before <= startedAt && startedAt <= after);
    QCOMPARE(run.value("host").toString(), QSysInfo::machineHostName());
    QCOMPARE(run.value("kestrel_version").toString(), QString(KESTREL_VERSION_TEXT));
    QCOMPARE(run.value("file").toString(), file);
    QCOMPARE(run.value("port").toInt(), port);
    QCOMPARE(run.value("port_given").toString(), QString::number(port));
    QVERIFY(!run.value("text").toString().isEmpty());
    QVERIFY(run.value("seconds").toDouble() >= 0);
    if (port != 5) {
      QVERIFY(run.value("file_size").isNull());
      QVERIFY(run.value("file_sha256").isNull());
      QVERIFY(run.value("pod_sum").isNull());
      QCOMPARE(run.value("bytes_sent").toInt(), 0);
      return;
    }
    const QByteArray contents = Read(file);
    QCOMPARE(run.value("file_size").toInteger(), contents.size());
    QCOMPARE(run.value("file_sha256").toString(),
             QString::fromLatin1(
                 QCryptographicHash::hash(contents, QCryptographicHash::Sha256).toHex()));
    QCOMPARE(run.value("device").toString(), bench.Device(5));
    const int podSum = com5.Protocol().DataSum();
    QCOMPARE(run.value("kestrel_sum").toString(), HexWord(podSum));
    if (podSumOffset < 0)
      QVERIFY(run.value("pod_sum").isNull());
    else
      QCOMPARE(run.value("pod_sum").toString(), HexWord(podSum + podSumOffset));
    QCOMPARE(run.value("bytes_sent").toInteger(), com5.Received().size());
  }

  // Several runs at once on one history: a parallel run on three Pods and a dozen runs that
  // cannot connect, with long lines. Every line comes whole and none is lost.
  void concurrentRunsAppendWholeLines() {
    CliBench bench;
    for (const int port : {5, 6, 7}) bench.AddPod(port, QuickPod());
    const QString file = bench.WriteFile("a.hex", {kData, kEnd});
    const QString history = bench.Folder() + "/history.jsonl";
    // Long enough that a line takes several pages of a pipe.
    const QString longName = bench.Folder() + '/' + QString(20000, 'x') + ".hex";
    std::vector<std::unique_ptr<QProcess>> runs;
    runs.push_back(bench.Start({"program", "--history", history, "--port", "5,6,7", file}));
    for (int port = 200; port < 212; ++port)
      runs.push_back(bench.Start(
          {"program", "--history", history, "--port", QString::number(port), longName}));
    for (const auto& run : runs)
      QTRY_VERIFY_WITH_TIMEOUT(run->state() == QProcess::NotRunning, 60000);

    const QByteArray text = Read(history);
    QVERIFY(text.endsWith('\n'));
    QSet<int> ports;
    for (const QByteArray& line : text.chopped(1).split('\n')) {
      QJsonParseError error;
      const QJsonObject run = QJsonDocument::fromJson(line, &error).object();
      QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
      const int port = run.value("port").toInt();
      QVERIFY(!ports.contains(port));
      ports.insert(port);
      QCOMPARE(run.value("status").toInt(), port < 200 ? 0 : 7);
      QCOMPARE(run.value("file").toString(), port < 200 ? file : longName);
    }
    QCOMPARE(ports.size(), 15);
  }

  // A run whose process is killed leaves no line of its own: the parallel parent writes one.
  void killedRunGetsItsLineFromTheParent() {
    CliBench bench;
    bench.AddPod(5, QuickPod());
    PodSimulator& com6 = bench.AddPod(6, QuickPod());
    const QString file = bench.WriteFile("a.hex", {kData, kData, kEnd});
    const QString history = bench.Folder() + "/history.jsonl";
    pid_t killed = 0;
    const CliResult result =
        bench.Run({"program", "--history", history, "--port", "5,6", file}, [&](QProcess& parent) {
          if (killed != 0 || !com6.Received().contains(kData)) return;
          killed = ChildFor(pid_t(parent.processId()), "6");
          if (killed != 0) ::kill(killed, SIGKILL);
        });
    QVERIFY(killed != 0);
    QCOMPARE(result.status, 1);
    std::map<int, QJsonObject> runs;
    for (const QByteArray& line : Read(history).trimmed().split('\n')) {
      const QJsonObject run = QJsonDocument::fromJson(line).object();
      runs[run.value("port").toInt()] = run;
    }
    QCOMPARE(runs.size(), 2u);
    QCOMPARE(runs[5].value("outcome").toString(), QString("Burned"));
    QCOMPARE(runs[6].value("status").toInt(), 6);
    QVERIFY(runs[6].value("outcome").isNull());
    QCOMPARE(runs[6].value("burned"), QJsonValue(false));
    QCOMPARE(runs[6].value("caption").toString(), QString("Kestrel"));
    QCOMPARE(runs[6].value("text").toString(),
             QString("The run on COM6 ended without a report (ended by SIGKILL)."));
    QCOMPARE(runs[6].value("schema").toInt(), kJsonSchema);
    // The Pod had records from it, but the parent cannot tell how many.
    for (const char* unknown : {"records", "data_bytes", "kestrel_sum", "seconds", "bytes_sent"})
      QVERIFY2(runs[6].value(unknown).isNull(), unknown);
  }

  // A history that ends in a fragment (no final newline): the next record starts on a line of
  // its own and the fragment is left as it is.
  void fragmentStartsNoRecord() {
    CliBench bench;
    bench.AddPod(5, QuickPod());
    const QString file = bench.WriteFile("a.hex", {kData, kEnd});
    const QString history = bench.Folder() + "/runs.jsonl";
    const QByteArray fragment = kEarlier + "{\"cut short\":";
    QFile old(history);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(fragment);
    old.close();
    QCOMPARE(bench.Run({"program", "--history", history, "--port", "5", file}).status, 0);
    const QByteArray text = Read(history);
    QVERIFY2(text.startsWith(fragment + '\n'), text.constData());
    const QByteArrayList lines = text.mid(fragment.size() + 1).split('\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[1].isEmpty());
    QCOMPARE(QJsonDocument::fromJson(lines[0]).object().value("outcome").toString(),
             QString("Burned"));
  }

  // The disk fills up in the middle of a run: the part of the line that got in is taken back,
  // the error names the cause, and once there is room again the next run's line is whole.
  void fullDiskLeavesWholeLines() {
    QTemporaryDir mountPoint;
    const QString disk = mountPoint.path();
    QProcess mount;
    mount.start("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", disk});
    if (!mount.waitForFinished(30000) || mount.exitStatus() != QProcess::NormalExit ||
        mount.exitCode() != 0)
      QSKIP(qPrintable("a small tmpfs cannot be mounted here (needs root and mount rights): " +
                       QString::fromLocal8Bit(mount.readAllStandardError()).trimmed()));
    const auto unmount = qScopeGuard([&disk] { QProcess::execute("umount", {"-l", disk}); });
    CliBench bench;
    bench.AddPod(5, QuickPod());
    const QString file = bench.WriteFile("a.hex", {kData, kEnd});
    // The history's last page holds room for part of a line, no more, once the disk is full.
    const QString history = disk + "/runs.jsonl";
    const QByteArray earlier = QByteArray(4096 - 100 - 1, 'x') + '\n';
    QFile old(history);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(earlier);
    old.close();
    const QString filler = disk + "/filler";
    bool filled = false;
    const CliResult full =
        bench.Run({"program", "--history", history, "--port", "5", file}, [&](QProcess&) {
          if (filled) return;
          filled = true;
          QFile fill(filler);
          if (!fill.open(QIODevice::WriteOnly)) return;
          const QByteArray block(4096, 'f');
          while (fill.write(block) == block.size() && fill.flush()) {
          }
        });
    QVERIFY(filled);
    QCOMPARE(full.status, 8);
    QVERIFY2(full.err.contains("was not written whole: No space left on device"),
             full.err.constData());
    QCOMPARE(Read(history), earlier);

    QVERIFY(QFile::remove(filler));
    QCOMPARE(bench.Run({"program", "--history", history, "--port", "5", file}).status, 0);
    const QByteArray text = Read(history);
    QVERIFY(text.startsWith(earlier));
    const QByteArray line = text.mid(earlier.size());
    QCOMPARE(line.count('\n'), 1);
    QVERIFY(line.endsWith('\n'));
    QCOMPARE(QJsonDocument::fromJson(line).object().value("outcome").toString(), QString("Burned"));
  }

  // A history that can never take a line is refused before any port is touched; one that
  // cannot be opened stops the run before anything is sent.
  void unusableHistory_data() {
    QTest::addColumn<QString>("history");  // in the bench's folder
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    QTest::newRow("a folder") << "." << 2 << "kestrel-cli: --history: \"%1\" is not a regular file";
    QTest::newRow("in a missing folder")
        << "missing/history.jsonl" << 8 << "Kestrel\ncannot append to the history \"%1\"";
  }
  void unusableHistory() {
    QFETCH(QString, history);
    QFETCH(int, status);
    QFETCH(QString, error);
    CliBench bench;
    PodSimulator& com5 = bench.AddPod(5, QuickPod());
    const QString file = bench.WriteFile("a.hex", {kData, kEnd});
    const QString path = bench.Folder() + '/' + history;
    const CliResult result = bench.Run({"program", "--history", path, "--port", "5", file});
    QCOMPARE(result.status, status);
    QVERIFY2(QString::fromLocal8Bit(result.err).startsWith(error.arg(path)),
             result.err.constData());
    QVERIFY(com5.Received().isEmpty());
  }
};

QTEST_MAIN(CliHistoryTest)
#include "tst_CliHistory.moc"
