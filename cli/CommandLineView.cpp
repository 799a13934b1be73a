#include "CommandLineView.h"

#include "Progress.h"

#include <algorithm>
#include <cmath>

namespace {
// The window's bars: the upload bar counts percent, the burn bar the Pod's dots up to this.
constexpr int kUploadBarFull = 100;
constexpr int kBurnBarFull = 122;
}  // namespace

void CommandLineView::SetUploadBar(int position) {
  m_progress.Upload(std::clamp(position, 0, kUploadBarFull));
}

void CommandLineView::SetBurnBar(int position) {
  const int shown = std::clamp(position, 0, kBurnBarFull);
  m_progress.Burn(int(std::lround(shown * 100.0 / kBurnBarFull)));
}
