#pragma once

#include "Outcome.h"

#include <QString>

class HexRecord;
class UploadEngine;
struct UploadRun;

// The exchange with the Pod from program mode to the end of the burn. Run returns once the
// run's outcome is fixed; a field that does not convert or a missing record line throws. A press
// of Abort Programming ends the run in the wait where it is noticed, up to the end record: from
// there on the Pod is past stopping, and the press waits for the run's end.
class ProgrammingDialogue {
 public:
  ProgrammingDialogue(UploadRun& run, UploadEngine& engine, bool& abortRequested);

  void Run();

 private:
  void Exchange();
  bool Handshake();
  bool VersionQuery();
  bool JudgeVersion();
  bool DataRecordBytes(const HexRecord& record);
  bool DataRecordLine(const HexRecord& record);
  void EndRecord(const HexRecord& record);
  void Burn();
  bool ReplyIsPrompt() const;
  // Where the record in transfer stands in the file, for an error that names it.
  QString FileLine() const;
  void Fail(Outcome::ProgramCode code);
  void Escape();

  UploadRun& m_run;
  UploadEngine& m_engine;
  bool& m_abortRequested;
};
