// kestrel-cli: scripted and parallel programming runs, and the file check, on the window's engine.

#include "CliCommandLine.h"
#include "ComFolder.h"
#include "FileCheck.h"
#include "LogFile.h"
#include "ParallelRun.h"
#include "PortList.h"
#include "ProgramRun.h"
#include "Progress.h"
#include "RunReport.h"
#include "StopSignal.h"
#include "TrimmedOfControls.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

void Write(std::FILE* stream, const QString& text) {
  std::fputs(text.toLocal8Bit().constData(), stream);
  std::fflush(stream);
}

void WriteJson(const RunResult& result) {
  Write(stdout,
        QString::fromUtf8(QJsonDocument(result.ToJson()).toJson(QJsonDocument::Compact)) + '\n');
}

int Check(const CliCommandLine& line) {
  try {
    const FileCheck check = FileCheck::Of(line.File);
    if (line.Json)
      Write(stdout, QString::fromUtf8(
                        QJsonDocument(CheckJson(line.File, check)).toJson(QJsonDocument::Compact)) +
                        '\n');
    else
      Write(stdout, CheckReport(check));
    return CheckStatus(check);
  } catch (const std::exception& e) {
    Write(stderr, TrimmedOfControls(QString::fromLocal8Bit(e.what())) + '\n');
    return int(ExitStatus::NoOutcome);
  }
}

int ListPorts(const CliCommandLine& line) {
  const ComFolder com;
  com.NumberAdapters();
  const QList<ComFolder::Port> ports = com.Ports();
  Write(stdout, line.Json ? PortList::Json(com.Path(), ports) : PortList::Table(com.Path(), ports));
  return 0;
}

int ProgramOne(const CliCommandLine& line) {
  const std::unique_ptr<Progress> progress = ProgressFor(stderr);
  ProgramRun run({line.File, line.Ports.constFirst(), line.Baud, line.LogFile}, *progress);
  StopSignal stop;
  QObject::connect(&stop, &StopSignal::Requested, [&run](const QString& name) { run.Abort(name); });
  const RunResult result = run.Run();
  if (line.Json)
    WriteJson(result);
  else
    Write(result.Ending ? stdout : stderr, result.Caption + '\n' + result.Text + '\n');
  return int(result.Status);
}

int ProgramSeveral(const CliCommandLine& line) {
  ParallelRun parallel(QCoreApplication::applicationFilePath(), line.Ports, line.File,
                       {QStringLiteral("--baud"), QString::number(line.Baud)}, line.LogFile);
  StopSignal stop;
  QObject::connect(&stop, &StopSignal::Requested, [&parallel] { parallel.Abort(); });
  const QList<RunResult> results = parallel.Run();
  bool allBurned = true;
  for (const RunResult& result : results) {
    allBurned = allBurned && result.Status == ExitStatus::Burned;
    if (line.Json) WriteJson(result);
  }
  if (!line.Json) Write(stdout, SummaryTable(results));
  return int(allBurned ? ExitStatus::Burned : ExitStatus::SomeNotBurned);
}

// A --log name that can never take a log is a usage error before any port is touched.
bool LogAccepted(const CliCommandLine& line, QString& error) {
  if (line.LogFile.isEmpty()) return true;
  QList<QString> names{line.LogFile};
  if (line.Ports.size() > 1) {
    names.clear();
    for (const PortArgument& port : line.Ports) names << ParallelRun::LogFor(line.LogFile, port);
  }
  for (const QString& name : names) {
    error = LogFile::Refusal(name);
    if (!error.isEmpty()) {
      error = QStringLiteral("--log: ") + error;
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("kestrel-cli"));
  QCoreApplication::setApplicationVersion(QStringLiteral(KESTREL_VERSION));

  CliCommandLine line;
  QString error;
  if (!CliCommandLine::Read(QCoreApplication::arguments(), line, error) ||
      !LogAccepted(line, error)) {
    Write(stderr, QStringLiteral("kestrel-cli: %1\nTry 'kestrel-cli --help'.\n").arg(error));
    return int(ExitStatus::Usage);
  }
  if (line.Help) {
    Write(stdout, CliCommandLine::HelpText());
    return 0;
  }
  if (line.Version) {
    Write(stdout, QStringLiteral("kestrel-cli %1\n").arg(QCoreApplication::applicationVersion()));
    return 0;
  }
  if (line.Action == CliCommandLine::Command::Check) return Check(line);
  if (line.Action == CliCommandLine::Command::Ports) return ListPorts(line);
  return line.Ports.size() == 1 ? ProgramOne(line) : ProgramSeveral(line);
}
