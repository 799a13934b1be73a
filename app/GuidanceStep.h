#pragma once

#include <QtGlobal>

// The steps that the status bar names as the user's next one. The window moves between them
// (GuidanceRules); the last two follow from a run's outcome.
namespace GuidanceStep {

enum Step : quint8 {
  ChooseBaudAndPort = 0,  // not connected, nothing chosen yet
  ChoosePort = 1,         // not connected, a baud rate chosen
  ChooseBaud = 2,         // not connected, a valid port number typed
  Connect = 3,            // not connected, both done or after a disconnect
  ChooseFileDetailsHidden = 4,
  ChooseFileDetailsShown = 5,
  StartProgrammingDetailsHidden = 6,
  StartProgrammingDetailsShown = 7,
  Programming = 8,
  ProgrammingFailed = 10,  // any outcome but success, the warning included
  ProgrammingSucceeded = 11,
};

}  // namespace GuidanceStep
