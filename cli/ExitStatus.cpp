/*
 * Maps a run's outcome to an exit status and wraps the table of meanings into help text.
 */
#include "ExitStatus.h"

#include <QStringList>

// The header repeats the size; with fewer rows here, the rest would be zero-filled and listed as
// status 0.
const ExitStatusMeaning kExitStatusMeanings[8] = {
    {ExitStatus::Burned, "Burned: the Pod burned the whole file"},
    {ExitStatus::SomeNotBurned, "several ports: at least one run did not end in Burned"},
    {ExitStatus::Usage, "bad command line"},
    {ExitStatus::Warning,
     "warning: burned, but the file has lines after the end record "
     "(\"Extra Commands\")"},
    {ExitStatus::ProgramError,
     "an error found by the program (\"Address Error\", \"Checksum "
     "Error\", \"Abort\", ...)"},
    {ExitStatus::PodError, "an error reported by the Pod (\"Pod Reported Error\")"},
    {ExitStatus::NoOutcome,
     "the run ended by an error without an outcome (unreadable file, a "
     "refused record line, no end record, a field that does not convert)"},
    {ExitStatus::PortNotOpened, "the port cannot be opened (\"Can't Connect\")"},
};

QString ExitStatusList(int width) {
  // Holds for one-digit statuses: 10 would make the prefix six wide and break the alignment.
  constexpr int kIndent = 5;  // "  N  "
  QString list;
  for (const ExitStatusMeaning& row : kExitStatusMeanings) {
    QString line = QStringLiteral("  %1  ").arg(int(row.Status));
    for (const QString& word : QString::fromLatin1(row.Meaning).split(' ')) {
      // A line at the indent has no word yet, so even a word too long for width goes there. At
      // width 20, "  2  bad command" is 16 long and " line" would make it 21, so "line" wraps.
      if (line.size() > kIndent && line.size() + 1 + word.size() > width) {
        list += line + '\n';
        line = QString(kIndent, ' ');
      } else if (line.size() > kIndent) {
        line += ' ';
      }
      line += word;
    }
    list += line + '\n';
  }
  return list;
}

ExitStatus StatusForOutcome(Outcome outcome) {
  switch (outcome.OutcomeKind) {
    case Outcome::Warning:
      // A plain burn comes as this kind too; Succeeded() tells the two apart.
      return outcome.Succeeded() ? ExitStatus::Burned : ExitStatus::Warning;
    case Outcome::PodReported:
      return ExitStatus::PodError;
    default:
      // ProgramFound, and the kinds that nothing names: only the program can have set them.
      return ExitStatus::ProgramError;
  }
}
