/*
 * Shows a run's upload and burn percentages, redrawn in place on a terminal or as a line for every
 * ten percent elsewhere. Both displays pass a new position to BarTimes before asking it for the
 * time left, because the estimate is made from those moves. Finish closes the output with the
 * upload's rate.
 */
#include "Progress.h"

#include "Terminal.h"
#include "TickCounter.h"

#include <QByteArray>
#include <algorithm>

namespace {

constexpr int kFull = 100;

QString Duration(qint64 seconds) {
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

// The first position only sets the start, and the first change after it begins the timing: with 0
// and then 5, firstPercent is 5. A repeated percentage returns early, so lastMove stays the time
// of a real change.
void BarTimes::Move(Bar& bar, int percent) {
  if (percent == bar.percent) return;
  const quint32 now = TickCounter::Now();
  if (bar.percent >= 0 && !bar.firstMove) {
    bar.firstMove = now;
    bar.firstPercent = percent;
  }
  bar.percent = percent;
  bar.lastMove = now;
}

QString BarTimes::Left(const Bar& bar) {
  if (!bar.firstMove || bar.percent <= bar.firstPercent || bar.percent >= kFull) return {};
  const double elapsed = TickCounter::ElapsedSince(*bar.firstMove) / 1000.0;
  // From 1% to 41% in 20 s is 2% a second, so the remaining 59% gives 29.5 s, rounded to "0:30
  // left". The lower bound avoids dividing by zero when two moves share a tick.
  const double perSecond = (bar.percent - bar.firstPercent) / std::max(elapsed, 0.001);
  return Duration(qint64((kFull - bar.percent) / perSecond + 0.5)) + QStringLiteral(" left");
}

void BarTimes::Upload(int percent) {
  if (!m_uploadStart) m_uploadStart = TickCounter::Now();
  Move(m_upload, percent);
}

void BarTimes::Burn(int percent) { Move(m_burn, percent); }

QString BarTimes::UploadLeft() const { return Left(m_upload); }

QString BarTimes::BurnLeft() const { return Left(m_burn); }

QString BarTimes::Rate(qint64 bytesSent) const {
  if (!m_uploadStart || !m_upload.firstMove) return {};
  // Unsigned subtraction stays right when the counter wraps between the two times; the minimum of
  // 1 keeps the division below valid.
  const quint32 ms = std::max<quint32>(m_upload.lastMove - *m_uploadStart, 1);
  return QStringLiteral("Sent %1 bytes in %2 s (%3 bytes/s)")
      .arg(bytesSent)
      .arg(ms / 1000.0, 0, 'f', 2)
      .arg(qint64(bytesSent * 1000.0 / ms + 0.5));
}

void StepProgress::Upload(int percent) {
  m_times.Upload(percent);
  Step("Upload", percent, m_upload, m_times.UploadLeft());
}

void StepProgress::Burn(int percent) {
  m_times.Burn(percent);
  Step("Burn", percent, m_burn, m_times.BurnLeft());
}

void StepProgress::Step(const char* name, int percent, int& printed, const QString& left) {
  // Catches up over a jump: with 10 printed and 35 reached, it prints 20 and then 30, and 40 waits
  // for a later call.
  while (printed + 10 <= percent) {
    printed += 10;
    // The time left is the bar's now: it goes with the last line of a jump.
    if (printed + 10 > percent && !left.isEmpty())
      std::fprintf(m_out, "%s %d%% (%s)\n", name, printed, qPrintable(left));
    else
      std::fprintf(m_out, "%s %d%%\n", name, printed);
  }
  std::fflush(m_out);
}

void StepProgress::Finish(qint64 bytesSent) {
  const QString rate = m_times.Rate(bytesSent);
  if (!rate.isEmpty()) Note(rate);
}

void StepProgress::Note(const QString& line) {
  std::fprintf(m_out, "%s\n", qPrintable(line));
  std::fflush(m_out);
}

namespace {

constexpr int kWidth = 24;
constexpr int kLeftWidth = 11;  // " 12:34 left", padded so that a redraw covers the last one

QByteArray Bar(const char* name, int percent, const QString& left) {
  // A bar that has not moved is at -1 and is drawn as 0. At 50%, 12 of the 24 places are filled.
  const int shown = std::max(percent, 0);
  const int filled = shown * kWidth / 100;
  return QByteArray(name) + " [" + QByteArray(filled, '#') + QByteArray(kWidth - filled, ' ') +
         "] " + QByteArray::number(shown).rightJustified(3) + '%' +
         left.toLatin1().rightJustified(kLeftWidth);
}

}  // namespace

void TerminalProgress::Upload(int percent) {
  if (percent == m_upload) return;
  m_times.Upload(percent);
  m_upload = percent;
  Draw();
}

void TerminalProgress::Burn(int percent) {
  if (percent == m_burn) return;
  m_times.Burn(percent);
  m_burn = percent;
  Draw();
}

void TerminalProgress::Draw() {
  // No line end is written, so the next "\r" returns to the start of this line and draws over it;
  // m_drawn remembers that the line is still open.
  const QByteArray line = '\r' + Bar("Upload", m_upload, m_times.UploadLeft()) + "  " +
                          Bar("Burn", m_burn, m_times.BurnLeft());
  std::fputs(line.constData(), m_out);
  std::fflush(m_out);
  m_drawn = true;
}

void TerminalProgress::EndLine() {
  if (m_drawn) std::fputc('\n', m_out);
  m_drawn = false;
}

void TerminalProgress::Finish(qint64 bytesSent) {
  EndLine();
  const QString rate = m_times.Rate(bytesSent);
  if (!rate.isEmpty()) std::fprintf(m_out, "%s\n", qPrintable(rate));
  std::fflush(m_out);
}

void TerminalProgress::Note(const QString& line) {
  // On a line of its own above the bars, which are drawn again below it.
  const bool drawn = m_drawn;
  // Clears m_drawn, which is why its value was kept first.
  EndLine();
  std::fprintf(m_out, "%s\n", qPrintable(line));
  if (drawn) Draw();
  std::fflush(m_out);
}

const char* LineStart(std::FILE* out) { return IsTerminal(out) ? "\r" : ""; }

std::unique_ptr<Progress> ProgressFor(std::FILE* out) {
  if (IsTerminal(out)) return std::make_unique<TerminalProgress>(out);
  return std::make_unique<StepProgress>(out);
}
