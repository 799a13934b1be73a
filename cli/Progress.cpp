/*
 * Shows the progress of an upload and a burn on a stream, either as one terminal line redrawn in
 * place or as a printed line for every tenth. Both forms first pass each percentage to BarTimes,
 * which notes when the bar moved, and then ask it for the time left, so that order must be kept.
 * The terminal form picks the fullest layout that fits the width, and remembers how long its last
 * line was so that the next one covers it. Finish closes the open line and adds the upload's rate.
 */
#include "Progress.h"

#include "Terminal.h"
#include "TickCounter.h"

#include <QByteArray>
#include <algorithm>

namespace {

constexpr int kFull = 100;

// Minutes are not carried into hours: 75 gives "1:15" and 3600 gives "60:00".
QString Duration(qint64 seconds) {
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

void BarTimes::Move(Bar& bar, int percent) {
  if (percent == bar.percent) return;
  const quint32 now = TickCounter::Now();
  // The first call only sets the starting position, as percent is still -1. The first change after
  // it starts the clock, and firstPercent takes the position reached then, so the wait before that
  // move does not slow the rate.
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
  // With a first move to 4% and 24% reached 5 s later, the rate is 20 / 5 = 4% a second, and the
  // 76% that remain give "0:19 left". The floor of 0.001 s prevents a division by zero.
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
  // Unsigned subtraction stays right when the 32-bit counter wraps between the two times. At least
  // 1 ms is counted, because the rate divides by it.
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
  // A jump prints each tenth it passed: with 20 printed and 47 reported, the lines are 30% and
  // 40%, and printed stays at 40. A smaller percentage prints nothing.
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

constexpr int kUnsaidColumns = 80;  // a terminal that does not give its width
constexpr int kWidest = 24;         // a bar beside the other
constexpr int kWidestAlone = 40;    // a bar on its own
constexpr int kNarrowest = 10;      // a bar narrower says too little to be drawn
constexpr int kLeftWidth = 11;      // " 12:34 left", padded so that a redraw covers the last one
constexpr char kGap[] = "  ";

struct Shown {
  QByteArray name;
  int percent;
  QString left;

  QByteArray Percent() const {
    return QByteArray::number(std::max(percent, 0)).rightJustified(3) + '%';
  }
  // "Upload [####      ]  40%  0:21 left", the time left when withLeft.
  QByteArray Bar(int width, bool withLeft) const {
    // Rounded down, so the bar is full only at 100%: at 99% a bar of 24 has 23 marks.
    const int filled = std::max(percent, 0) * width / kFull;
    QByteArray bar =
        name + " [" + QByteArray(filled, '#') + QByteArray(width - filled, ' ') + "] " + Percent();
    return withLeft ? bar + left.toLatin1().rightJustified(kLeftWidth) : bar;
  }
  // The columns of Bar besides the bar itself.
  int Frame(bool withLeft) const { return int(name.size()) + 8 + (withLeft ? kLeftWidth : 0); }
};

// The most the line holds in room columns.
QByteArray Line(int room, const Shown& upload, const Shown& burn, bool burning) {
  // On 80 columns room is 79 and the fixed parts take 25 + 2 + 23 = 50, which leaves 14 for each
  // bar. Below a room of 70 each would get less than 10, and one bar is shown alone.
  const int besides = upload.Frame(true) + int(sizeof kGap - 1) + burn.Frame(true);
  if (const int width = std::min(kWidest, (room - besides) / 2); width >= kNarrowest)
    return upload.Bar(width, true) + kGap + burn.Bar(width, true);
  const Shown& moving = burning ? burn : upload;
  for (const bool withLeft : {true, false})
    if (const int width = std::min(kWidestAlone, room - moving.Frame(withLeft));
        width >= kNarrowest)
      return moving.Bar(width, withLeft);
  const QByteArray named = moving.name + ' ' + moving.Percent();
  if (named.size() <= room) return named;
  return moving.Percent().left(std::max(room, 0));
}

// text in lines of at most room columns, broken between words where it can be.
QByteArray Wrapped(const QString& text, int room) {
  QByteArray wrapped;
  QByteArray line;
  for (const QByteArray& word : text.toLocal8Bit().split(' ')) {
    if (!line.isEmpty() && line.size() + 1 + word.size() > room) {
      wrapped += line + '\n';
      line.clear();
    }
    line += (line.isEmpty() ? QByteArray() : QByteArray(" ")) + word;
    // A word longer than room is cut: 25 bytes in a room of 10 give two full lines and 5 bytes
    // that start the next. Without the test of room, a room of 0 would loop forever.
    for (; room > 0 && line.size() > room; line.remove(0, room)) wrapped += line.left(room) + '\n';
  }
  return wrapped + line + '\n';
}

}  // namespace

TerminalProgress::TerminalProgress(std::FILE* out, int columns)
    : m_out(out), m_columns(columns > 0 ? columns : kUnsaidColumns) {}

// Defined here because the header only declares TerminalResizeWatch, and unique_ptr needs the
// complete type to delete it.
TerminalProgress::~TerminalProgress() = default;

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

void TerminalProgress::Resize(int columns) {
  m_columns = columns > 0 ? columns : kUnsaidColumns;
  if (m_drawn) Draw();
}

void TerminalProgress::FollowTerminal() {
  m_watch = std::make_unique<TerminalResizeWatch>();
  // The handler keeps this, so the object must not move; m_watch belongs to it and goes with it.
  QObject::connect(m_watch.get(), &TerminalResizeWatch::Resized,
                   [this] { Resize(TerminalColumns(m_out)); });
}

void TerminalProgress::Draw() {
  const int room = m_columns - 1;
  const bool burning = m_burn > 0 || m_upload >= kFull;
  QByteArray line = Line(room, {"Upload", m_upload, m_times.UploadLeft()},
                         {"Burn", m_burn, m_times.BurnLeft()}, burning)
                        .left(room);
  // Blanks pad a shorter line to the length of the last one, so no old characters stay behind it,
  // but never beyond room.
  line = line.leftJustified(std::min<qsizetype>(m_drawnLength, room));
  m_drawnLength = line.size();
  std::fputs(('\r' + line).constData(), m_out);
  std::fflush(m_out);
  m_drawn = true;
}

void TerminalProgress::EndLine() {
  if (m_drawn) std::fputc('\n', m_out);
  m_drawn = false;
  m_drawnLength = 0;
}

void TerminalProgress::Finish(qint64 bytesSent) {
  EndLine();
  const QString rate = m_times.Rate(bytesSent);
  if (!rate.isEmpty()) std::fputs(Wrapped(rate, m_columns - 1).constData(), m_out);
  std::fflush(m_out);
}

void TerminalProgress::Note(const QString& line) {
  // On a line of its own above the bars, which are drawn again below it.
  const bool drawn = m_drawn;
  // EndLine clears m_drawn, hence the copy taken before it.
  EndLine();
  std::fputs(Wrapped(line, m_columns - 1).constData(), m_out);
  if (drawn) Draw();
  std::fflush(m_out);
}

const char* LineStart(std::FILE* out) { return IsTerminal(out) ? "\r" : ""; }

std::unique_ptr<Progress> ProgressFor(std::FILE* out) {
  if (IsTerminal(out)) {
    auto progress = std::make_unique<TerminalProgress>(out, TerminalColumns(out));
    progress->FollowTerminal();
    return progress;
  }
  return std::make_unique<StepProgress>(out);
}
