#pragma once

#include "UploadResult.h"

#include <QString>

#include <functional>

class Console;
class SerialLink;
class UploadView;

// Runs whole programming runs over the one link. A press of Abort Programming is noted here for
// the run in progress, which sees it at its next record start; one it never sees ends with it.
class FirmwareUploader {
 public:
  FirmwareUploader(SerialLink& com, Console& console, UploadView& view);

  // Returns once the outcome has been reported, or with the error that ended the run without
  // one (unreadable file, a refused record line, a field that does not convert).
  UploadResult UploadFirmware(const QString& fileName, const std::function<void()>& pump);

  bool AbortRequested = false;

 private:
  SerialLink& m_com;
  Console& m_console;
  UploadView& m_view;
};
