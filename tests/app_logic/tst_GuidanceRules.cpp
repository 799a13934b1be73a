/*
 * Drives GuidanceRules from a table: events_data() supplies the rows, and QTest calls events()
 * once for each. That test parses the row's event text, makes one matching call on a new
 * GuidanceRules placed at the starting step, and checks the result. No state passes between rows,
 * so a move that takes several events is tested as separate rows, each starting where the one
 * before would end.
 */
#include "GuidanceRules.h"

#include <QTest>

using namespace GuidanceStep;

// Lets QTest keep a Step in a data column and fetch it again. The macro has to stand outside any
// namespace, hence the qualified name.
Q_DECLARE_METATYPE(GuidanceStep::Step)

// Every move of the guidance step, without a window: from a step, one event with what the
// window knows at that moment, to the step that follows.
class GuidanceRulesTest : public QObject {
  Q_OBJECT

 private slots:
  void startsAtTheFirstStep() { QCOMPARE(GuidanceRules().Current(), ChooseBaudAndPort); }

  // Digits in the row names stand for steps: 0 ChooseBaudAndPort, 1 ChoosePort, 2 ChooseBaud, 3
  // Connect, 4 and 5 ChooseFile with details hidden and shown, 6 and 7 StartProgramming likewise.
  void events_data() {
    QTest::addColumn<Step>("from");
    // baud, port, port-invalid, opened, connected, disconnected, details, dialog, run; the
    // flags that follow are file (chosen), shown (details visible) and open (link open).
    QTest::addColumn<QString>("event");
    QTest::addColumn<Step>("to");
    // Values must be streamed in the order and with the types of the columns above, or QTest stops
    // with an assertion.
    const auto row = [](const char* name, Step from, const char* event, Step to) {
      QTest::newRow(name) << from << QString::fromLatin1(event) << to;
    };
    row("baud at 0", ChooseBaudAndPort, "baud", ChoosePort);
    row("baud at 1", ChoosePort, "baud", ChoosePort);
    // Here only the rate was missing, so choosing it completes the pair and leads to Connect; at 0
    // the port would still be missing.
    row("baud at 2", ChooseBaud, "baud", Connect);
    row("baud at 3", Connect, "baud", Connect);
    row("baud while connected", StartProgrammingDetailsShown, "baud", StartProgrammingDetailsShown);
    row("port at 0", ChooseBaudAndPort, "port", ChooseBaud);
    row("port at 1", ChoosePort, "port", Connect);
    row("port at 2", ChooseBaud, "port", ChooseBaud);
    row("port at 3", Connect, "port", Connect);
    row("invalid port at 0", ChooseBaudAndPort, "port-invalid", ChooseBaudAndPort);
    row("invalid port at 1", ChoosePort, "port-invalid", ChoosePort);
    row("port after a run", ProgrammingFailed, "port", ProgrammingFailed);
    row("opened from 0", ChooseBaudAndPort, "opened", ChooseFileDetailsHidden);
    row("opened from 3, shown", Connect, "opened shown", ChooseFileDetailsShown);
    // The shown flag picks the variant only on the way into the file step. A port opened when that
    // step is already current leaves it alone, even though the flag disagrees.
    row("opened after a failed rate", ChooseFileDetailsHidden, "opened shown",
        ChooseFileDetailsHidden);
    row("connected", ChooseFileDetailsHidden, "connected", ChooseFileDetailsHidden);
    row("connected, shown", ChooseFileDetailsShown, "connected shown", ChooseFileDetailsShown);
    row("connected with a file", ChooseFileDetailsHidden, "connected file",
        StartProgrammingDetailsHidden);
    row("connected with a file, shown", ChooseFileDetailsShown, "connected file shown",
        StartProgrammingDetailsShown);
    row("disconnected", StartProgrammingDetailsShown, "disconnected", Connect);
    row("disconnected after success", ProgrammingSucceeded, "disconnected", Connect);
    row("disconnected after failure", ProgrammingFailed, "disconnected", Connect);
    row("details shown at 4", ChooseFileDetailsHidden, "details shown", ChooseFileDetailsShown);
    row("details hidden at 5", ChooseFileDetailsShown, "details", ChooseFileDetailsHidden);
    row("details shown at 6", StartProgrammingDetailsHidden, "details shown",
        StartProgrammingDetailsShown);
    row("details hidden at 7", StartProgrammingDetailsShown, "details",
        StartProgrammingDetailsHidden);
    // Toggling the details swaps 4 with 5 and 6 with 7; the remaining steps have no such pair and
    // stay put.
    row("details at 0", ChooseBaudAndPort, "details shown", ChooseBaudAndPort);
    row("details at 3", Connect, "details", Connect);
    row("details during a run", Programming, "details shown", Programming);
    row("details after failure", ProgrammingFailed, "details", ProgrammingFailed);
    row("details after success", ProgrammingSucceeded, "details shown", ProgrammingSucceeded);
    row("dialog, connected, no file", ChooseFileDetailsHidden, "dialog open",
        ChooseFileDetailsHidden);
    row("dialog, connected, no file, shown", ChooseFileDetailsShown, "dialog open shown",
        ChooseFileDetailsShown);
    row("dialog, connected, file", ChooseFileDetailsHidden, "dialog open file",
        StartProgrammingDetailsHidden);
    row("dialog, connected, file, shown", ChooseFileDetailsShown, "dialog open file shown",
        StartProgrammingDetailsShown);
    row("dialog after a run", ProgrammingSucceeded, "dialog open file",
        StartProgrammingDetailsHidden);
    // Without "open", a chosen file does not count: steps before the connection stay, while later
    // ones fall back to Connect.
    row("dialog, disconnected at 0", ChooseBaudAndPort, "dialog file", ChooseBaudAndPort);
    row("dialog, disconnected at 3", Connect, "dialog file", Connect);
    row("dialog, link stopped", StartProgrammingDetailsHidden, "dialog file", Connect);
    row("dialog, link stopped after a run", ProgrammingFailed, "dialog", Connect);
    row("run", StartProgrammingDetailsShown, "run", Programming);
    row("run again", ProgrammingFailed, "run", Programming);
    // The two numbers become the arguments of Outcome, and both must be present because events()
    // indexes them unchecked. Only 0 0 leads to success: 0 1 shares the first number and still
    // ends in ProgrammingFailed.
    row("burned", Programming, "outcome 0 0", ProgrammingSucceeded);
    row("warning", Programming, "outcome 0 1", ProgrammingFailed);
    row("aborted", Programming, "outcome 1 10", ProgrammingFailed);
    row("pod error 0", Programming, "outcome 2 0", ProgrammingFailed);
    row("undefined kind", Programming, "outcome 3 0", ProgrammingFailed);
  }
  void events() {
    QFETCH(Step, from);
    QFETCH(QString, event);
    QFETCH(Step, to);
    GuidanceRules rules(from);
    // The first word selects the call and the rest are flags: "connected file shown" gives
    // Connected(true, true). Whole words are compared, so "opened" does not set open.
    const QStringList words = event.split(' ');
    const bool file = words.contains("file");
    const bool shown = words.contains("shown");
    const bool open = words.contains("open");
    const QString what = words.first();
    // An unknown event cannot pass as a step that stayed the same, because QFAIL leaves the
    // function before the comparisons.
    Step answer = from;
    if (what == "baud")
      answer = rules.BaudChosen();
    else if (what == "port" || what == "port-invalid")
      answer = rules.PortTyped(what == "port");
    else if (what == "opened")
      answer = rules.PortOpened(shown);
    else if (what == "connected")
      answer = rules.Connected(file, shown);
    else if (what == "disconnected")
      answer = rules.Disconnected();
    else if (what == "details")
      answer = rules.DetailsToggled(shown);
    else if (what == "dialog")
      answer = rules.FileDialogClosed(open, file, shown);
    else if (what == "run")
      answer = rules.RunStarted();
    else if (what == "outcome")
      answer = rules.OutcomeShown(Outcome(quint8(words[1].toUInt()), quint8(words[2].toUInt())));
    else
      QFAIL(qPrintable("no such event: " + what));
    // The returned step and the stored one are checked separately, so a method that answers
    // correctly but forgets to store the move still fails.
    QCOMPARE(answer, to);
    QCOMPARE(rules.Current(), to);
  }
};

QTEST_MAIN(GuidanceRulesTest)
#include "tst_GuidanceRules.moc"
