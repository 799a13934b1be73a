#pragma once

#include "Outcome.h"

// kestrel-cli's exit statuses, as the README and --help list them.
enum class ExitStatus : int {
  Burned = 0,
  SomeNotBurned = 1,  // several ports: at least one run did not end in Burned
  Usage = 2,          // a bad command line, or a log file that cannot be written
  Warning = 3,        // the Pod burned, with a warning (Extra Commands)
  ProgramError = 4,   // an error found by the program (Address Error, Abort, ...)
  PodError = 5,       // an error reported by the Pod
  NoOutcome = 6,      // ended by an error without an outcome (unreadable file, bad field)
  PortNotOpened = 7,
};

#include <QString>

// What each status means, one line each, in the order of the statuses: --help prints this list
// and the README's table says the same.
struct ExitStatusMeaning {
  ExitStatus Status;
  const char* Meaning;
};
extern const ExitStatusMeaning kExitStatusMeanings[8];

// The list as --help prints it: "  N  meaning", wrapped to width columns.
QString ExitStatusList(int width);

// The status of a run that reached its outcome.
ExitStatus StatusForOutcome(Outcome outcome);
