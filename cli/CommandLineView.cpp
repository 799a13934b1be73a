/*
 * Clamps each bar position to its range and passes it to the Progress, burn as a rounded
 * percentage.
 */
#include "CommandLineView.h"

#include "Progress.h"

#include <algorithm>
#include <cmath>

void CommandLineView::SetUploadBar(int position) {
  m_progress.Upload(std::clamp(position, 0, UploadBarFull));
}

void CommandLineView::SetBurnBar(int position) {
  const int shown = std::clamp(position, 0, BurnBarFull);
  m_progress.Burn(int(std::lround(shown * 100.0 / BurnBarFull)));
}
