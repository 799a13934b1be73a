/*
 * Prints progress as lines, with a separate last printed tenth for each bar.
 */
#include "StepProgress.h"

void StepProgress::Upload(int percent) { Step("Upload", percent, m_upload); }

void StepProgress::Burn(int percent) { Step("Burn", percent, m_burn); }

// With printed at 20, 45 percent prints 30 and 40; a lower percentage prints nothing.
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
