#include "GuidanceRules.h"

using namespace GuidanceStep;

namespace {

// While connected the step names the next action (file or PROGRAM) and, with the details
// hidden, suggests showing them.
Step WhileConnected(bool fileChosen, bool detailsVisible) {
  if (fileChosen)
    return detailsVisible ? StartProgrammingDetailsShown : StartProgrammingDetailsHidden;
  return detailsVisible ? ChooseFileDetailsShown : ChooseFileDetailsHidden;
}

bool IsWhileConnected(Step step) {
  return step >= ChooseFileDetailsHidden && step <= StartProgrammingDetailsShown;
}

}  // namespace

Step GuidanceRules::Move(Step step) { return m_step = step; }

// Before connecting, choosing the rate and typing a port are two marks, set once each.
Step GuidanceRules::BaudChosen() {
  if (m_step == ChooseBaudAndPort) return Move(ChoosePort);
  if (m_step == ChooseBaud) return Move(Connect);
  return m_step;
}

Step GuidanceRules::PortTyped(bool valid) {
  if (!valid) return m_step;
  if (m_step == ChooseBaudAndPort) return Move(ChooseBaud);
  if (m_step == ChoosePort) return Move(Connect);
  return m_step;
}

Step GuidanceRules::PortOpened(bool detailsVisible) {
  if (m_step > Connect) return m_step;
  return Move(WhileConnected(false, detailsVisible));
}

Step GuidanceRules::Connected(bool fileChosen, bool detailsVisible) {
  return Move(WhileConnected(fileChosen, detailsVisible));
}

Step GuidanceRules::Disconnected() { return Move(Connect); }

Step GuidanceRules::DetailsToggled(bool detailsVisible) {
  if (!IsWhileConnected(m_step)) return m_step;
  const bool fileChosen =
      m_step == StartProgrammingDetailsHidden || m_step == StartProgrammingDetailsShown;
  return Move(WhileConnected(fileChosen, detailsVisible));
}

Step GuidanceRules::FileDialogClosed(bool linkOpen, bool fileChosen, bool detailsVisible) {
  if (linkOpen) return Move(WhileConnected(fileChosen, detailsVisible));
  // The link stopped while the window still showed it connected.
  if (m_step > Connect) return Move(Connect);
  return m_step;
}

Step GuidanceRules::RunStarted() { return Move(Programming); }

Step GuidanceRules::OutcomeShown(Outcome outcome) {
  return Move(outcome.Succeeded() ? ProgrammingSucceeded : ProgrammingFailed);
}
