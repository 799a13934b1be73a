/*
 * Takes the Pod through program mode, version, data records, end record and burn. Each step sends
 * through the engine, waits, and judges what has gathered in m_run.Reply, so leftovers must be
 * cleared or consumed before the next answer is judged. A failure fixes m_run.Ending and ends the
 * exchange, or throws. The version decides whether records go byte by byte or as whole lines, and
 * the sum gathered over them must match the Pod's before the burn command goes out.
 */
#include "ProgrammingDialogue.h"

#include "HexRecord.h"
#include "HexToInt.h"
#include "PodInterface.h"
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

// Only the reply is raised to capitals, so word must itself be in capitals.
bool StartsCaseless(const QByteArray& reply, QByteArrayView word) {
  return reply.size() >= word.size() && reply.first(word.size()).toUpper() == word;
}

}  // namespace

ProgrammingDialogue::ProgrammingDialogue(UploadRun& run, UploadEngine& engine, bool& abortRequested)
    : m_run(run), m_engine(engine), m_abortRequested(abortRequested) {}

void ProgrammingDialogue::Fail(Outcome::ProgramCode code) { m_run.Ending = Outcome::Program(code); }

void ProgrammingDialogue::Escape() { m_engine.SendChunk(PodInterface::Escape); }

QString ProgrammingDialogue::FileLine() const {
  return QStringLiteral("line %1").arg(m_run.RecordLines->FileLine(m_run.LineIndex));
}

bool ProgrammingDialogue::ReplyIsPrompt() const {
  return Trimmed(m_run.Reply) == PodInterface::Prompt;
}

void ProgrammingDialogue::Run() {
  m_engine.HeedAbort(&m_abortRequested);
  // Runs on a throw as well, so that no later wait throws AbortHeeded outside this try.
  const auto heedNoMore = qScopeGuard([this] { m_engine.HeedAbort(nullptr); });
  try {
    Exchange();
  } catch (const AbortHeeded&) {
    Escape();
    // Left set, the flag would end the first wait of a later run that shares it.
    m_abortRequested = false;
    Fail(Outcome::Aborted);
  }
}

void ProgrammingDialogue::Exchange() {
  if (!Handshake() || !VersionQuery()) return;
  // The version digits are still in the reply, and CheckQuiet would take them for an error report.
  m_run.Reply.clear();
  for (;;) {
    const HexRecord record(m_run.RecordLines->Line(m_run.LineIndex));
    m_run.ByteCount = record.Count();
    if (!record.IsData()) {
      EndRecord(record);
      return;
    }
    if (!(m_run.ByteMode ? DataRecordBytes(record) : DataRecordLine(record))) return;
    m_run.Facts.DataBytes += m_run.ByteCount;
    m_run.Reply.clear();
    // Moves on only after the record went whole, so after a failure LineIndex still points at the
    // record in transfer.
    ++m_run.LineIndex;
  }
}

bool ProgrammingDialogue::Handshake() {
  m_engine.SendChunk(PodInterface::ProgramModeRequest);
  m_engine.WaitForReply(PodInterface::PromptLimit);
  if (ReplyIsPrompt()) return true;

  // Whatever arrives during the pause is dropped with the reply; otherwise the next wait would end
  // at once on leftovers and compare them with the prompt.
  Escape();
  m_engine.Pause(PodInterface::EscapePause);
  m_run.Reply.clear();
  m_engine.SendChunk(PodInterface::ProgramModeRequest);
  m_engine.WaitForReply(PodInterface::PromptLimit);
  if (ReplyIsPrompt()) return true;

  m_engine.SendReturn();
  // The result is not looked at: whether a line came or the limit passed, the last way in is
  // tried.
  m_engine.WaitWhileAwaiting(PodInterface::LineLimit);

  // The answer to "PROGRAM=" stays in the reply, so any visible answer to it fails the check.
  m_run.Reply.clear();
  m_engine.SendChunk(PodInterface::ProgramCommand);
  m_engine.SendReturn();
  m_engine.Pause(PodInterface::ProgramCommandPause);
  m_engine.SendChunk(PodInterface::ProgramModeRequest);
  m_engine.WaitForReply(PodInterface::PromptLimit);
  if (ReplyIsPrompt()) return true;
  Fail(Outcome::NoProgramMode);
  return false;
}

bool ProgrammingDialogue::VersionQuery() {
  m_run.Reply.clear();
  // The reply is not cleared between attempts, so a digit that comes late still counts towards the
  // two. The limits grow from 30000 ms at the first attempt to 70000 ms at the fifth.
  for (m_run.Attempt = 1; m_run.Attempt <= PodInterface::VersionAttempts; ++m_run.Attempt) {
    m_engine.SendChunk(PodInterface::VersionQuery);
    m_engine.WaitForLength(PodInterface::VersionLength,
                           (m_run.Attempt + 2u) * PodInterface::VersionLimitStep);
    if (JudgeVersion()) return true;
  }
  Fail(Outcome::NoVersion);
  return false;
}

bool ProgrammingDialogue::JudgeVersion() {
  const qsizetype length = m_run.Reply.size();
  if (length < PodInterface::VersionLength) return false;
  if (length == PodInterface::VersionLength) {
    const auto version = HexValue(m_run.Reply);
    if (!version)
      throw UploadError(QStringLiteral("The Pod answered the version query \"V\" with %1, where "
                                       "its firmware version should be two hexadecimal digits.")
                            .arg(VisibleBytes(m_run.Reply))
                            .toStdString());
    // "30" switches to whole lines, while "2F" leaves ByteMode as it was.
    if (*version >= PodInterface::WholeLineVersion) m_run.ByteMode = false;
    m_run.Facts.PodVersion = m_run.Reply;
    return true;
  }
  // A first answer that is too long only causes another query. As the reply is kept, the next
  // attempt judges its first two characters: "31" and more switches to whole lines, "30" and more
  // does not.
  if (m_run.Attempt == 1) return false;
  // A longer answer needs a version above the threshold: the threshold itself keeps bytes.
  const auto version = HexValue(m_run.Reply.first(PodInterface::VersionLength));
  if (!version) return false;
  if (*version > PodInterface::WholeLineVersion) m_run.ByteMode = false;
  m_run.Facts.PodVersion = m_run.Reply.first(PodInterface::VersionLength);
  return true;
}

bool ProgrammingDialogue::DataRecordBytes(const HexRecord& record) {
  const int n = m_run.ByteCount;
  const QString where = FileLine();
  // CheckByteEcho compares each echo with m_run.Address, so it must name the byte just sent. For a
  // record at 0100 the echoes must read 0100, 0101 and so on. After a failure it still names the
  // byte in question, which the outcome's message can show.
  m_run.Address = record.Address();
  m_engine.SendChunk(record.Header());
  if (!m_engine.CheckQuiet("the header of " + where)) return false;
  for (int k = 1; k <= n; ++k) {
    const quint8 value = record.DataByte(k);
    m_engine.SendHexByte(value);
    m_run.Checksum += value;
    if (!m_engine.CheckByteEcho(QStringLiteral("data byte %1 of %2").arg(k).arg(where)))
      return false;
    // The old echo would satisfy the next length wait at once and be checked against the next
    // address.
    m_run.Reply.clear();
    ++m_run.Address;
  }
  m_engine.SendHexByte(record.Checksum());
  m_engine.SendReturn();
  return m_engine.CheckQuiet("the checksum and CR of " + where);
}

bool ProgrammingDialogue::DataRecordLine(const HexRecord& record) {
  const int n = m_run.ByteCount;
  const QString where = FileLine();
  m_engine.SendChunk(record.Line());
  if (!m_engine.CheckQuiet(where)) return false;
  // Added only once the Pod has met the line with silence. No addresses are echoed in this mode,
  // so m_run.Address is left alone.
  for (int k = 1; k <= n; ++k) m_run.Checksum += record.DataByte(k);
  m_engine.SendHexByte(record.Checksum());
  m_engine.SendReturn();
  return m_engine.CheckQuiet("the repeated checksum and CR of " + where);
}

void ProgrammingDialogue::EndRecord(const HexRecord& record) {
  // Judged before any of the line is sent, so a bad last line never leads to a burn command.
  if (!record.IsEndRecord()) return Fail(Outcome::BadFinalLine);
  // Once the end record is out the Pod checks and burns: an ESC would not undo that.
  m_engine.HeedAbort(nullptr);
  m_engine.SendChunk(record.Line());
  m_engine.WaitForLength(PodInterface::ChecksumAnswerLength, PodInterface::ChecksumLimit);
  const QByteArray& reply = m_run.Reply;
  if (reply.isEmpty()) return Fail(Outcome::NoFinalChecksum);
  // An answer "(1A2B" passes, and columns 2 to 5 give 0x1A2B, or 6699, to compare with the sum.
  if (reply.size() < PodInterface::ChecksumAnswerLength ||
      reply.front() != PodInterface::ChecksumMark)
    return Fail(Outcome::Uninterpretable);
  const QByteArrayView digits =
      RecordField(reply, PodInterface::ChecksumColumn, PodInterface::ChecksumDigits);
  const auto checksum = HexValue(digits);
  if (!checksum)
    throw UploadError(QStringLiteral("The Pod answered the end record with %1, where \"(\" should "
                                     "be followed by its checksum in four hexadecimal digits.")
                          .arg(VisibleBytes(reply))
                          .toStdString());
  // digits is only a view into the reply, so it is copied before the reply is cleared. The Pod's
  // sum is kept even when it does not match.
  m_run.Facts.PodSum = digits.toByteArray();
  if (*checksum != m_run.Checksum) return Fail(Outcome::BadChecksum);
  m_engine.Pause(PodInterface::ChecksumPause);
  // BurnStarted is looked for at the very front of the reply, so the checksum answer must be gone
  // first.
  m_run.Reply.clear();

  m_engine.SendChunk(PodInterface::BurnCommand);
  m_engine.SendReturn();
  m_engine.WaitForLength(PodInterface::BurnStarted.size(), PodInterface::BurnStartLimit);
  if (!StartsCaseless(m_run.Reply, PodInterface::BurnStarted)) {
    Escape();
    return Fail(Outcome::BurningNotBegun);
  }
  // Only the word is removed: dots that arrived along with it stay and are counted in Burn.
  m_run.Reply.remove(0, PodInterface::BurnStarted.size());
  Burn();
}

void ProgrammingDialogue::Burn() {
  for (;;) {
    // The limit starts afresh for each dot, so it bounds the silence between dots, not the length
    // of the burn.
    m_engine.WaitForReply(PodInterface::DotLimit);
    if (m_run.Reply.isEmpty()) {
      Escape();
      return Fail(Outcome::BurningStopped);
    }
    // The character stays in the reply, since it should be the first letter of BurnDone.
    if (m_run.Reply.front() != PodInterface::BurnDot) break;
    m_engine.AddBurn(1);
    m_run.Reply.remove(0, 1);
  }
  m_engine.WaitForLength(PodInterface::BurnDone.size(), PodInterface::DoneLimit);
  if (!StartsCaseless(m_run.Reply, PodInterface::BurnDone)) {
    Escape();
    return Fail(Outcome::Uninterpretable);
  }
  // Fills the bar however many dots came; adding 0 only redraws it.
  m_run.BurnTicks = UploadView::BurnBarFull;
  m_engine.AddBurn(0);
  // LineIndex still points at the end record and counts from 0. With five lines and the end record
  // at index 3, 5 > 4 reports extra commands; at index 4 it does not.
  const bool extra = m_run.RecordLines->Count() > m_run.LineIndex + 1;
  m_run.Ending = Outcome::Warn(extra ? Outcome::ExtraCommands : Outcome::Burned);
}
