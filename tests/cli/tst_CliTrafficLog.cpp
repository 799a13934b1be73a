// kestrel-cli's --log against a simulated Pod: every byte that went out and every byte that came
// back, in order, each piece with its time, whatever mode the Pod takes the records in.

#include "ByteNames.h"
#include "CliBench.h"

#include <QFile>
#include <QTest>

namespace {

const QByteArray kData = ":0400000001020304F2";
const QByteArray kEnd = ":00000001FF";

struct Row {
  qint64 ms;
  bool sent;
  QByteArray bytes;  // as the log names them
};

// The rows of the log's part in order, between its heading and the side-by-side part.
QList<Row> InOrder(const QByteArray& log) {
  QList<Row> rows;
  const QByteArrayList lines = log.split('\n');
  qsizetype i = lines.indexOf("Every byte in order, milliseconds after the port opened:");
  if (i < 0) return rows;
  for (++i; i < lines.size() && !lines[i].isEmpty(); ++i) {
    const QByteArray line = lines[i];
    const QByteArrayList fields = line.simplified().split(' ');
    bool number = false;
    const qint64 ms = fields.value(0).toLongLong(&number);
    // "     123  received  <bytes>": the bytes start after the direction's column.
    if (!number || line.size() < 20) return {};
    rows.append({ms, fields.value(1) == "sent", line.mid(20)});
  }
  return rows;
}

}  // namespace

class CliTrafficLogTest : public QObject {
  Q_OBJECT

 private slots:
  // The sends and the replies in the log are the Pod's transcript, byte for byte, and the
  // Pod's prompt, version, checksum answer and DONE stand in order with the sends they answer.
  void everyByteInOrder_data() {
    QTest::addColumn<QByteArray>("version");
    QTest::newRow("byte mode") << QByteArray("2F");
    QTest::newRow("whole-line mode") << QByteArray("30");
  }
  void everyByteInOrder() {
    QFETCH(QByteArray, version);
    CliBench bench;
    PodSimulator& pod = bench.AddPod(5, With(DotsEvery(5), [&](PodBehaviour& behaviour) {
                                       behaviour.version.answer = version;
                                       behaviour.burn.dots = 3;
                                     }));
    const QString log = bench.Folder() + "/traffic.log";
    const CliResult result = bench.Run(
        {"program", "--port", "5", "--log", log, bench.WriteFile("a.hex", {kData, kData, kEnd})});
    QCOMPARE(result.status, 0);
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    const QList<Row> rows = InOrder(text);
    QVERIFY2(!rows.isEmpty(), text.constData());

    QByteArray sent, received;
    for (qsizetype i = 0; i < rows.size(); ++i) {
      (rows[i].sent ? sent : received) += rows[i].bytes;
      if (i > 0) QVERIFY2(rows[i].ms >= rows[i - 1].ms, text.constData());
    }
    QCOMPARE(sent, ByteNames(pod.Received()));
    QCOMPARE(received, ByteNames(pod.Sent()));

    // Each step's first piece: what was sent, then what the Pod answered.
    const QList<std::pair<bool, QByteArray>> steps = {
        {true, "|"},      {false, ">"},           {true, "V"},
        {false, version}, {true, kEnd},           {false, "("},
        {true, "/0000"},  {false, "PROGRAMMING"}, {false, "DONE"}};
    qsizetype at = 0;
    for (const auto& [isSent, bytes] : steps) {
      while (at < rows.size() && !(rows[at].sent == isSent && rows[at].bytes.contains(bytes))) ++at;
      QVERIFY2(at < rows.size(), (bytes + " not in order in\n" + text).constData());
    }
    // The side-by-side part follows.
    QVERIFY(text.contains("The Sent and Received logs side by side"));
  }
};

QTEST_GUILESS_MAIN(CliTrafficLogTest)
#include "tst_CliTrafficLog.moc"
