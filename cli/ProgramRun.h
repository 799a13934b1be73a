#pragma once

#include "CommandLineView.h"
#include "Console.h"
#include "FirmwareUploader.h"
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
  qint32 Baud = 9600;
  QString LogFile;  // empty: no log; otherwise the run echoes its traffic for it
};

// One whole run on one port, through the window's own engine: the link opened by number or
// device path at the chosen rate, UploadFirmware, and how the run ended.
class ProgramRun {
 public:
  ProgramRun(const ProgramOptions& options, Progress& progress);

  RunResult Run();
  // As Abort Programming does: the run stops at the next step it can. signalName says what
  // asked for it, in the note printed once.
  void Abort(const QString& signalName);

 private:
  void Upload(RunResult& result);
  // The log is opened only once the port is: a port that fails leaves an old log alone.
  bool OpenLog(RunResult& result);
  void WriteLog(RunResult& result);

  ProgramOptions m_options;
  Progress& m_progress;
  SerialLink m_com;
  TrafficLog m_log;
  LogFile m_logFile;
  Console m_console;
  CommandLineView m_view;
  FirmwareUploader m_uploader;
};
