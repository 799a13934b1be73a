// A whole programming run of a 4 KB image against the simulated Pod paced at 9600 baud, in
// byte mode and in whole-line mode, against the protocol's floor for the same run: the wire
// time of every character both ways (10 bit times each), the two 200 ms silence checks per
// data record, the 5 ms read completion gap per reply and the dialogue's fixed pauses.
// Each mode also prints where the time above the floor goes, reply by reply, and the CPU the
// whole process used (link, engine and the simulated Pod together). Last, runs in byte mode go
// through the real window with the details shown, both logs echoing, on the offscreen platform
// unless QT_QPA_PLATFORM says otherwise: alternately with the log views' scroll range set at
// every frame and held back to a few times a second, twice each.
// Usage: run_floor [data bytes, default 4096] [details: the run through the window alone]

#include "ActiveWindow.h"
#include "Console.h"
#include "CpuSeconds.h"
#include "FirmwareUploader.h"
#include "Image.h"
#include "LogFrame.h"
#include "MainForm.h"
#include "NullLog.h"
#include "OutcomeMessage.h"
#include "PodSimulator.h"
#include "PseudoTerminal.h"
#include "SerialLink.h"
#include "UploadView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kBaud = 9600;
constexpr int kPort = 5;
constexpr double kCharTime = 10.0 / kBaud;
constexpr double kReadGap = 0.005;

class OutcomeView : public UploadView {
 public:
  QString outcome;
  bool DetailsVisible() const override { return false; }
  void SetUploadBar(int) override {}
  void SetBurnBar(int) override {}
  void ShowOutcomeBox(Outcome, const OutcomeMessage& message) override {
    outcome = message.Caption;
  }
};

PodBehaviour PacedPod(const QByteArray& versionAnswer) {
  PodBehaviour behaviour;
  behaviour.output.baud = kBaud;
  behaviour.version.answer = versionAnswer;
  behaviour.burn.dots = 0;
  behaviour.burn.dotIntervalMs = 0;
  return behaviour;
}

// When the Pod received and sent bytes, and when a reply reached the run, in seconds.
struct Timeline {
  QList<double> received, sent, delivered;
  QList<qsizetype> sentBytes;

  void Watch(PodSimulator& pod, const QElapsedTimer& clock) {
    QObject::connect(&pod, &PodSimulator::BytesReceived,
                     [this, &clock] { received << clock.nsecsElapsed() / 1e9; });
    QObject::connect(&pod, &PodSimulator::BytesSent, [this, &clock](const QByteArray& bytes) {
      sent << clock.nsecsElapsed() / 1e9;
      sentBytes << bytes.size();
    });
  }

  // Each reply in three legs: from the request reaching the Pod to its last byte written
  // (against the reply's wire time), from there to the run (against the read gap), and from
  // the run to the next request reaching the Pod (the engine, the write and the
  // pseudo-terminal; no wire time passes on a pseudo-terminal). Replies followed by a silence
  // check get no third leg.
  void PrintLegs(const char* mode) const {
    double pod = 0, gap = 0, turn = 0;
    int replies = 0, turns = 0;
    for (double at : delivered) {
      const auto lastSent = std::upper_bound(sent.begin(), sent.end(), at) - sent.begin() - 1;
      if (lastSent < 0) continue;
      const double sentAt = sent[lastSent];
      const auto request = std::upper_bound(received.begin(), received.end(), sentAt);
      if (request == received.begin()) continue;
      const double requestAt = *(request - 1);
      qsizetype bytes = 0;
      for (auto i = lastSent; i >= 0 && sent[i] > requestAt; --i) bytes += sentBytes[i];
      pod += sentAt - requestAt - bytes * kCharTime;
      gap += at - sentAt - kReadGap;
      ++replies;
      const auto next = std::upper_bound(received.begin(), received.end(), at);
      if (next != received.end() && *next - at < 0.050) {
        turn += *next - at;
        ++turns;
      }
    }
    if (replies == 0 || turns == 0) return;
    std::printf(
        "run_floor %-10s per reply, above its floor (%d replies): Pod's pacing %+.2f ms, "
        "read end after the gap %+.2f ms, run to the next request %.2f ms (%d turns)\n",
        mode, replies, pod * 1000 / replies, gap * 1000 / replies, turn * 1000 / turns, turns);
  }
};

struct Figures {
  double floor;        // as defined
  double overlapFree;  // without the outgoing wire time
  int replies;
};

Figures Floor(const PodSimulator& pod, bool byteMode, int dataBytes, int records) {
  const double wire = (pod.Received().size() + pod.Sent().size()) * kCharTime;
  const double quiet = records * 2 * 0.200;
  // Replies: the prompt, the version, one echo per data byte in byte mode, the checksum,
  // "PROGRAMMING" and "DONE".
  const int replies = 5 + (byteMode ? dataBytes : 0);
  const double gaps = replies * kReadGap;
  const double pauses = 1.0;  // after the checksum matched
  const double floor = wire + quiet + gaps + pauses;
  // Writes do not wait, so the wire time of what goes out overlaps the silence check that
  // follows it: the sum above overstates what the line itself costs.
  return {floor, floor - pod.Received().size() * kCharTime, replies};
}

void PrintFigures(const char* mode, const QString& outcome, const Figures& figures, double measured,
                  double cpu) {
  std::printf("run_floor %-10s outcome \"%s\": %.2f s measured, floor %.2f s: ratio %.3f\n", mode,
              qPrintable(outcome), measured, figures.floor, measured / figures.floor);
  std::printf(
      "run_floor %-10s without the outgoing wire time (it overlaps the checks): %.2f s, "
      "ratio %.3f; %.2f ms above that per reply\n",
      mode, figures.overlapFree, measured / figures.overlapFree,
      (measured - figures.overlapFree) * 1000 / figures.replies);
  std::printf("run_floor %-10s process CPU %.2f s: %.4f CPU s per wall s\n", mode, cpu,
              cpu / measured);
}

void Measure(const char* mode, const QByteArray& versionAnswer, const QString& file, int dataBytes,
             int records) {
  PseudoTerminal pty(kPort);
  qputenv("KESTREL_COM_DIR", pty.ComDir().toLocal8Bit());
  PodSimulator pod(pty, PacedPod(versionAnswer));
  SerialLink com;
  if (!com.Open(kPort)) {
    std::fprintf(stderr, "cannot open the link: %s\n", qPrintable(com.LastError()));
    return;
  }
  NullLog sent, received;
  Console console(com, sent, received);
  OutcomeView view;
  FirmwareUploader uploader(com, console, view);

  QElapsedTimer clock;
  Timeline timeline;
  timeline.Watch(pod, clock);
  const double cpuBefore = CpuSeconds();
  clock.start();
  uploader.UploadFirmware(file, [&] {
    const qsizetype before = com.RawSink ? com.RawSink->size() : 0;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (com.RawSink && com.RawSink->size() > before)
      timeline.delivered << clock.nsecsElapsed() / 1e9;
  });
  const double measured = clock.nsecsElapsed() / 1e9;
  const double cpu = CpuSeconds() - cpuBefore;

  const bool byteMode = versionAnswer < "30";
  PrintFigures(mode, view.outcome, Floor(pod, byteMode, dataBytes, records), measured, cpu);
  timeline.PrintLegs(mode);
}

// Answers the window's file dialog with the image as it shows, and takes the time and the CPU
// when the outcome box shows, which ends the run; the box is then closed.
class Answerer : public QObject {
 public:
  explicit Answerer(const QString& file) : m_file(file) {}
  void Start() {
    m_cpuBefore = CpuSeconds();
    m_clock.start();
  }
  double measured = 0, cpu = 0;
  QString outcome;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    if (auto* dialog = qobject_cast<QFileDialog*>(watched)) {
      dialog->selectFile(m_file);
      QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
    } else if (auto* box = qobject_cast<QMessageBox*>(watched); box && outcome.isEmpty()) {
      measured = m_clock.nsecsElapsed() / 1e9;
      cpu = CpuSeconds() - m_cpuBefore;
      outcome = box->windowTitle();
      QMetaObject::invokeMethod(
          box, [box] { box->done(QMessageBox::Ok); }, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  QString m_file;
  QElapsedTimer m_clock;
  double m_cpuBefore = 0;
};

struct WindowFigures {
  double measured = 0, cpu = 0, overlapFree = 0;
};

// The same byte-mode run from the PROGRAM button of a real window whose details are shown, its
// log views setting their scroll range at most every rangeMs (0: at every frame).
WindowFigures MeasureWindow(QApplication& app, const QString& file, int dataBytes, int records,
                            const char* mode, int rangeMs) {
  QTemporaryDir comDir;
  PseudoTerminal pty(kPort, comDir.path());
  qputenv("KESTREL_COM_DIR", comDir.path().toLocal8Bit());
  PodSimulator pod(pty, PacedPod("2F"));
  MainForm form;
  form.findChild<LogFrame*>()->SetRangeInterval(rangeMs);
  ShowActiveWithDetails(form);
  form.findChild<QLineEdit*>("PortEdit")->setText(QString::number(kPort));
  form.findChild<QPushButton*>("ConnectButton")->click();
  if (!form.Com().IsOpen()) {
    std::fprintf(stderr, "the window did not connect\n");
    return {};
  }
  Answerer answerer(file);
  app.installEventFilter(&answerer);
  form.findChild<QPushButton*>("FileButton")->click();
  answerer.Start();
  form.findChild<QPushButton*>("DoProgramBtn")->click();
  app.removeEventFilter(&answerer);
  const Figures figures = Floor(pod, true, dataBytes, records);
  PrintFigures(mode, answerer.outcome, figures, answerer.measured, answerer.cpu);
  return {answerer.measured, answerer.cpu, figures.overlapFree};
}

// The window's run with the scroll range set at every frame and held back, in alternate runs
// so that both see the same machine; the goal is the held-back one's.
void CompareWindows(QApplication& app, const QString& file, int dataBytes, int records) {
  constexpr int kRounds = 2;
  WindowFigures everyFrame, heldBack;
  for (int round = 0; round < kRounds; ++round) {
    for (const bool held : {false, true}) {
      const WindowFigures figures = MeasureWindow(app, file, dataBytes, records,
                                                  held ? "details" : "details, range every frame",
                                                  held ? LogFrame::kRangeMs : 0);
      WindowFigures& sum = held ? heldBack : everyFrame;
      sum.measured += figures.measured;
      sum.cpu += figures.cpu;
      sum.overlapFree += figures.overlapFree;
    }
  }
  for (const bool held : {false, true}) {
    const WindowFigures& sum = held ? heldBack : everyFrame;
    std::printf(
        "run_floor details, scroll range %s: %.4f CPU s per wall s, %.3f times the floor "
        "without the outgoing wire time (%d runs)\n",
        held ? "held back" : "every frame", sum.cpu / sum.measured, sum.measured / sum.overlapFree,
        kRounds);
  }
  const bool pass = heldBack.measured > 0 && heldBack.cpu / heldBack.measured <= 0.02 &&
                    heldBack.measured / heldBack.overlapFree <= 1.03;
  std::printf(
      "run_floor details    goal at most 0.02 CPU s per wall s and at most 1.03 times the floor "
      "without the outgoing wire time: %s\n",
      pass ? "PASS" : "FAIL");
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int dataBytes = argc > 1 ? std::atoi(argv[1]) : 4096;
  QTemporaryDir folder;
  const QString file = folder.filePath("image.hex");
  const int records = ImageRecords(dataBytes);
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly) || out.write(Image(dataBytes)) < 0) return 1;
  out.close();
  if (qstrcmp(argc > 2 ? argv[2] : "", "details") != 0) {
    Measure("byte mode", "2F", file, dataBytes, records);
    Measure("whole-line", "31", file, dataBytes, records);
  }
  CompareWindows(app, file, dataBytes, records);
  return 0;
}
