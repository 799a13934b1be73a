// kestrel-cli: scripted and parallel programming runs, and the file check, on the window's engine.

#include "CliCommandLine.h"
#include "ComFolder.h"
#include "FileCheck.h"
#include "OutputFile.h"
#include "ParallelRun.h"
#include "PodCopyFile.h"
#include "PortList.h"
#include "ProgramRun.h"
#include "Progress.h"
#include "RunReport.h"
#include "StopSignal.h"
#include "TrimmedOfControls.h"
#include "UploadError.h"
#include "VersionNotice.h"
#include "VisibleControls.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

// Texts name files and ports as they were given: a control character in one is shown, never
// obeyed by the terminal. The line start and line ends are the text's own.
void Write(std::FILE* stream, const QString& text) {
  const bool lineStart = text.startsWith(QLatin1Char('\r'));
  QStringList lines = text.mid(lineStart ? 1 : 0).split(QLatin1Char('\n'));
  for (QString& line : lines) line = VisibleControls(line);
  const QString shown =
      (lineStart ? QStringLiteral("\r") : QString()) + lines.join(QLatin1Char('\n'));
  std::fputs(shown.toLocal8Bit().constData(), stream);
  std::fflush(stream);
}

// The compact form has no line breaks of its own, so each object takes exactly one line and a
// reader can split the stream at line ends.
void WriteJson(const QJsonObject& object) {
  Write(stdout, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + '\n');
}

int WritePodCopy(const CliCommandLine& line) {
  const PodCopyFile::Result result = PodCopyFile::Write(line.PodCopy, line.File);
  if (line.Json)
    WriteJson(PodCopyFile::Json(line.PodCopy, line.File, result));
  else
    Write(result.Written ? stdout : stderr, TrimmedOfControls(result.Text) + '\n');
  return result.Status;
}

// A file check cannot read: the text on standard error, and with --json an error object.
int CheckFailed(const CliCommandLine& line, const QString& text) {
  Write(stderr, text + '\n');
  if (line.Json)
    WriteJson(ErrorJson(QStringLiteral("check"), line.File, ExitStatus::NoOutcome, text));
  return int(ExitStatus::NoOutcome);
}

int Check(const CliCommandLine& line) {
  if (!line.PodCopy.isEmpty()) return WritePodCopy(line);
  try {
    const FileCheck check = FileCheck::Of(line.File);
    if (line.Json)
      WriteJson(CheckJson(line.File, check));
    else
      Write(stdout, CheckReport(check));
    return CheckStatus(check);
  } catch (const NothingSentError& e) {
    return CheckFailed(line, TrimmedOfControls(e.Finding()));
  } catch (const std::exception& e) {
    return CheckFailed(line, TrimmedOfControls(QString::fromLocal8Bit(e.what())));
  }
}

// Adapters with the number 0 are gathered only when NumberAdapters() gave a reason. The status is
// 0 even when no port is found.
int ListPorts(const CliCommandLine& line) {
  const ComFolder com;
  PortList::Unnumbered unnumbered{{}, com.NumberAdapters()};
  if (!unnumbered.Why.isEmpty())
    for (const ComFolder::Adapter& adapter : com.Adapters())
      if (adapter.Number == 0) unnumbered.Adapters << adapter;
  const QList<ComFolder::Port> ports = com.Ports();
  Write(stdout, line.Json ? PortList::Json(com.Path(), ports, unnumbered)
                          : PortList::Table(com.Path(), ports, unnumbered));
  return 0;
}

int ProgramOne(const CliCommandLine& line) {
  const std::unique_ptr<Progress> progress = ProgressFor(stderr);
  ProgramRun run(
      {line.File, line.Ports.constFirst(), line.Baud, line.LogFile, line.History, line.SendAsIs},
      *progress);
  StopSignal stop;
  QObject::connect(&stop, &StopSignal::Requested, [&run, &progress](const QString& name) {
    run.Abort(name);
    if (name == QLatin1String("SIGINT"))
      progress->Note(QStringLiteral(
          "kestrel-cli: press Ctrl-C again to stop at once and leave the Pod as it is."));
  });
  const RunResult result = run.Run();
  if (line.Json)
    WriteJson(result.ToJson());
  else
    Write(result.Ending ? stdout : stderr, result.Caption + '\n' + result.Text + '\n');
  stop.EndAsRequested();
  return int(result.Status);
}

int ProgramSeveral(const CliCommandLine& line) {
  const QDateTime started = LocalNow();
  QElapsedTimer clock;
  clock.start();
  QStringList options{QStringLiteral("--baud"), QString::number(line.Baud)};
  if (line.SendAsIs) options << QStringLiteral("--send-as-is");
  ParallelRun parallel(QCoreApplication::applicationFilePath(), line.Ports, line.File, options,
                       line.LogFile, line.History);
  StopSignal stop;
  // A second Ctrl-C ends the runs at once with this one.
  stop.Follow(parallel.ChildIds(), parallel.Count());
  QObject::connect(&stop, &StopSignal::Requested, [&parallel](const QString& name) {
    // The runs ignore SIGINT, so that a terminal's Ctrl-C, which reaches every process of the
    // job, reaches them once and through here, as SIGTERM.
    const qsizetype runs = parallel.Unfinished();
    const QString which =
        runs == 1 ? QStringLiteral("the run") : QStringLiteral("all %1 runs").arg(runs);
    const QString again =
        name == QLatin1String("SIGINT")
            ? QStringLiteral("; press Ctrl-C again to stop at once and leave the Pods as they are")
            : QString();
    Write(stderr, QStringLiteral("%1kestrel-cli: %2: stopping %3, each at the next step it can (a "
                                 "burn under way runs to its end)%4.\n")
                      .arg(QLatin1String(LineStart(stderr)),
                           name == QLatin1String("SIGINT") ? QStringLiteral("Ctrl-C") : name, which,
                           again));
    parallel.Abort(name);
  });
  const QList<RunResult> results = parallel.Run([&line](const RunResult& result) {
    if (line.Json)
      WriteJson(result.ToJson());
    else
      Write(stdout, QLatin1String(LineStart(stdout)) + EndingLine(result) + '\n');
  });
  if (line.Json)
    WriteJson(SummaryJson(started, line.File, results, clock.elapsed() / 1000.0));
  else
    Write(stdout, QLatin1String(LineStart(stdout)) + SummaryTable(results));
  stop.EndAsRequested();
  return int(StatusOfAll(results));
}

// A --log or --history name that can never take a log, or that names the firmware file or
// another of the run's files, is a usage error before any port or file is touched.
bool LogAccepted(const CliCommandLine& line, QString& error) {
  struct Named {
    QString option;
    QString name;
  };
  // Filled with every name the run would write, then checked twice: each name by itself, then each
  // pair for reaching the same file.
  QList<Named> files;
  if (!line.LogFile.isEmpty()) {
    if (line.Ports.size() > 1) {
      // Each port has a log name of its own, so the derived names are checked and not the one
      // given.
      for (const PortArgument& port : line.Ports)
        files.append({QStringLiteral("--log"), ParallelRun::LogFor(line.LogFile, port)});
    } else {
      files.append({QStringLiteral("--log"), line.LogFile});
    }
  }
  if (!line.History.isEmpty()) files.append({QStringLiteral("--history"), line.History});
  for (const Named& file : files) {
    // An empty text means accepted, so error is empty again when all names pass.
    error = OutputFile::Refusal(file.name);
    if (!error.isEmpty()) {
      error = file.option + QStringLiteral(": ") + error;
      return false;
    }
  }
  // Compared by what the names reach, not by how they are spelt: a link, "./", another path.
  files.prepend({QStringLiteral("the firmware file"), line.File});
  // Each pair is compared once, with the firmware file at index 0. If the log is the firmware
  // file, i = 1 meets j = 0 and the message names the firmware first. Two ports whose logs reach
  // one file are caught the same way.
  for (qsizetype i = 0; i < files.size(); ++i) {
    const QString identity = OutputFile::Identity(files[i].name);
    // An empty identity matches nothing, so such a name is skipped.
    for (qsizetype j = 0; j < i && !identity.isEmpty(); ++j) {
      if (OutputFile::Identity(files[j].name) != identity) continue;
      error = QStringLiteral(
                  "%1 \"%2\" and %3 \"%4\" are the same file: the firmware, the log "
                  "and the history must be three different files")
                  .arg(files[j].option, files[j].name, files[i].option, files[i].name);
      return false;
    }
  }
  return true;
}

// A --pod-copy name that can never take the copy is a usage error before the file is read.
bool PodCopyAccepted(const CliCommandLine& line, QString& error) {
  if (line.PodCopy.isEmpty()) return true;
  error = PodCopyFile::Refusal(line.PodCopy, line.File);
  if (error.isEmpty()) return true;
  error = QStringLiteral("--pod-copy: ") + error;
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  // Output goes out while runs are under way: a reader that goes away must not end a run.
  StopSignal::IgnoreBrokenPipe();
  QCoreApplication::setApplicationName(QStringLiteral("kestrel-cli"));
  QCoreApplication::setApplicationVersion(QStringLiteral(KESTREL_VERSION));

  CliCommandLine line;
  QString error;
  if (!CliCommandLine::Read(QCoreApplication::arguments(), line, error) ||
      !LogAccepted(line, error) || !PodCopyAccepted(line, error)) {
    Write(
        stderr,
        QStringLiteral("kestrel-cli: %1\n%2\n").arg(error, CliCommandLine::HelpHint(line.Action)));
    if (line.Json)
      WriteJson(
          ErrorJson(CliCommandLine::NameOf(line.Action), line.File, ExitStatus::Usage, error));
    return int(ExitStatus::Usage);
  }
  if (line.Help) {
    Write(stdout, CliCommandLine::HelpText(line.Action));
    return 0;
  }
  if (line.Version) {
    Write(stdout, VersionNotice("kestrel-cli"));
    return 0;
  }
  if (line.Action == CliCommandLine::Command::Check) return Check(line);
  if (line.Action == CliCommandLine::Command::Ports) return ListPorts(line);
  return line.Ports.size() == 1 ? ProgramOne(line) : ProgramSeveral(line);
}
