#include "Progress.h"

#include <unistd.h>
#include <QByteArray>
#include <algorithm>

void StepProgress::Upload(int percent) { Step("Upload", percent, m_upload); }

void StepProgress::Burn(int percent) { Step("Burn", percent, m_burn); }

void StepProgress::Step(const char* name, int percent, int& printed) {
  while (printed + 10 <= percent) {
    printed += 10;
    std::fprintf(m_out, "%s %d%%\n", name, printed);
  }
  std::fflush(m_out);
}

void StepProgress::Note(const QString& line) {
  std::fprintf(m_out, "%s\n", qPrintable(line));
  std::fflush(m_out);
}

namespace {

constexpr int kWidth = 24;

QByteArray Bar(const char* name, int percent) {
  const int shown = std::max(percent, 0);
  const int filled = shown * kWidth / 100;
  return QByteArray(name) + " [" + QByteArray(filled, '#') + QByteArray(kWidth - filled, ' ') +
         "] " + QByteArray::number(shown).rightJustified(3) + '%';
}

}  // namespace

void TerminalProgress::Upload(int percent) {
  if (percent == m_upload) return;
  m_upload = percent;
  Draw();
}

void TerminalProgress::Burn(int percent) {
  if (percent == m_burn) return;
  m_burn = percent;
  Draw();
}

void TerminalProgress::Draw() {
  const QByteArray line = '\r' + Bar("Upload", m_upload) + "  " + Bar("Burn", m_burn);
  std::fputs(line.constData(), m_out);
  std::fflush(m_out);
  m_drawn = true;
}

void TerminalProgress::Finish() {
  if (m_drawn) std::fputc('\n', m_out);
  m_drawn = false;
}

void TerminalProgress::Note(const QString& line) {
  // On a line of its own above the bars, which are drawn again below it.
  const bool drawn = m_drawn;
  Finish();
  std::fprintf(m_out, "%s\n", qPrintable(line));
  if (drawn) Draw();
  std::fflush(m_out);
}

std::unique_ptr<Progress> ProgressFor(std::FILE* out) {
  if (::isatty(::fileno(out)) == 1) return std::make_unique<TerminalProgress>(out);
  return std::make_unique<StepProgress>(out);
}
