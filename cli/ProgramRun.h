#pragma once

#include "CommandLineView.h"
#include "Console.h"
#include "FirmwareUploader.h"
#include "HistoryFile.h"
#include "LogFile.h"
#include "PortArgument.h"
#include "RunReport.h"
#include "SerialLink.h"
#include "TrafficLog.h"

#include <QString>

class Progress;

struct ProgramOptions {
  QString File;
  PortArgument Port;
  qint32 Baud = SerialLink::OpeningRate;
  QString LogFile;        // empty: no log; otherwise the run echoes its traffic for it
  QString History;        // empty: no history; otherwise the run appends its line to it
  bool SendAsIs = false;  // send a file that has a record the Pod cannot take
};

// One whole run on one port, through the window's own engine: the link opened by number or
// device path at the chosen rate, UploadFirmware, and how the run ended, kept in the history.
class ProgramRun {
 public:
  ProgramRun(const ProgramOptions& options, Progress& progress);

  RunResult Run();
  // As Abort Programming does: the run stops at the next step it can. signalName says what
  // asked for it, in the note printed once.
  void Abort(const QString& signalName);

 private:
  // A file with no record line, or whose data ends at a record the Pod cannot take, is refused
  // before the port opens.
  bool Refused(RunResult& result) const;
  void Attempt(RunResult& result);
  void Upload(RunResult& result);
  // The log is opened only once the port is: a port that fails leaves an old log alone.
  bool OpenLog(RunResult& result);
  void WriteLog(RunResult& result);
  // The history is opened first, so that a run that cannot leave its line sends nothing.
  bool OpenHistory(RunResult& result);
  void WriteHistory(RunResult& result);

  ProgramOptions m_options;
  Progress& m_progress;
  SerialLink m_com;
  TrafficLog m_log;
  LogFile m_logFile;
  HistoryFile m_history;
  Console m_console;
  CommandLineView m_view;
  FirmwareUploader m_uploader;
};
