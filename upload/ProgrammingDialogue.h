#pragma once

#include "Outcome.h"
#include "UploadEngine.h"

#include <QByteArray>
#include <QString>

class HexRecord;
struct RunFacts;
struct UploadRun;

// The exchange with the Pod from program mode to the end of the burn. Run returns the run's
// outcome, fixed here alone and once; a field that does not convert or a missing record line
// throws. A press of Abort Programming ends the run in the wait where it is noticed, up to the
// end record: from there on the Pod is past stopping, and the press waits for the run's end.
class ProgrammingDialogue {
 public:
  ProgrammingDialogue(UploadRun& run, UploadEngine& engine, bool& abortRequested);

  // What the run learnt of the Pod and the records goes into facts once, when Run ends or
  // throws.
  Outcome Run(RunFacts& facts);

 private:
  void HandOver(RunFacts& facts) const;
  Outcome Exchange();
  Verdict Handshake();
  Verdict VersionQuery();
  bool JudgeVersion(int attempt);
  Verdict DataRecordBytes(const HexRecord& record);
  Verdict DataRecordLine(const HexRecord& record);
  Outcome EndRecord(const HexRecord& record);
  Outcome Burn();
  bool ReplyIsPrompt() const;
  // Where the record in transfer stands in the file, for an error that names it.
  QString FileLine() const;
  Outcome EscapeAndFail(Outcome::ProgramCode code);
  void Escape();

  UploadRun& m_run;
  UploadEngine& m_engine;
  bool& m_abortRequested;
  bool m_byteMode = true;
  qint32 m_lineIndex = 0;  // of the record in transfer: the data records before it went whole
  qint64 m_dataBytes = 0;  // of the data records sent whole
  quint16 m_checksum = 0;  // the 16-bit sum of the data bytes sent
  QByteArray m_podVersion;
  QByteArray m_podSum;
};
