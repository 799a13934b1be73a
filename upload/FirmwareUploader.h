#pragma once

#include "UploadResult.h"

#include <QString>

#include <functional>
#include <optional>

class Console;
class PodLine;
class UploadEngine;
class UploadView;
struct RunFacts;
struct UploadRun;

// Runs whole programming runs over the one link. A press of Abort Programming is noted here for
// the run in progress, which stops at the next step it can: at once while the Pod can still
// leave program mode, at its end once the end record has gone out. The press ends with the run.
class FirmwareUploader {
 public:
  // The exchange with the Pod once the file is known to be sendable: returns the outcome it
  // fixed and hands over what it learnt in facts. Tests put another in place of
  // ProgrammingDialogue's.
  using Dialogue = std::function<std::optional<Outcome>(UploadRun& run, UploadEngine& engine,
                                                        bool& abortRequested, RunFacts& facts)>;

  FirmwareUploader(PodLine& com, Console& console, UploadView& view);
  FirmwareUploader(PodLine& com, Console& console, UploadView& view, Dialogue dialogue);

  // Returns once the outcome has been reported, or with the error that ended the run without
  // one (unreadable file, a refused record line, a field that does not convert).
  UploadResult UploadFirmware(const QString& fileName, const std::function<void()>& pump);

  bool AbortRequested = false;
  // Send a file with an extended or start address record as it is, up to that record, where the
  // run stops with Bad Final Line; otherwise it is refused before anything is sent.
  bool SendAsIs = false;
  // What a caller shows, once, when it has set AbortRequested.
  static QString AbortNote();

 private:
  PodLine& m_com;
  Console& m_console;
  UploadView& m_view;
  Dialogue m_dialogue;
};
