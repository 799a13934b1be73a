// The piece rules at their boundaries, through the real link on a pseudo-terminal: what reaches
// the run as one piece, what as several, and that finished reads go on while bytes keep coming.

#include "Console.h"
#include "FirmwareUploader.h"
#include "ListLog.h"
#include "OutcomeMessage.h"
#include "PodSimulator.h"
#include "PseudoTerminal.h"
#include "SerialLink.h"
#include "TemporaryFile.h"
#include "TickCounter.h"
#include "UploadView.h"
#include "WaitUntil.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPort = 5;

void WriteAll(int fd, const QByteArray& bytes) {
  for (qsizetype done = 0; done < bytes.size();) {
    const auto n = ::write(fd, bytes.constData() + done, bytes.size() - done);
    if (n > 0)
      done += n;
    else
      std::this_thread::sleep_for(1ms);
  }
}

// Lets the event loop run for ms.
void Run(int ms) {
  WaitUntil([] { return false; }, ms);
}

// Writes each piece at its own moment from a thread of its own (sleeps only ever overshoot),
// and notes when each write began and returned, so that the gaps the far end really left can
// be told apart from the ones asked for.
class PacedWriter {
 public:
  PacedWriter(int fd, QList<QByteArray> pieces, Clock::duration gap)
      : m_thread([this, fd, pieces, gap] {
          const Clock::time_point start = Clock::now();
          for (qsizetype i = 0; i < pieces.size(); ++i) {
            std::this_thread::sleep_until(start + i * gap);
            m_began << Clock::now();
            WriteAll(fd, pieces[i]);
            m_returned << Clock::now();
          }
        }) {}
  ~PacedWriter() { Wait(); }

  void Wait() {
    if (m_thread.joinable()) m_thread.join();
  }
  // Wait first. The longest a gap between two pieces can have been, and the shortest.
  Clock::duration LongestGap() const {
    Clock::duration longest{};
    for (qsizetype i = 1; i < m_began.size(); ++i)
      longest = std::max(longest, m_returned[i] - m_began[i - 1]);
    return longest;
  }
  Clock::duration ShortestGap() const {
    Clock::duration shortest = Clock::duration::max();
    for (qsizetype i = 1; i < m_began.size(); ++i)
      shortest = std::min(shortest, m_began[i] - m_returned[i - 1]);
    return shortest;
  }

 private:
  QList<Clock::time_point> m_began, m_returned;
  std::thread m_thread;
};

// Looks at the sink every millisecond: the sizes it went through, and the longest the event loop
// went without looking (a loaded machine can stall it past any gap).
class SinkWatch {
 public:
  explicit SinkWatch(const QByteArray& sink) : m_sink(sink) {
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Look(); });
    m_last = Clock::now();
    m_timer.start(1);
  }
  QList<qsizetype> sizes{0};
  Clock::duration longestStall{};

 private:
  void Look() {
    const Clock::time_point now = Clock::now();
    longestStall = std::max(longestStall, now - m_last);
    m_last = now;
    if (m_sink.size() != sizes.last()) sizes << m_sink.size();
  }
  const QByteArray& m_sink;
  QTimer m_timer;
  Clock::time_point m_last;
};

class QuietView : public UploadView {
 public:
  bool DetailsVisible() const override { return false; }
  void SetUploadBar(int) override {}
  void SetBurnBar(int) override {}
  void ShowOutcomeBox(Outcome, const OutcomeMessage& message) override {
    outcome = message.Caption;
  }
  QString outcome;
};

}  // namespace

class ReadPiecesTest : public QObject {
  Q_OBJECT

  std::unique_ptr<PseudoTerminal> pty;
  std::unique_ptr<SerialLink> com;
  QByteArray sink;

 private slots:
  void init() {
    pty = std::make_unique<PseudoTerminal>(kPort);
    QVERIFY2(pty->IsValid(), qPrintable(pty->ErrorText()));
    qputenv("KESTREL_COM_DIR", pty->ComDir().toLocal8Bit());
    com = std::make_unique<SerialLink>();
    sink.clear();
    com->RawSink = &sink;
  }
  void cleanup() {
    com.reset();
    pty.reset();
  }

  // Only an attempt in which the writer really kept its pace (and, for the pieces, the event
  // loop kept looking) can judge the link; a loaded machine gets further attempts.
  void pacedPiecesJoinOrSplitAtTheGap_data() {
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<bool>("onePiece");
    QTest::newRow("4 ms apart: one piece") << 4 << true;
    QTest::newRow("20 ms apart: a piece each") << 20 << false;
  }
  void pacedPiecesJoinOrSplitAtTheGap() {
    QFETCH(int, gapMs);
    QFETCH(bool, onePiece);
    const QList<QByteArray> pieces{"(1", "2", "3"};
    const QList<qsizetype> apart{0, 2, 3, 4};
    QVERIFY(com->Open(kPort));
    for (int attempt = 1; attempt <= 20; ++attempt) {
      sink.clear();
      SinkWatch watch(sink);
      PacedWriter writer(pty->MasterFd(), pieces, std::chrono::milliseconds(gapMs));
      QVERIFY(WaitUntil([&] { return sink == "(123"; }));
      writer.Wait();
      Run(20);  // nothing more may come
      // A piece split off at 4 ms needs a gap that really grew past 5 ms; pieces joined at
      // 20 ms need an event loop that did not look for 15 ms.
      const bool fair = onePiece ? writer.LongestGap() <= 4500us
                                 : writer.ShortestGap() >= 15ms && watch.longestStall <= 5ms;
      if (!fair) continue;
      if (onePiece)
        QCOMPARE(watch.sizes, (QList<qsizetype>{0, 4}));
      else
        QCOMPARE(watch.sizes, apart);
      return;
    }
    QSKIP("the machine was too loaded to keep the pace in 20 attempts");
  }

  void burstEndsItsReadsAt255Bytes_data() {
    QTest::addColumn<int>("burst");
    QTest::addColumn<QList<qsizetype>>("sizes");
    QTest::newRow("255: one read") << 255 << QList<qsizetype>{0, 255};
    QTest::newRow("256: 255 at once, 1 after the gap") << 256 << QList<qsizetype>{0, 255, 256};
    QTest::newRow("600: 510 at once, 90 after the gap") << 600 << QList<qsizetype>{0, 510, 600};
  }
  void burstEndsItsReadsAt255Bytes() {
    QFETCH(int, burst);
    QFETCH(QList<qsizetype>, sizes);
    QVERIFY(com->Open(kPort));
    SinkWatch watch(sink);
    QByteArray bytes(burst, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char('A' + i % 26);
    WriteAll(pty->MasterFd(), bytes);
    QVERIFY(WaitUntil([&] { return sink.size() == burst; }));
    Run(20);
    QCOMPARE(sink, bytes);
    QCOMPARE(watch.sizes, sizes);
  }

  // 115200 baud is 11.5 characters a millisecond: reads end at 255 bytes, never at a gap, and
  // every one of them must bring its lines out at once.
  void continuousStreamReachesTheLinesAsItFlows() {
    constexpr int kCharsPerMs = 115200 / 10 / 1000 + 1;
    constexpr int kLines = 400;
    QByteArray stream;
    for (int i = 0; i < kLines; ++i)
      stream += QByteArray("LINE ") + QByteArray::number(i).rightJustified(4, '0') + " " +
                QByteArray(28, char('a' + i % 26)) + '\r';
    const qsizetype lineLength = stream.indexOf('\r') + 1;
    QList<QByteArray> lines;
    int linesWhileStreaming = 0;
    std::atomic<bool> streaming{true};
    com->OnLine = [&](const QByteArray& line) {
      lines << line;
      if (streaming) ++linesWhileStreaming;
    };
    QVERIFY(com->Open(kPort));
    qsizetype longestBuffer = 0;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout,
                     [&] { longestBuffer = std::max(longestBuffer, com->LineBuffer().size()); });
    look.start(1);
    std::thread writer([&, fd = pty->MasterFd()] {
      const Clock::time_point start = Clock::now();
      for (qsizetype done = 0; done < stream.size(); done += kCharsPerMs) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(done / kCharsPerMs));
        WriteAll(fd, stream.mid(done, kCharsPerMs));
      }
      streaming = false;
    });
    QVERIFY(WaitUntil([&] { return lines.size() == kLines; }, 10000));
    writer.join();
    QCOMPARE(lines.join('\r') + '\r', stream);
    QVERIFY2(longestBuffer < lineLength, qPrintable(QString::number(longestBuffer)));
    QVERIFY2(linesWhileStreaming >= kLines / 2, qPrintable(QString::number(linesWhileStreaming)));
  }

  // A line handler that runs the event loop (as a run's Pump does) is not entered again: reads
  // that finish meanwhile still reach the sink, and their lines follow in order once it returns.
  void lineHandlerThatPumpsIsNotReentered() {
    int depth = 0, deepest = 0;
    QList<QByteArray> lines;
    QByteArray sinkAfterFirstLine;
    com->OnLine = [&](const QByteArray& line) {
      deepest = std::max(deepest, ++depth);
      lines << line;
      if (lines.size() == 1) {
        WriteAll(pty->MasterFd(), "two\rthree\r");
        WaitUntil([&] { return sink.endsWith("three\r"); }, 2000);
        sinkAfterFirstLine = sink;
      }
      --depth;
    };
    QVERIFY(com->Open(kPort));
    WriteAll(pty->MasterFd(), "one\r");
    QVERIFY(WaitUntil([&] { return lines.size() == 3; }));
    QCOMPARE(lines, (QList<QByteArray>{"one", "two", "three"}));
    QCOMPARE(deepest, 1);
    QCOMPARE(sinkAfterFirstLine, QByteArray("one\rtwo\rthree\r"));
  }

  // The handshake judges the first piece of the answer to "|": a ">" that comes in a later
  // piece than CR LF is not the prompt, so the run goes on with ESC instead of "V".
  void promptInALaterPieceIsNotSeen_data() {
    QTest::addColumn<int>("pieceSize");
    QTest::addColumn<QByteArray>("wireStart");
    QTest::newRow("CR LF > in one burst") << 0 << QByteArray("|V");
    QTest::newRow("> in a later piece than CR LF") << 2 << QByteArray("|\x1b|");
  }
  void promptInALaterPieceIsNotSeen() {
    QFETCH(int, pieceSize);
    QFETCH(QByteArray, wireStart);
    QTemporaryDir folder;
    const QString file = WriteFile(folder, "fw.hex", ":020100001234B7\r\n:00000001FF\r\n");
    PodBehaviour behaviour;
    behaviour.handshake.prompt = "\r\n>";
    behaviour.output.pieceSize = pieceSize;
    // Far enough apart that a loaded machine's stall does not join the pieces.
    behaviour.output.pieceGapMs = 150;
    behaviour.burn.dotIntervalMs = 15;
    PodSimulator pod(*pty, behaviour);
    QVERIFY(com->Open(kPort));
    ListLog sent, received;
    Console console(*com, sent, received);
    QuietView view;
    FirmwareUploader uploader(*com, console, view);
    // Once the prompt has been missed, the run's remaining limits pass 40 times faster.
    QTimer fastClock;
    QObject::connect(&fastClock, &QTimer::timeout, [] { TickCounter::Shift(200); });
    QObject::connect(&pod, &PodSimulator::BytesReceived, [&] {
      if (pod.Received().contains('\x1b') && !fastClock.isActive()) fastClock.start(5);
    });
    uploader.UploadFirmware(file, [] {
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    });
    QVERIFY2(pod.Received().startsWith(wireStart), pod.Received().toHex(' ').constData());
    QVERIFY(!view.outcome.isEmpty());
  }
};

QTEST_GUILESS_MAIN(ReadPiecesTest)
#include "tst_ReadPieces.moc"
