#pragma once

#include "Outcome.h"
#include "RunFacts.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// kestrel-cli's exit statuses, as the README and --help list them.
enum class ExitStatus : int {
  Burned = 0,
  SomeNotBurned = 1,  // several ports: at least one run did not end in Burned
  Usage = 2,          // a bad command line, or a --log or --history name that cannot be used
  Warning = 3,        // the Pod burned, with a warning (Extra Commands)
  ProgramError = 4,   // an error found by the program (Address Error, Abort, ...)
  PodError = 5,       // an error reported by the Pod
  NoOutcome = 6,      // ended by an error without an outcome (line lost, unreadable file, ...)
  PortNotOpened = 7,
  LogNotWritten = 8,  // the --log or --history file could not be opened (nothing sent) or written
};

// What each status means, one line each, in the order of the statuses: --help prints this list
// and the README's table says the same.
struct ExitStatusMeaning {
  ExitStatus Status;
  const char* Meaning;
};
extern const ExitStatusMeaning kExitStatusMeanings[9];

// The list as --help prints it: "  N  meaning", wrapped to width columns.
QString ExitStatusList(int width);

// The status of a run that reached its outcome.
ExitStatus StatusForOutcome(Outcome outcome);

// Now, with the zone's offset, so that a time says where on the clock it was taken.
QDateTime LocalNow();

// How one run on one port ended, as kestrel-cli reports it, --json carries it and --history
// keeps it.
struct RunResult {
  QDateTime Started;
  QString File;
  int Port = 0;       // the COM number; -1 for a port given by its device path
  QString PortGiven;  // the port as given on the command line
  QString Device;     // the device it resolved to; empty when it names none
  ExitStatus Status = ExitStatus::NoOutcome;
  std::optional<Outcome> Ending;  // none when the run ended without an outcome
  // The caption and text printed: the outcome box's; without an outcome, those of the box the
  // window would show (Can't Connect, Kestrel) or the program's own.
  QString Caption;
  QString Text;
  double Seconds = 0;
  qint64 BytesSent = 0;
  RunFacts Facts;
  // False for a run that ended without its report (killed from outside): what it sent, its
  // counts and its time are not known, and ToJson gives null for them.
  bool CountsKnown = true;

  // The outcome's tag, or "PortNotOpened", "LogNotWritten" or "NoOutcome".
  QString OutcomeName() const;
  // Whether the Pod burned the file: a clean burn, or one with a warning about the file.
  bool Burned() const;
  // "COM5", or the device path given.
  QString PortLabel() const;

  // The run as one object of the schema that the README describes ("type": "run").
  QJsonObject ToJson() const;
  // The object ToJson made; nullopt for anything else.
  static std::optional<RunResult> FromJson(const QJsonObject& object);
};

// A parallel run's status: Burned when every run burned, otherwise SomeNotBurned.
ExitStatus StatusOfAll(const QList<RunResult>& results);

// The last object of a parallel run's --json ("type": "summary"): when it started, the file, how
// many runs there were and how many burned ("runs_burned"), the ports that did not, the status
// and the seconds it took.
QJsonObject SummaryJson(const QDateTime& started, const QString& file,
                        const QList<RunResult>& results, double seconds);

// What --json prints for a command that ends without its own object (a usage error, a file
// check cannot read) ("type": "error"): the command, the file, the status and the text printed
// on standard error; command and file null when there are none.
QJsonObject ErrorJson(const QString& command, const QString& file, ExitStatus status,
                      const QString& text);

// A parallel run's line for a port that has just ended: "COM6: PodError after 1.60 s".
QString EndingLine(const RunResult& result);

// The summary of a parallel run: one row per port (the port, outcome, seconds, the device it
// reached, the box's text) and a count of the runs that burned.
QString SummaryTable(const QList<RunResult>& results);
