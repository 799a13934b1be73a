/*
 * Leads the Pod through one programming run: into program mode, the version query, the data
 * records in file order, the end record with its checksum, and the burn. A step before the end
 * record returns a Verdict that holds an outcome only if the run must end there; an empty one
 * means go on. Answers gather in m_run.Reply, which has to be cleared between questions, or old
 * characters would be judged as part of the next answer. The version decides whether records go
 * out byte by byte or as lines. Answers whose digits cannot be read throw UploadError instead of
 * giving an outcome.
 */
#include "ProgrammingDialogue.h"

#include "HexRecord.h"
#include "HexToInt.h"
#include "PodInterface.h"
#include "RunFacts.h"
#include "UploadEngine.h"
#include "UploadError.h"
#include "UploadRun.h"
#include "UploadView.h"
#include "VisibleBytes.h"

#include <QScopeGuard>

namespace {

// Leading and trailing blanks and control characters (codes 0 to 32) removed.
QByteArrayView Trimmed(QByteArrayView text) {
  while (!text.isEmpty() && static_cast<uchar>(text.front()) <= 32) text = text.sliced(1);
  while (!text.isEmpty() && static_cast<uchar>(text.back()) <= 32) text.chop(1);
  return text;
}

// Only the reply is raised to upper case, so word must be given in upper case. Characters after
// the word are allowed.
bool StartsCaseless(const QByteArray& reply, QByteArrayView word) {
  return reply.size() >= word.size() && reply.first(word.size()).toUpper() == word;
}

constexpr Outcome Failed(Outcome::ProgramCode code) { return Outcome::Program(code); }
constexpr Outcome kAborted = Outcome::Program(Outcome::Aborted);

// The verdict of a wait: a press of Abort Programming ends the run.
Verdict Heeded(WaitEnd end) { return end == WaitEnd::Aborted ? Verdict(kAborted) : std::nullopt; }

}  // namespace

ProgrammingDialogue::ProgrammingDialogue(UploadRun& run, UploadEngine& engine, bool& abortRequested)
    : m_run(run), m_engine(engine), m_abortRequested(abortRequested) {}

// For failures around the burn, where the Pod may still be busy and the ESC is to stop it. Failed
// alone sends nothing.
Outcome ProgrammingDialogue::EscapeAndFail(Outcome::ProgramCode code) {
  Escape();
  return Failed(code);
}

void ProgrammingDialogue::Escape() { m_engine.SendChunk(PodInterface::Escape); }

QString ProgrammingDialogue::FileLine() const {
  return QStringLiteral("line %1").arg(m_run.RecordLines->FileLine(m_lineIndex));
}

// The prompt must be the only visible character: CR LF ">" passes, ">>" does not.
bool ProgrammingDialogue::ReplyIsPrompt() const {
  return Trimmed(m_run.Reply) == PodInterface::Prompt;
}

Outcome ProgrammingDialogue::Run(RunFacts& facts) {
  m_engine.HeedAbort(&m_abortRequested);
  // The engine holds a pointer to the flag, and the guard takes it back on every way out,
  // exceptions included.
  const auto heedNoMore = qScopeGuard([this] { m_engine.HeedAbort(nullptr); });
  // Declared last, so it runs first. It also runs when Exchange throws, so the facts of a run that
  // ended in an error are still filled in.
  const auto handOver = qScopeGuard([this, &facts] { HandOver(facts); });
  const Outcome ending = Exchange();
  if (ending == kAborted) {
    Escape();
    // The press has been served; left set, the flag would still read as a request after this run.
    m_abortRequested = false;
  }
  return ending;
}

void ProgrammingDialogue::HandOver(RunFacts& facts) const {
  facts.PodVersion = m_podVersion;
  // The index moves on only after a data record is accepted, so here it is the number of records
  // done. DataBytes likewise counts finished records, while in byte mode Sum may already include
  // bytes of a record that failed midway.
  facts.Records = m_lineIndex;
  facts.DataBytes = m_dataBytes;
  facts.Sum = m_checksum;
  facts.PodSum = m_podSum;
  facts.PodCode = m_engine.PodCode();
}

Outcome ProgrammingDialogue::Exchange() {
  if (const Verdict end = Handshake()) return *end;
  if (const Verdict end = VersionQuery()) return *end;
  // During the records, silence means consent, so no trace of the version answer may remain in the
  // reply.
  m_run.Reply.clear();
  for (;;) {
    const HexRecord record(m_run.RecordLines->Line(m_lineIndex));
    if (!record.IsData()) return EndRecord(record);
    if (const Verdict end = m_byteMode ? DataRecordBytes(record) : DataRecordLine(record))
      return *end;
    m_dataBytes += record.Count();
    m_run.Reply.clear();
    ++m_lineIndex;
  }
}

// Three ways in, each tried only if the one before brought no prompt. The limits of all its waits
// add up to 10 + 1 + 10 + 50 + 0.2 + 10 = 81.2 seconds.
Verdict ProgrammingDialogue::Handshake() {
  m_engine.SendChunk(PodInterface::ProgramModeRequest);
  if (const Verdict end = Heeded(m_engine.WaitForReply(PodInterface::PromptLimit))) return end;
  if (ReplyIsPrompt()) return std::nullopt;

  Escape();
  if (const Verdict end = Heeded(m_engine.Pause(PodInterface::EscapePause))) return end;
  // Whatever the Pod sent in reaction to the ESC would stand beside the prompt and make
  // ReplyIsPrompt fail.
  m_run.Reply.clear();
  m_engine.SendChunk(PodInterface::ProgramModeRequest);
  if (const Verdict end = Heeded(m_engine.WaitForReply(PodInterface::PromptLimit))) return end;
  if (ReplyIsPrompt()) return std::nullopt;

  m_engine.SendReturn();
  // The line that answers the CR is given time but not judged; only an abort matters here.
  if (const Verdict end = Heeded(m_engine.WaitWhileAwaiting(PodInterface::LineLimit))) return end;

  // The answer to "PROGRAM=" stays in the reply, so any visible answer to it fails the check.
  m_run.Reply.clear();
  m_engine.SendChunk(PodInterface::ProgramCommand);
  m_engine.SendReturn();
  if (const Verdict end = Heeded(m_engine.Pause(PodInterface::ProgramCommandPause))) return end;
  m_engine.SendChunk(PodInterface::ProgramModeRequest);
  if (const Verdict end = Heeded(m_engine.WaitForReply(PodInterface::PromptLimit))) return end;
  if (ReplyIsPrompt()) return std::nullopt;
  return Failed(Outcome::NoProgramMode);
}

Verdict ProgrammingDialogue::VersionQuery() {
  // Cleared once, not between attempts, so a late answer to one "V" still counts in the next. The
  // limits are 30, 40, 50, 60 and 70 seconds.
  m_run.Reply.clear();
  for (int attempt = 1; attempt <= PodInterface::VersionAttempts; ++attempt) {
    m_engine.SendChunk(PodInterface::VersionQuery);
    if (const Verdict end = Heeded(m_engine.WaitForLength(
            PodInterface::VersionLength, (attempt + 2u) * PodInterface::VersionLimitStep)))
      return end;
    if (JudgeVersion(attempt)) return std::nullopt;
  }
  return Failed(Outcome::NoVersion);
}

// Returns false to have the query sent again. Byte mode is only ever switched off here, so a
// version below the threshold leaves it as it was.
bool ProgrammingDialogue::JudgeVersion(int attempt) {
  const qsizetype length = m_run.Reply.size();
  if (length < PodInterface::VersionLength) return false;
  if (length == PodInterface::VersionLength) {
    const auto version = HexValue(m_run.Reply);
    if (!version)
      throw UploadError(QStringLiteral("The Pod answered the version query \"V\" with %1, where "
                                       "its firmware version should be two hexadecimal digits.")
                            .arg(VisibleBytes(m_run.Reply)));
    // Exactly two characters: "30" already selects whole lines, "2F" does not.
    if (*version >= PodInterface::WholeLineVersion) m_byteMode = false;
    m_podVersion = m_run.Reply;
    return true;
  }
  // A longer answer is not accepted the first time. From the second attempt on, its first two
  // characters are taken as the version.
  if (attempt == 1) return false;
  // A longer answer needs a version above the threshold: the threshold itself keeps bytes.
  const auto version = HexValue(m_run.Reply.first(PodInterface::VersionLength));
  if (!version) return false;
  if (*version > PodInterface::WholeLineVersion) m_byteMode = false;
  m_podVersion = m_run.Reply.first(PodInterface::VersionLength);
  return true;
}

Verdict ProgrammingDialogue::DataRecordBytes(const HexRecord& record) {
  const int n = record.Count();
  const QString where = FileLine();
  // The address that the next echo has to name. It moves on with each byte: a record of two bytes
  // at 0x0100 expects 0100, then 0101.
  m_run.Address = record.Address();
  m_engine.SendChunk(record.Header());
  if (const Verdict end = m_engine.CheckQuiet("the header of " + where)) return end;
  for (int k = 1; k <= n; ++k) {
    const quint8 value = record.DataByte(k);
    m_engine.SendHexByte(value);
    // Added before the echo is judged, so the sum covers every byte sent, even one whose echo ends
    // the run.
    m_checksum += value;
    if (const Verdict end = m_engine.CheckByteEcho(
            QStringLiteral("data byte %1 of %2").arg(QString::number(k), where)))
      return end;
    m_run.Reply.clear();
    ++m_run.Address;
  }
  m_engine.SendHexByte(record.Checksum());
  m_engine.SendReturn();
  return m_engine.CheckQuiet("the checksum and CR of " + where);
}

// No byte is echoed in this mode; silence after the line and again after the CR is the only sign
// of acceptance. The data therefore joins the sum only once the line has passed.
Verdict ProgrammingDialogue::DataRecordLine(const HexRecord& record) {
  const int n = record.Count();
  const QString where = FileLine();
  m_engine.SendChunk(record.Line());
  if (const Verdict end = m_engine.CheckQuiet(where)) return end;
  for (int k = 1; k <= n; ++k) m_checksum += record.DataByte(k);
  m_engine.SendHexByte(record.Checksum());
  m_engine.SendReturn();
  return m_engine.CheckQuiet("the repeated checksum and CR of " + where);
}

// From the end record on no wait is aborted: their ends need no look.
Outcome ProgrammingDialogue::EndRecord(const HexRecord& record) {
  // Any line that is neither data nor the end record stops the run here, before the burn command,
  // and nothing of it is sent.
  if (!record.IsEndRecord()) return Failed(Outcome::BadFinalLine);
  // Once the end record is out the Pod checks and burns: an ESC would not undo that.
  m_engine.HeedAbort(nullptr);
  m_engine.SendChunk(record.Line());
  m_engine.WaitForLength(PodInterface::ChecksumAnswerLength, PodInterface::ChecksumLimit);
  const QByteArray& reply = m_run.Reply;
  // Silence and a broken answer are different outcomes: nothing at all is NoFinalChecksum, while
  // "(12" is Uninterpretable.
  if (reply.isEmpty()) return Failed(Outcome::NoFinalChecksum);
  if (reply.size() < PodInterface::ChecksumAnswerLength ||
      reply.front() != PodInterface::ChecksumMark)
    return Failed(Outcome::Uninterpretable);
  // Columns count from 1, with the mark in the first: "(1A2B" gives "1A2B".
  const QByteArrayView digits =
      RecordField(reply, PodInterface::ChecksumColumn, PodInterface::ChecksumDigits);
  const auto checksum = HexValue(digits);
  if (!checksum)
    throw UploadError(QStringLiteral("The Pod answered the end record with %1, where \"(\" should "
                                     "be followed by its checksum in four hexadecimal digits.")
                          .arg(VisibleBytes(reply)));
  // A copy, because digits points into the reply, which is cleared below. It is stored before the
  // comparison so that a mismatch can be reported with the Pod's own sum.
  m_podSum = digits.toByteArray();
  if (*checksum != m_checksum) return Failed(Outcome::BadChecksum);
  m_engine.Pause(PodInterface::ChecksumPause);
  m_run.Reply.clear();

  m_engine.SendChunk(PodInterface::BurnCommand);
  m_engine.SendReturn();
  m_engine.WaitForLength(PodInterface::BurnStarted.size(), PodInterface::BurnStartLimit);
  if (!StartsCaseless(m_run.Reply, PodInterface::BurnStarted))
    return EscapeAndFail(Outcome::BurningNotBegun);
  // Takes off the word alone: dots that came along with it stay in the reply for Burn to count.
  m_run.Reply.remove(0, PodInterface::BurnStarted.size());
  return Burn();
}

Outcome ProgrammingDialogue::Burn() {
  for (;;) {
    m_engine.WaitForReply(PodInterface::DotLimit);
    if (m_run.Reply.isEmpty()) return EscapeAndFail(Outcome::BurningStopped);
    // The character that ends the dots is left in place, as it should be the first of "DONE". From
    // "..DONE" two ticks are counted and "DONE" remains.
    if (m_run.Reply.front() != PodInterface::BurnDot) break;
    m_engine.AddBurn(1);
    m_run.Reply.remove(0, 1);
  }
  m_engine.WaitForLength(PodInterface::BurnDone.size(), PodInterface::DoneLimit);
  if (!StartsCaseless(m_run.Reply, PodInterface::BurnDone))
    return EscapeAndFail(Outcome::Uninterpretable);
  // The bar is set to full outright, however many dots came.
  m_run.BurnTicks = UploadView::BurnBarFull;
  m_engine.AddBurn(0);
  // The index still stands on the end record. With 8 lines and the end record at index 6, 8 > 7
  // holds and the burn ends with the warning.
  const bool extra = m_run.RecordLines->Count() > m_lineIndex + 1;
  return Outcome::Warn(extra ? Outcome::ExtraCommands : Outcome::Burned);
}
