#include "Console.h"
#include "DetailsLogs.h"
#include "LogFrame.h"
#include "MemoLog.h"
#include "SerialLink.h"
#include "WindowFixture.h"

#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

namespace {
// Counts the paint events of a widget and what they covered.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;
  QRegion painted;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
      painted += static_cast<QPaintEvent*>(event)->region();
    }
    return false;
  }
};

bool AtEnd(const QPlainTextEdit* memo) {
  return memo->verticalScrollBar()->value() == memo->verticalScrollBar()->maximum();
}

// The band of the text area that the last line of memo takes.
QRect LastLine(const QPlainTextEdit* memo) {
  QTextCursor end(memo->document());
  end.movePosition(QTextCursor::End);
  const QRect cursor = memo->cursorRect(end);
  return {0, cursor.top(), memo->viewport()->width(), cursor.height()};
}

bool LastLineShown(const QPlainTextEdit* memo) {
  return AtEnd(memo) && memo->viewport()->rect().contains(LastLine(memo));
}

bool Covers(const QRegion& painted, const QRect& rect) {
  return (QRegion(rect) - painted).isEmpty();
}
// The window's two text boxes as the logs of a console of their own, on a frame whose clock
// moves only with the test's steps.
struct SteppedLogs {
  SteppedLogs() { window.click("BtnDetails"); }

  // Lines numbered from..from + count - 1 received, one after the other.
  void Lines(int from, int count) {
    for (int line = from; line < from + count; ++line)
      console.ReceivedLine(QByteArray::number(line));
  }

  WindowFixture window;
  QPlainTextEdit* const sentMemo = window.get<QPlainTextEdit>("SentMemo");
  QPlainTextEdit* const receivedMemo = window.get<QPlainTextEdit>("ReceivedMemo");
  quint32 now = 0;
  LogFrame frame{nullptr, [this] { return now; }};
  QTimer* const frameTimer = frame.findChild<QTimer*>("LogFrameTimer");
  MemoLog sent{*sentMemo, frame};
  MemoLog received{*receivedMemo, frame};
  SerialLink com;
  Console console{com, sent, received};
};
}  // namespace

// The logs of the window: every line is in their documents at once, the views follow at most
// once a frame, and past the limit the oldest rows leave both logs together.
class LogFrameTest : public QObject {
  Q_OBJECT

 private slots:
  // Each line comes in a read of its own, with the event loop run between them, as under a
  // far end that keeps talking: the views paint only at the frames.
  void framesCoalesceLines() {
    WindowFixture window;
    window.click("BtnDetails");
    auto* sentMemo = window.get<QPlainTextEdit>("SentMemo");
    auto* receivedMemo = window.get<QPlainTextEdit>("ReceivedMemo");
    auto* frameTimer = window.form().findChild<QTimer*>("LogFrameTimer");
    QVERIFY(frameTimer);
    QTest::qWait(3 * LogFrame::kFrameMs);
    PaintCounter sentPaints(sentMemo->viewport());
    PaintCounter receivedPaints(receivedMemo->viewport());
    int frames = 0;
    connect(frameTimer, &QTimer::timeout, [&frames] { ++frames; });

    constexpr int kLines = 400;
    for (int line = 0; line < kLines; ++line) {
      window.form().Com().OnLine(QByteArray::number(line));
      QCoreApplication::processEvents();
    }
    QCOMPARE(window.receivedLog().size(), kLines + 1);
    QCOMPARE(window.receivedLog().last(), QByteArray::number(kLines - 1));
    QCOMPARE(window.sentLog().size(), kLines + 1);
    const int framesDuringLines = frames;
    QVERIFY2(sentPaints.paints <= framesDuringLines && receivedPaints.paints <= framesDuringLines,
             qPrintable(QStringLiteral("%1 and %2 paints in %3 frames")
                            .arg(sentPaints.paints)
                            .arg(receivedPaints.paints)
                            .arg(framesDuringLines)));

    // The last frame shows the end of both logs.
    QTRY_VERIFY(!frameTimer->isActive() && frames > framesDuringLines);
    QTRY_VERIFY(sentPaints.paints >= 1 && receivedPaints.paints >= 1);
    QVERIFY(AtEnd(sentMemo));
    QVERIFY(AtEnd(receivedMemo));
    QVERIFY(sentPaints.paints <= frames && receivedPaints.paints <= frames);

    // A quiet console runs no frames.
    const int framesWhenQuiet = frames;
    QTest::qWait(3 * LogFrame::kFrameMs);
    QCOMPARE(frames, framesWhenQuiet);
    QVERIFY(!frameTimer->isActive());
  }

  // A far end that keeps talking for longer than the scroll range is held back, one line a read
  // with the event loop run between them: the view scrolls along while the lines come, its
  // scroll range is set a few times a second, not at every frame, every line is kept in order,
  // and once the lines stop the last one shows.
  void viewFollowsTheLastLine() {
    WindowFixture window;
    window.click("BtnDetails");
    auto* memo = window.get<QPlainTextEdit>("ReceivedMemo");
    QScrollBar* bar = memo->verticalScrollBar();
    int rangeChanges = 0;
    connect(bar, &QScrollBar::rangeChanged, [&rangeChanges] { ++rangeChanges; });
    QElapsedTimer clock;
    clock.start();
    int lines = 0;
    int scrolls = 0;
    for (int value = bar->value(); scrolls < 3 && clock.elapsed() < 30000; ++lines) {
      window.form().Com().OnLine(QByteArray::number(lines));
      QTest::qWait(1);
      if (bar->value() > value) {
        value = bar->value();
        ++scrolls;
      }
    }
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(scrolls, 3);
    QVERIFY2(rangeChanges <= 2 + elapsed / LogFrame::kRangeMs,
             qPrintable(QStringLiteral("%1 range changes for %2 lines in %3 ms")
                            .arg(rangeChanges)
                            .arg(lines)
                            .arg(elapsed)));
    QList<QByteArray> expected{""};
    for (int line = 0; line < lines; ++line) expected << QByteArray::number(line);
    QCOMPARE(window.receivedLog(), expected);
    QCOMPARE(window.sentLog().size(), lines + 1);
    QTRY_VERIFY(memo->viewport()->rect().contains(LastLine(memo)));
    QVERIFY(AtEnd(memo));
  }

  // Lines that come while the scroll range is held back show once it is due, with no later line
  // to wake the frame: the frame that held them comes again by itself.
  void lateLinesShowOnceTheRangeIsDue() {
    SteppedLogs logs;
    logs.Lines(0, 300);
    QTRY_VERIFY(!logs.frameTimer->isActive());
    QVERIFY(LastLineShown(logs.sentMemo) && LastLineShown(logs.receivedMemo));

    logs.Lines(300, 40);
    QSignalSpy frames(logs.frameTimer, &QTimer::timeout);
    QVERIFY(frames.wait());
    QVERIFY(!LastLineShown(logs.receivedMemo));

    logs.now += LogFrame::kRangeMs;
    QTRY_VERIFY(LastLineShown(logs.sentMemo) && LastLineShown(logs.receivedMemo));
    QCOMPARE(MemoLog::Bytes(logs.receivedMemo->document()->lastBlock().text()), "339");
    QVERIFY(!logs.frameTimer->isActive());
  }

  // A view that the user scrolled up stays where it is while lines come in below.
  void scrolledUpViewStays() {
    SteppedLogs logs;
    logs.Lines(0, 300);
    QTRY_VERIFY(!logs.frameTimer->isActive());
    QScrollBar* bar = logs.receivedMemo->verticalScrollBar();
    const int maximum = bar->maximum();
    bar->setValue(maximum / 2);

    logs.now += LogFrame::kRangeMs;
    logs.Lines(300, 40);
    QTRY_VERIFY(!logs.frameTimer->isActive());
    QCOMPARE(bar->maximum(), maximum + 40);
    QCOMPARE(bar->value(), maximum / 2);
    QVERIFY(LastLineShown(logs.sentMemo));
  }

  // A frame repaints the lines that changed and those below them; past the limit every row
  // moves up with the cut and the whole text area repaints.
  void framesRepaintChangedLines() {
    DetailsLogs logs;
    SerialLink com;
    constexpr int kLimit = 100;
    Console console(com, logs.sent, logs.received, kLimit);
    for (int line = 0; line < kLimit / 2; ++line) {
      console.EchoSent(":10000000");
      console.EchoReturn();
    }
    QTest::qWait(3 * LogFrame::kFrameMs);
    const QRect area = logs.sentMemo->viewport()->rect();
    const QRect topRow(0, 0, area.width(), 1);

    {
      PaintCounter sentPaints(logs.sentMemo->viewport());
      PaintCounter receivedPaints(logs.receivedMemo->viewport());
      console.EchoSent("3C");
      QTRY_VERIFY(sentPaints.paints > 0);
      QTest::qWait(2 * LogFrame::kFrameMs);
      QVERIFY(Covers(sentPaints.painted, LastLine(logs.sentMemo)));
      QVERIFY(!sentPaints.painted.intersects(topRow));
      QCOMPARE(receivedPaints.paints, 0);
    }
    {
      PaintCounter sentPaints(logs.sentMemo->viewport());
      PaintCounter receivedPaints(logs.receivedMemo->viewport());
      console.EchoReturn();
      console.EchoSent("3C");
      QTRY_VERIFY(sentPaints.paints > 0 && receivedPaints.paints > 0);
      QTest::qWait(2 * LogFrame::kFrameMs);
      QVERIFY(AtEnd(logs.sentMemo) && AtEnd(logs.receivedMemo));
      QVERIFY(Covers(sentPaints.painted, LastLine(logs.sentMemo)));
      QVERIFY(Covers(receivedPaints.painted, LastLine(logs.receivedMemo)));
    }
    while (logs.sent.LineCount() < kLimit) console.EchoReturn();
    QTest::qWait(3 * LogFrame::kFrameMs);
    {
      PaintCounter sentPaints(logs.sentMemo->viewport());
      PaintCounter receivedPaints(logs.receivedMemo->viewport());
      console.EchoReturn();
      QCOMPARE(logs.sent.LineCount(), kLimit);
      QTRY_VERIFY(Covers(sentPaints.painted, area) && Covers(receivedPaints.painted, area));
    }
  }

  // The text boxes themselves lose the oldest rows together, control pictures and all, through
  // a run's echo and a reply over the cut.
  void limitTrimsBothTextBoxes() {
    DetailsLogs logs;
    SerialLink com;
    Console console(com, logs.sent, logs.received, 3);
    // The engine's CR awaits a reply, as in a run.
    const auto echoReturn = [&console] {
      console.EchoReturn();
      console.ExpectReply();
    };
    console.EchoSent("|V");
    echoReturn();
    console.ReceivedLine("\n2F");
    console.EchoSent("0A");
    echoReturn();
    console.ReceivedLine("\x01\x7f");
    console.ReceivedLine("X");
    QCOMPARE(logs.window.sentLog(), (QList<QByteArray>{"0A", "", "..."}));
    QCOMPARE(logs.window.receivedLog(), (QList<QByteArray>{"\n2F", "\x01\x7f", "X"}));
    console.SendCommand("H");
    QCOMPARE(logs.window.sentLog(), (QList<QByteArray>{"", "...", "H"}));
    QCOMPARE(logs.window.receivedLog(), (QList<QByteArray>{"\x01\x7f", "X", "..."}));
    console.ReceivedLine("Hello");
    QCOMPARE(logs.window.receivedLog(), (QList<QByteArray>{"\x01\x7f", "X", "Hello"}));
    QTRY_VERIFY(AtEnd(logs.sentMemo) && AtEnd(logs.receivedMemo));
  }
};

QTEST_MAIN(LogFrameTest)
#include "tst_LogFrame.moc"
