// kestrel-cli --json: one JSON object for every output, whatever went wrong; kinds named as
// they are; the summary's count named as one; a failed Connect naming its device and the ports
// that are there; schema 1 history lines still read.

#include "CliBench.h"
#include "JsonSchema.h"
#include "RunReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

const QByteArray kData = ":0400000001020304F2";
const QByteArray kEnd = ":00000001FF";

// The one JSON object out holds, or an empty one when it holds anything else.
QJsonObject OneObject(const QByteArray& out) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(out, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject() || out.count('\n') != 1)
    return {};
  return document.object();
}

}  // namespace

class CliJsonTest : public QObject {
  Q_OBJECT

 private slots:
  // Whatever ends a command, --json prints one object on standard output, with the status the
  // command ends with.
  void oneObjectWhateverWentWrong_data() {
    QTest::addColumn<QStringList>("arguments");  // {folder}: the bench's folder
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("type");
    QTest::newRow("check of a missing file")
        << QStringList{"check", "--json", "{folder}/nosuch.hex"} << 6 << "error";
    QTest::newRow("unknown option")
        << QStringList{"program", "--json", "--prot", "5", "a.hex"} << 2 << "error";
    QTest::newRow("no port") << QStringList{"program", "--json", "a.hex"} << 2 << "error";
    QTest::newRow("ports with a file") << QStringList{"ports", "--json", "a.hex"} << 2 << "error";
    QTest::newRow("log names the firmware")
        << QStringList{"program", "--json", "-p", "5", "--log", "{folder}/a.hex", "{folder}/a.hex"}
        << 2 << "error";
    QTest::newRow("port that names no device")
        << QStringList{"program", "--json", "-p", "200", "{folder}/a.hex"} << 7 << "run";
    QTest::newRow("clean check") << QStringList{"check", "--json", "{folder}/a.hex"} << 0
                                 << "check";
  }
  void oneObjectWhateverWentWrong() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, type);
    CliBench bench;
    bench.WriteFile("a.hex", {kData, kEnd});
    arguments.replaceInStrings("{folder}", bench.Folder());
    const CliResult result = bench.Run(arguments);
    QCOMPARE(result.status, status);
    const QJsonObject object = OneObject(result.out);
    QVERIFY2(!object.isEmpty(), result.out.constData());
    QCOMPARE(object.value("type").toString(), type);
    QCOMPARE(object.value("schema").toInt(), kJsonSchema);
    if (type == "error") {
      QCOMPARE(object.value("status").toInt(), status);
      // The text is what standard error says.
      QVERIFY2(result.err.contains(object.value("text").toString().toLocal8Bit()),
               result.err.constData());
    }
  }

  // A burn names its kind as it is: Success for Burned, Warning for a burn with a warning; the
  // run's "burned" is a yes or no, the summary's "runs_burned" a count.
  void kindsAndCounts() {
    CliBench bench;
    for (const int port : {5, 6}) bench.AddPod(port, QuickPod());
    const QString clean = bench.WriteFile("clean.hex", {kData, kEnd});
    const QString extra = bench.WriteFile("extra.hex", {kData, kEnd, kData});

    const QJsonObject burned = OneObject(bench.Run({"program", "--json", "-p", "5", clean}).out);
    QCOMPARE(burned.value("outcome").toString(), QString("Burned"));
    QCOMPARE(burned.value("kind").toString(), QString("Success"));
    QCOMPARE(burned.value("burned"), QJsonValue(true));

    const QJsonObject warned = OneObject(bench.Run({"program", "--json", "-p", "5", extra}).out);
    QCOMPARE(warned.value("status").toInt(), 3);
    QCOMPARE(warned.value("kind").toString(), QString("Warning"));
    QCOMPARE(warned.value("burned"), QJsonValue(true));

    const CliResult both = bench.Run({"program", "--json", "-p", "5,6", clean});
    QCOMPARE(both.status, 0);
    const QByteArrayList lines = both.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 3);
    const QJsonObject summary = QJsonDocument::fromJson(lines.last()).object();
    QCOMPARE(summary.value("type").toString(), QString("summary"));
    QCOMPARE(summary.value("runs").toInt(), 2);
    QCOMPARE(summary.value("runs_burned").toInt(), 2);
    QVERIFY(!summary.contains("burned"));
  }

  // The port given names no device while COM5 to COM8 are there: the text lists them and
  // points to ports; the JSON names the device the text names.
  void wrongPortListsThePortsThere() {
    CliBench bench;
    for (const int port : {5, 6, 7, 8}) bench.AddPod(port, QuickPod());
    const QString file = bench.WriteFile("a.hex", {kData, kEnd});
    const CliResult text = bench.Run({"program", "-p", "9", file});
    QCOMPARE(text.status, 7);
    QVERIFY2(text.err.contains("Failed to connect: COM9 names /dev/ttyS8, which "),
             text.err.constData());
    QVERIFY2(text.err.endsWith(" Ports in the COM folder: COM5 to COM8. kestrel-cli ports lists "
                               "every port with its device.\n"),
             text.err.constData());
    const QJsonObject run = OneObject(bench.Run({"program", "--json", "-p", "9", file}).out);
    QCOMPARE(run.value("device").toString(), QString("/dev/ttyS8"));
    QVERIFY(run.value("text").toString().contains("COM5 to COM8"));
    for (const int port : {5, 6, 7, 8}) QVERIFY(bench.Pod(port).Received().isEmpty());
  }

  // A history line of schema 1, where a clean burn's kind was "Warning", reads as the burn it
  // was; one of today's reads back as written.
  void historyOfEitherSchemaIsRead_data() {
    QTest::addColumn<int>("schema");
    QTest::addColumn<QString>("kind");
    QTest::newRow("schema 1") << 1 << "Warning";
    QTest::newRow("today's") << kJsonSchema << "Success";
  }
  void historyOfEitherSchemaIsRead() {
    QFETCH(int, schema);
    QFETCH(QString, kind);
    RunResult burn;
    burn.Started = LocalNow();
    burn.File = "a.hex";
    burn.Port = 5;
    burn.PortGiven = "5";
    burn.Device = "/dev/ttyUSB0";
    burn.Status = ExitStatus::Burned;
    burn.Ending = Outcome(Outcome::Warning, Outcome::Burned);
    QJsonObject line = burn.ToJson();
    line.insert("schema", schema);
    line.insert("kind", kind);
    const std::optional<RunResult> read = RunResult::FromJson(line);
    QVERIFY(read);
    QVERIFY(read->Ending && read->Ending->Succeeded());
    QVERIFY(read->Burned());
    line.insert("schema", kJsonSchema + 1);
    QVERIFY(!RunResult::FromJson(line));
  }
};

QTEST_GUILESS_MAIN(CliJsonTest)
#include "tst_CliJson.moc"
