#pragma once

#include "GuidanceStep.h"
#include "Outcome.h"

// Which guidance step follows each thing the user does. No widgets: the window reports the
// event with what it needs to know and shows the step that comes back.
class GuidanceRules {
 public:
  using Step = GuidanceStep::Step;

  explicit GuidanceRules(Step start = GuidanceStep::ChooseBaudAndPort) : m_step(start) {}

  Step Current() const { return m_step; }

  // Each event answers the step that follows it, which is the current one where it stays.
  Step BaudChosen();
  Step PortTyped(bool valid);
  // The port has opened; the rate shown is still to be applied.
  Step PortOpened(bool detailsVisible);
  // The connect has been completed with the rate shown applied.
  Step Connected(bool fileChosen, bool detailsVisible);
  Step Disconnected();
  Step DetailsToggled(bool detailsVisible);
  // The file dialog has closed, whether a file was chosen or not.
  Step FileDialogClosed(bool linkOpen, bool fileChosen, bool detailsVisible);
  Step RunStarted();
  // The run's box is about to show (failure) or has been closed (success): failure is named
  // while its box is open, success once the box is gone.
  Step OutcomeShown(Outcome outcome);

 private:
  Step Move(Step step);

  Step m_step;
};
