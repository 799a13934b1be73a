/*
 * Sends text, hex bytes and returns to the Pod, waits with a time limit for what comes back, and
 * turns the reply into a verdict. The sends update the run's counters and note the bytes in
 * m_lastSent before passing them to the line. All waits share one loop, which relies on the run's
 * Pump to let the reply, the console state and the abort flag change. The checks wait first and
 * then judge whatever Reply holds, so old characters must be gone, and Address set, before they
 * start.
 */
#include "UploadEngine.h"

#include "ByteNames.h"
#include "Console.h"
#include "HexToInt.h"
#include "Outcome.h"
#include "PodInterface.h"
#include "PodLine.h"
#include "TickCounter.h"
#include "UploadError.h"
#include "UploadRun.h"
#include "UploadView.h"
#include "VisibleBytes.h"

#include <algorithm>
#include <cmath>

UploadEngine::UploadEngine(UploadRun& run, PodLine& com, Console& console, UploadView& view)
    : m_run(run), m_com(com), m_console(console), m_view(view) {
  m_wake.setSingleShot(true);
  // Qt's default coarse timer may be some percent off; a precise one keeps the wake-up close to
  // the limit.
  m_wake.setTimerType(Qt::PreciseTimer);
}

void UploadEngine::AddSent(int n) {
  m_run.SentChars += n;
  // Without a total there is no percentage, and the division would be by zero; the characters
  // still count.
  if (m_run.TotalChars == 0) return;
  // nearbyint keeps the default rounding mode: halves go to the even neighbour.
  const double percent = static_cast<double>(m_run.SentChars) / m_run.TotalChars * 100.0;
  m_view.SetUploadBar(static_cast<int>(std::nearbyint(percent)));
}

void UploadEngine::AddBurn(int n) {
  m_run.BurnTicks += n;
  m_view.SetBurnBar(m_run.BurnTicks);
}

void UploadEngine::SendChunk(QByteArrayView text) {
  const QByteArray bytes = text.toByteArray();
  if (m_run.ShowDetails) m_console.EchoSent(bytes);
  AddSent(static_cast<int>(bytes.size()));
  m_run.BytesSent += bytes.size();
  // Keeps an owned copy, since the caller's view need not outlive the call and a later wait may
  // quote these bytes.
  m_lastSent = bytes;
  m_com.Send(bytes);
}

void UploadEngine::SendHexByte(quint8 value) {
  const QByteArray digits = HexByte(value);
  if (m_run.ShowDetails) m_console.EchoSent(digits);
  AddSent(2);
  m_run.BytesSent += digits.size();
  m_lastSent = digits;
  m_com.Send(digits);
}

void UploadEngine::SendReturn() {
  if (m_run.ShowDetails) m_console.EchoReturn();
  // Counts one character however long LineEnd is, while BytesSent takes its real size. The bar
  // shows it at the next AddSent.
  m_run.SentChars += 1;
  m_console.ExpectReply();
  m_run.BytesSent += PodInterface::LineEnd.size();
  m_lastSent = PodInterface::LineEnd.toByteArray();
  m_com.Send(m_lastSent);
}

// Done also covers a limit that passed, so callers must look at the state itself to tell the two
// apart. An abort noticed after a Pump wins even if the condition came true in that same Pump.
template <typename Condition>
WaitEnd UploadEngine::Wait(quint32 limit, Condition done) {
  const quint32 start = TickCounter::Now();
  for (;;) {
    // A condition that already holds needs one Pump that takes what is pending, not one that
    // blocks for the next event.
    const quint32 elapsed = TickCounter::ElapsedSince(start);
    // The limit counts as passed only when elapsed exceeds it, hence the extra millisecond: with
    // limit 500 and elapsed 120 the timer runs 381 ms and wakes at 501.
    m_wake.start(done() || elapsed > limit ? 0 : static_cast<int>(limit - elapsed + 1));
    m_run.Pump();
    if (m_abortRequested && *m_abortRequested) {
      m_wake.stop();
      return WaitEnd::Aborted;
    }
    // Tested before the line's state, so a reply that came in just before the line died still
    // counts.
    if (done()) break;
    // Nothing more can come on a line that has died: the run ends now, not at the wait's limit,
    // and what the Pod did not say (a silence, a short reply) says nothing of the Pod.
    if (LineLost()) {
      m_wake.stop();
      throw LineLostError(QStringLiteral("The line to the Pod was lost after Kestrel sent %1: %2")
                              .arg(VisibleBytes(m_lastSent), m_com.StopReason()));
    }
    if (TickCounter::ElapsedSince(start) > limit) break;
  }
  m_wake.stop();
  return WaitEnd::Done;
}

bool UploadEngine::LineLost() const { return !m_com.StopReason().isEmpty(); }

WaitEnd UploadEngine::WaitForReply(quint32 limit) {
  return Wait(limit, [this] { return !m_run.Reply.isEmpty(); });
}

WaitEnd UploadEngine::WaitForLength(qsizetype m, quint32 limit) {
  return Wait(limit, [this, m] { return m_run.Reply.size() >= m; });
}

WaitEnd UploadEngine::WaitWhileAwaiting(quint32 limit) {
  return Wait(limit, [this] { return !m_console.AwaitingReply(); });
}

WaitEnd UploadEngine::Pause(quint32 limit) {
  // The condition never holds, so the pause lasts its full limit unless an abort or a lost line
  // ends it.
  return Wait(limit, [] { return false; });
}

Outcome UploadEngine::PodErrorReport(const QString& heard) {
  const QByteArrayView digits =
      RecordField(m_run.Reply, PodInterface::ErrorCodeColumn, PodInterface::ErrorCodeDigits);
  const auto code = HexValue(digits);
  if (!code)
    throw UploadError(QStringLiteral("%1, which is no error report: characters 9 and 10 of a "
                                     "report give its error code in hexadecimal.")
                          .arg(heard));
  // Set only once the digits have converted, so a reply that throws leaves the earlier value in
  // place.
  m_podCode = digits.toByteArray();
  return Outcome::Pod(static_cast<quint8>(*code));
}

Verdict UploadEngine::CheckQuiet(const QString& after) {
  const Outcome aborted = Outcome::Program(Outcome::Aborted);
  if (WaitForReply(PodInterface::SilenceLimit) == WaitEnd::Aborted) return aborted;
  if (m_run.Reply.isEmpty()) return std::nullopt;
  // The first wait ends at the first character; this pause gives the rest of the report time to
  // arrive before its code is read.
  if (Pause(PodInterface::ErrorReportRest) == WaitEnd::Aborted) return aborted;
  return PodErrorReport(QStringLiteral("After %1 the Pod should stay silent, but it sent %2")
                            .arg(after, VisibleBytes(m_run.Reply)));
}

bool UploadEngine::IsAddressEcho() const {
  const QByteArray& reply = m_run.Reply;
  constexpr qsizetype digits = PodInterface::EchoAddressDigits;
  if (reply.size() < PodInterface::ByteEchoLength) return false;
  if (!std::all_of(reply.cbegin(), reply.cbegin() + digits, IsHexDigit)) return false;
  // Another hex digit here would mean a longer number, not an address standing alone.
  return !IsHexDigit(reply[digits]) && reply[digits] != '\0';
}

Verdict UploadEngine::CheckByteEcho(const QString& byte) {
  if (WaitForLength(PodInterface::ByteEchoLength, PodInterface::ByteEchoLimit) == WaitEnd::Aborted)
    return Outcome::Program(Outcome::Aborted);
  // A well-formed echo of another address is a verdict of its own: with Address 0x0010, an echo of
  // 0011 gives BadAddress.
  if (IsAddressEcho()) {
    if (HexToInt(RecordField(m_run.Reply, PodInterface::EchoAddressColumn,
                             PodInterface::EchoAddressDigits)) == m_run.Address)
      return std::nullopt;
    return Outcome::Program(Outcome::BadAddress);
  }
  if (m_run.Reply.size() == PodInterface::ByteErrorReportLength) {
    const QString address = QString::fromLatin1(HexWord(m_run.Address));
    return PodErrorReport(
        QStringLiteral("The Pod answered %1 with %2, not the echo of its address %3")
            .arg(byte, VisibleBytes(m_run.Reply), address));
  }
  // Also reached when the limit passed with an empty or cut-off reply.
  return Outcome::Program(Outcome::Uninterpretable);
}
