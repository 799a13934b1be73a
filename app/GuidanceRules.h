#pragma once

#include "GuidanceStep.h"

// Which guidance step follows each thing the user does. No widgets: the window reports the
// event with what it needs to know and shows the step that comes back.
class GuidanceRules {
 public:
  using Step = GuidanceStep::Step;

  Step Current() const { return m_step; }
  // A step named from outside the rules: the first one, or the one a run's report names.
  void Set(Step step) { m_step = step; }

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

 private:
  Step Move(Step step);

  Step m_step = GuidanceStep::ChooseBaudAndPort;
};
