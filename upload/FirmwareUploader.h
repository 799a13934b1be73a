#pragma once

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

  // Returns once the outcome has been reported; throws UploadError for a run that ends
  // without one (unreadable file, a field that does not convert, no end record).
  void UploadFirmware(const QString& fileName, const std::function<void()>& pump);

  bool AbortRequested = false;

 private:
  SerialLink& m_com;
  Console& m_console;
  UploadView& m_view;
};
