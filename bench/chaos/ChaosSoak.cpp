#include "ChaosSoak.h"

#include "DialogCloser.h"
#include "MainForm.h"
#include "OutcomeMessage.h"
#include "PodInterface.h"
#include "PodSimulator.h"
#include "PseudoTerminal.h"
#include "SerialLink.h"
#include "TickCounter.h"
#include "WindowFixture.h"

#include <QFile>
#include <QPushButton>
#include <QRegularExpression>

namespace {

constexpr int kPort = 5;
constexpr int kClockStepMs = 5;
// 12 A4 at 0100, then FF 00 10 at 0102.
const QByteArray kFirmware = ":0201000012A4A7\r\n:03010200FF0010ED\r\n:00000001FF\r\n";
const int kRecordBytes[] = {2, 3};
constexpr int kDots = 3;

// How a run ended, as one line of the table: the outcome's tag, or the error without the
// values inside quotes.
QString Ending(const UploadResult& run) {
  if (const RunOutcome* finished = run.Finished()) return OutcomeTag(finished->Ending);
  QString text = run.Failed()->Text;
  text.replace(QRegularExpression(QStringLiteral("\"[^\"]*\"")), QStringLiteral("\"...\""));
  return QStringLiteral("error: ") + text;
}

}  // namespace

ChaosSoak::ChaosSoak(int timeScale)
    : m_timeScale(timeScale),
      m_window(std::make_unique<WindowFixture>()),
      m_closer(std::make_unique<DialogCloser>()) {
  qputenv("KESTREL_COM_DIR", m_folder.path().toLocal8Bit());
  const QString file = m_folder.filePath(QStringLiteral("chaos.hex"));
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly) || out.write(kFirmware) != kFirmware.size())
    qFatal("cannot write %s", qPrintable(file));
  out.close();
  m_closer->fileToChoose = file;
  m_window->click("FileButton");
  m_clock.setInterval(kClockStepMs);
  QObject::connect(&m_clock, &QTimer::timeout,
                   [this] { TickCounter::Shift(qint64(kClockStepMs) * (m_timeScale - 1)); });
}

ChaosSoak::~ChaosSoak() = default;

quint32 ChaosSoak::LimitMs() {
  using namespace PodInterface;
  // Every way into program mode, every version attempt; a quiet check with its report's rest
  // after each header and each CR, an echo per byte; the end record's checksum and pause, the
  // burn start, each dot, the wait for the end word and the end word itself.
  quint32 total =
      PromptLimit + EscapePause + PromptLimit + LineLimit + ProgramCommandPause + PromptLimit;
  for (int attempt = 1; attempt <= VersionAttempts; ++attempt)
    total += (attempt + 2) * VersionLimitStep;
  const quint32 quietCheck = SilenceLimit + ErrorReportRest;
  for (const int bytes : kRecordBytes) total += quietCheck + bytes * ByteEchoLimit + quietCheck;
  return total + ChecksumLimit + ChecksumPause + BurnStartLimit + kDots * DotLimit + DotLimit +
         DoneLimit;
}

void ChaosSoak::Reconnect() {
  // Whatever the last run left (a vanished Pod's dead line, or an open one), start afresh.
  if (m_window->get<QPushButton>("ConnectButton")->text() == QLatin1String("Disconnect"))
    m_window->click("ConnectButton");
  m_window->click("ConnectButton");
}

void ChaosSoak::Run(quint32 seed) {
  PseudoTerminal pty(kPort, m_folder.path());
  PodBehaviour behaviour;
  behaviour.burn.dots = kDots;
  behaviour.chaos = {true, seed, m_timeScale};
  PodSimulator pod(pty, behaviour);
  QObject::connect(&pod, &PodSimulator::Vanished, [&pty] { pty.HangUp(); });

  m_closer->boxes.clear();
  Reconnect();
  if (!m_window->form().Com().IsOpen()) {
    m_tally.strays << QStringLiteral("seed %1: cannot connect: %2")
                          .arg(seed)
                          .arg(m_closer->boxes.join(QStringLiteral("; ")));
    return;
  }

  const quint32 start = TickCounter::Now();
  m_clock.start();
  m_window->click("DoProgramBtn");
  m_clock.stop();
  const quint32 took = TickCounter::ElapsedSince(start);
  if (took > m_tally.longestMs) {
    m_tally.longestMs = took;
    m_tally.longestSeed = seed;
  }

  // A Pod that vanished while the run waited for it leaves the window's report of the lost line
  // alone; one that vanished once the run had its ending leaves it after the run's own box.
  // Every other run shows one box: its outcome's, or the error's.
  const UploadResult& run = m_window->form().LastRun();
  QStringList boxes = m_closer->boxes;
  const bool lost = !boxes.isEmpty() && boxes.last().startsWith(QLatin1String("Connection Lost|"));
  if (lost) boxes.removeLast();
  const QString lostMark = lost ? QStringLiteral(" + line lost") : QString();
  const bool lineLost = run.Failed() && run.Failed()->LineLost;
  if (lineLost && lost && boxes.isEmpty())
    ++m_tally.endings[QStringLiteral("line lost")];
  else if (!lineLost && boxes.size() == 1)
    ++m_tally.endings[Ending(run) + lostMark];
  else
    m_tally.strays << QStringLiteral("seed %1: %2 boxes: %3")
                          .arg(seed)
                          .arg(boxes.size())
                          .arg(boxes.join(QStringLiteral("; ")));
  pod.Stop();
}
