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
  m_wake.setTimerType(Qt::PreciseTimer);
}

void UploadEngine::AddSent(int n) {
  m_run.SentChars += n;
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
  m_run.SentChars += 1;
  m_console.ExpectReply();
  m_run.BytesSent += PodInterface::LineEnd.size();
  m_lastSent = PodInterface::LineEnd.toByteArray();
  m_com.Send(m_lastSent);
}

template <typename Condition>
void UploadEngine::Wait(quint32 limit, Condition done) {
  m_run.WaitStart = TickCounter::Now();
  for (;;) {
    // A condition that already holds needs one Pump that takes what is pending, not one that
    // blocks for the next event.
    const quint32 elapsed = TickCounter::ElapsedSince(m_run.WaitStart);
    m_wake.start(done() || elapsed > limit ? 0 : static_cast<int>(limit - elapsed + 1));
    m_run.Pump();
    if (m_abortRequested && *m_abortRequested) {
      m_wake.stop();
      throw AbortHeeded();
    }
    if (done()) break;
    // Nothing more can come on a line that has died: the run ends now, not at the wait's limit,
    // and what the Pod did not say (a silence, a short reply) says nothing of the Pod.
    if (LineLost()) {
      m_wake.stop();
      throw LineLostError(QStringLiteral("The line to the Pod was lost after Kestrel sent %1: %2")
                              .arg(VisibleBytes(m_lastSent), m_com.StopReason())
                              .toStdString());
    }
    if (TickCounter::ElapsedSince(m_run.WaitStart) > limit) break;
  }
  m_wake.stop();
}

bool UploadEngine::LineLost() const { return !m_com.StopReason().isEmpty(); }

void UploadEngine::WaitForReply(quint32 limit) {
  Wait(limit, [this] { return !m_run.Reply.isEmpty(); });
}

void UploadEngine::WaitForLength(qsizetype m, quint32 limit) {
  Wait(limit, [this, m] { return m_run.Reply.size() >= m; });
}

void UploadEngine::WaitWhileAwaiting(quint32 limit) {
  Wait(limit, [this] { return !m_console.AwaitingReply(); });
}

void UploadEngine::Pause(quint32 limit) {
  Wait(limit, [] { return false; });
}

void UploadEngine::TakePodErrorCode(const QString& heard) {
  const QByteArrayView digits =
      RecordField(m_run.Reply, PodInterface::ErrorCodeColumn, PodInterface::ErrorCodeDigits);
  const auto code = HexValue(digits);
  if (!code)
    throw UploadError(QStringLiteral("%1, which is no error report: characters 9 and 10 of a "
                                     "report give its error code in hexadecimal.")
                          .arg(heard)
                          .toStdString());
  m_run.Ending = Outcome::Pod(static_cast<quint8>(*code));
  m_podCode = digits.toByteArray();
}

bool UploadEngine::CheckQuiet(const QString& after) {
  WaitForReply(PodInterface::SilenceLimit);
  if (m_run.Reply.isEmpty()) return true;
  Pause(PodInterface::ErrorReportRest);
  TakePodErrorCode(QStringLiteral("After %1 the Pod should stay silent, but it sent %2")
                       .arg(after, VisibleBytes(m_run.Reply)));
  return false;
}

bool UploadEngine::IsAddressEcho() const {
  const QByteArray& reply = m_run.Reply;
  constexpr qsizetype digits = PodInterface::EchoAddressDigits;
  if (reply.size() < PodInterface::ByteEchoLength) return false;
  if (!std::all_of(reply.cbegin(), reply.cbegin() + digits, IsHexDigit)) return false;
  return !IsHexDigit(reply[digits]) && reply[digits] != '\0';
}

bool UploadEngine::CheckByteEcho(const QString& byte) {
  WaitForLength(PodInterface::ByteEchoLength, PodInterface::ByteEchoLimit);
  if (IsAddressEcho()) {
    if (HexToInt(RecordField(m_run.Reply, PodInterface::EchoAddressColumn,
                             PodInterface::EchoAddressDigits)) == m_run.Address)
      return true;
    m_run.Ending = Outcome::Program(Outcome::BadAddress);
    return false;
  }
  if (m_run.Reply.size() == PodInterface::ByteErrorReportLength) {
    const QString address = QString::fromLatin1(HexWord(m_run.Address));
    TakePodErrorCode(QStringLiteral("The Pod answered %1 with %2, not the echo of its address %3")
                         .arg(byte, VisibleBytes(m_run.Reply), address));
    return false;
  }
  m_run.Ending = Outcome::Program(Outcome::Uninterpretable);
  return false;
}
