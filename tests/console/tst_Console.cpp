/*
 * Checks that a console keeps its sent and received logs level, row for row, whether the rows come
 * from commands, the engine's echo or lines from the port. init builds a fresh chain for each data
 * row: a pseudo terminal standing in for COM3, the link that opens it, two logs and the console
 * that fills them. Run plays a script of steps into a console, after which the tests compare the
 * logs and, in some cases, the bytes that reached the terminal's master end. Tests of the row
 * limit put a second console with a small limit over the same link and logs.
 */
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
  // The consoles write into these two objects, so the tests read results from them directly, and a
  // second console made in a test continues the same logs.
  ListLog sent, received;
  std::unique_ptr<Console> console;

  // Each step: "cmd:", "text:", "line:" or "echo:" with its text, or "return" (the engine's CR,
  // which awaits a reply); the logs stay level after every one.
  void Run(Console& target, const QStringList& steps) {
    for (const QString& step : steps) {
      // Everything after the first colon is the argument, further colons included; "line:" stands
      // for an empty line.
      const QByteArray argument = step.section(':', 1).toLatin1();
      if (step.startsWith("cmd:"))
        target.SendCommand(argument);
      else if (step.startsWith("text:"))
        target.SendText(argument);
      else if (step.startsWith("line:"))
        target.ReceivedLine(argument);
      else if (step.startsWith("echo:"))
        target.EchoSent(argument);
      else if (step == "return") {
        // EchoReturn ends the row, so the next echo starts a new one; ExpectReply makes the next
        // line received count as an answer.
        target.EchoReturn();
        target.ExpectReply();
      }
      QCOMPARE(sent.LineCount(), received.LineCount());
    }
  }

 private slots:
  void init() {
    pty = std::make_unique<PseudoTerminal>(3);
    QVERIFY(pty->IsValid());
    // The link looks for its COM ports in this folder, so Open(3) in the tests reaches the pseudo
    // terminal made above.
    qputenv("KESTREL_COM_DIR", pty->ComDir().toLocal8Bit());
    com = std::make_unique<SerialLink>();
    // The test object outlives each data row, so rows logged by the previous one have to go.
    sent = {};
    received = {};
    console = std::make_unique<Console>(*com, sent, received);
    // Lines from the port go to the member console, not to a limited one that a test makes for
    // itself.
    com->OnLine = [this](const QByteArray& line) { console->ReceivedLine(line); };
  }
  // Taken down in the reverse order of init, so that nothing outlives what it was built on.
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
    // A command starts a new row, which leaves the empty first row in both logs. Its received side
    // holds "..." until the reply takes that place.
    QTest::newRow("command, then its reply")
        << QStringList{"cmd:H", "line:Hello"} << QList<QByteArray>{"", "H"}
        << QList<QByteArray>{"", "Hello"} << QByteArray("H\r");
    QTest::newRow("two commands before a reply")
        << QStringList{"cmd:H", "cmd:V", "line:2F"} << QList<QByteArray>{"", "H", "V"}
        << QList<QByteArray>{"", "...", "2F"} << QByteArray("H\rV\r");
    // Only the first line answers the command; "b" and the empty line each open a row of their
    // own, with "..." on the sent side.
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
    // An echo continues the current row, so no empty row comes first. It is logged only: nothing
    // goes to the wire.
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
    Run(*console, steps);
    // A QCOMPARE that fails inside Run leaves only Run, so the failure has to be asked for here
    // before going on.
    if (QTest::currentTestFailed()) return;
    QCOMPARE(sent.lines, sentLog);
    QCOMPARE(received.lines, receivedLog);
    QCOMPARE(ReadFromMaster(*pty), wire);
  }

  // Past the limit the oldest rows go from both logs together; the newest rows keep their
  // partners, whatever stood at the cut.
  void limitDropsTheOldestRows_data() {
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<QByteArray>>("sentLog");
    QTest::addColumn<QList<QByteArray>>("receivedLog");
    // Without a limit the rows would be empty, V/a, .../b, H/c, X/... and Y/z; the last three
    // stay.
    QTest::newRow("reply of two lines, then an unanswered command, across the cut")
        << 3
        << QStringList{"cmd:V", "line:a", "line:b", "cmd:H", "line:c", "cmd:X", "cmd:Y", "line:z"}
        << QList<QByteArray>{"H", "X", "Y"} << QList<QByteArray>{"c", "...", "z"};
    QTest::newRow("unanswered command at the cut, answered after it")
        << 2 << QStringList{"cmd:V", "line:a", "line:b", "cmd:H", "line:c"}
        << QList<QByteArray>{"...", "H"} << QList<QByteArray>{"b", "c"};
    // The line "ok" comes after a return and opens the fourth row, and the echo 0D then joins it
    // on the sent side. With a limit of 3 the row |V goes.
    QTest::newRow("a run's echo over the cut")
        << 3 << QStringList{"echo:|V", "return", "echo:0A", "echo:0B", "return",
                            "echo:0C", "return", "line:ok", "echo:0D"}
        << QList<QByteArray>{"0A0B", "0C", "0D"} << QList<QByteArray>{"...", "...", "ok"};
    QTest::newRow("one line each: the newest row stays")
        << 1 << QStringList{"cmd:H", "line:x", "line:y"} << QList<QByteArray>{"..."}
        << QList<QByteArray>{"y"};
    QTest::newRow("below the limit nothing goes")
        << 4 << QStringList{"cmd:V", "line:a", "line:b"} << QList<QByteArray>{"", "V", "..."}
        << QList<QByteArray>{"", "a", "b"};
  }
  void limitDropsTheOldestRows() {
    QFETCH(int, limit);
    QFETCH(QStringList, steps);
    QFETCH(QList<QByteArray>, sentLog);
    QFETCH(QList<QByteArray>, receivedLog);
    // The port stays closed in this test; the rows are logged all the same.
    Console limited(*com, sent, received, limit);
    Run(limited, steps);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(sent.lines, sentLog);
    QCOMPARE(received.lines, receivedLog);
  }

  // Rows that a user's edit left uneven lose the same count from both logs.
  void unevenLogsLoseTheSameCount() {
    Console limited(*com, sent, received, 3);
    received.lines = {"r1", "r2", "r3"};
    sent.lines = {"s1", "s2"};
    // The command makes three rows in sent and four in received. The longer log is one over the
    // limit of 3, so each loses one: s1 and r1.
    limited.SendCommand("H");
    QCOMPARE(sent.lines, (QList<QByteArray>{"s2", "H"}));
    QCOMPARE(received.lines, (QList<QByteArray>{"r2", "r3", "..."}));
  }

  // What waits is the expectation of a reply, not the command: opening the port later sends
  // nothing, yet the next line received still answers "H".
  void commandWhileClosedWaitsForTheNextConnection() {
    console->SendCommand("H");
    QVERIFY(console->AwaitingReply());
    QVERIFY(com->Open(3));
    QCOMPARE(ReadFromMaster(*pty), QByteArray());
    const QByteArray reply = "Pod here\r";
    QCOMPARE(::write(pty->MasterFd(), reply.constData(), reply.size()), reply.size());
    // The link delivers the line through the event loop, hence the retry. The CR ends the line and
    // is not part of it.
    QTRY_COMPARE(received.lines.last(), QByteArray("Pod here"));
    QVERIFY(!console->AwaitingReply());
  }
};

QTEST_GUILESS_MAIN(ConsoleTest)
#include "tst_Console.moc"
