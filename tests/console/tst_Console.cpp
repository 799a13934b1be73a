#include "Console.h"
#include "ListLog.h"
#include "MasterReader.h"
#include "PseudoTerminal.h"
#include "SerialLink.h"

#include <QTest>

#include <unistd.h>

class ConsoleTest : public QObject {
  Q_OBJECT

  std::unique_ptr<PseudoTerminal> pty;
  std::unique_ptr<SerialLink> com;
  ListLog sent, received;
  std::unique_ptr<Console> console;

 private slots:
  void init() {
    pty = std::make_unique<PseudoTerminal>(3);
    QVERIFY(pty->IsValid());
    qputenv("KESTREL_COM_DIR", pty->ComDir().toLocal8Bit());
    com = std::make_unique<SerialLink>();
    sent = {};
    received = {};
    console = std::make_unique<Console>(*com, sent, received);
    com->OnLine = [this](const QByteArray& line) { console->ReceivedLine(line); };
  }
  void cleanup() {
    console.reset();
    com.reset();
    pty.reset();
  }

  // Each step: an action, then both logs and what reached the wire.
  void logsStayAligned_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<QByteArray>>("sentLog");
    QTest::addColumn<QList<QByteArray>>("receivedLog");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("command, then its reply")
        << QStringList{"cmd:H", "line:Hello"} << QList<QByteArray>{"", "H"}
        << QList<QByteArray>{"", "Hello"} << QByteArray("H\r");
    QTest::newRow("two commands before a reply")
        << QStringList{"cmd:H", "cmd:V", "line:2F"} << QList<QByteArray>{"", "H", "V"}
        << QList<QByteArray>{"", "...", "2F"} << QByteArray("H\rV\r");
    QTest::newRow("reply of three lines")
        << QStringList{"cmd:V", "line:a", "line:b", "line:"}
        << QList<QByteArray>{"", "V", "...", "..."} << QList<QByteArray>{"", "a", "b", ""}
        << QByteArray("V\r");
    QTest::newRow("text without CR, empty text")
        << QStringList{"text:AB", "text:"} << QList<QByteArray>{"", "AB", ""}
        << QList<QByteArray>{"", "...", "..."} << QByteArray("AB");
    QTest::newRow("empty command is a lone CR") << QStringList{"cmd:"} << QList<QByteArray>{"", ""}
                                                << QList<QByteArray>{"", "..."} << QByteArray("\r");
    QTest::newRow("unasked line") << QStringList{"line:\nX"} << QList<QByteArray>{"", "..."}
                                  << QList<QByteArray>{"", "\nX"} << QByteArray();
    QTest::newRow("engine echo and CR")
        << QStringList{"echo:|V", "return", "echo:0A"} << QList<QByteArray>{"|V", "0A"}
        << QList<QByteArray>{"", "..."} << QByteArray();
    QTest::newRow("engine CR, then the reply")
        << QStringList{"echo:|V", "return", "echo:0A", "line:ok"} << QList<QByteArray>{"|V", "0A"}
        << QList<QByteArray>{"", "ok"} << QByteArray();
  }
  void logsStayAligned() {
    QFETCH(QStringList, steps);
    QFETCH(QList<QByteArray>, sentLog);
    QFETCH(QList<QByteArray>, receivedLog);
    QFETCH(QByteArray, wire);
    QVERIFY(com->Open(3));
    for (const QString& step : steps) {
      const QByteArray argument = step.section(':', 1).toLatin1();
      if (step.startsWith("cmd:"))
        console->SendCommand(argument);
      else if (step.startsWith("text:"))
        console->SendText(argument);
      else if (step.startsWith("line:"))
        console->ReceivedLine(argument);
      else if (step.startsWith("echo:"))
        console->EchoSent(argument);
      else if (step == "return") {
        console->EchoReturn();
        console->AwaitingReply = true;
      }
      QCOMPARE(sent.LineCount(), received.LineCount());
    }
    QCOMPARE(sent.lines, sentLog);
    QCOMPARE(received.lines, receivedLog);
    QCOMPARE(ReadFromMaster(*pty), wire);
  }

  void commandWhileClosedWaitsForTheNextConnection() {
    console->SendCommand("H");
    QVERIFY(console->AwaitingReply);
    QVERIFY(com->Open(3));
    QCOMPARE(ReadFromMaster(*pty), QByteArray());
    const QByteArray reply = "Pod here\r";
    QCOMPARE(::write(pty->MasterFd(), reply.constData(), reply.size()), reply.size());
    QTRY_COMPARE(received.lines.last(), QByteArray("Pod here"));
    QVERIFY(!console->AwaitingReply);
  }
};

QTEST_GUILESS_MAIN(ConsoleTest)
#include "tst_Console.moc"
