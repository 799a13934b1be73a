#pragma once

#include "CommandLineView.h"
#include "Console.h"
#include "FirmwareUploader.h"
#include "RunReport.h"
#include "SerialLink.h"
#include "TrafficLog.h"

#include <QString>

class Progress;

struct ProgramOptions {
  QString File;
  quint8 Port = 0;
  qint32 Baud = 9600;
  QString LogFile;  // empty: no log; otherwise the run echoes its traffic for it
};

// One whole run on one port, through the window's own engine: the link opened by number at
// the chosen rate, UploadFirmware, and how the run ended.
class ProgramRun {
 public:
  ProgramRun(const ProgramOptions& options, Progress& progress);

  RunResult Run();
  // As Abort Programming does: the run stops at the start of its next record.
  void Abort() { m_uploader.AbortRequested = true; }

 private:
  void Upload(RunResult& result);

  ProgramOptions m_options;
  Progress& m_progress;
  SerialLink m_com;
  TrafficLog m_log;
  Console m_console;
  CommandLineView m_view;
  FirmwareUploader m_uploader;
};
