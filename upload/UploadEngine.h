#pragma once

#include "Outcome.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QTimer>

#include <optional>

class Console;
class PodLine;
class UploadView;
struct UploadRun;

// How a wait ended: its condition held or its limit passed, or a press of Abort Programming
// ended it (UploadEngine::HeedAbort).
enum class WaitEnd { Done, Aborted };

// What a check found: nothing, when the Pod answered as the run needs; otherwise the outcome
// that ends the run, for the dialogue to fix.
using Verdict = std::optional<Outcome>;

// The sends, progress counters, timed waits and reply checks that a programming run is
// written in. Every wait calls the run's Pump before each test of its condition; a timer
// wakes Pump in time for the limit, so a Pump that blocks for events never oversleeps.
class UploadEngine {
 public:
  UploadEngine(UploadRun& run, PodLine& com, Console& console, UploadView& view);

  void AddSent(int n);
  void AddBurn(int n);
  void SendChunk(QByteArrayView text);
  void SendHexByte(quint8 value);
  void SendReturn();

  // Every wait ends the run by throwing LineLostError when the line dies before its condition
  // holds.
  // A reply that breaks the silence or answers a byte is judged as the Pod's error report; one
  // that holds no error code throws UploadError saying what was sent (after, byte) and heard.
  // A press of Abort Programming in their waits is the verdict Aborted.
  Verdict CheckQuiet(const QString& after);
  Verdict CheckByteEcho(const QString& byte);
  // The two digits of the Pod's error report as it wrote them; empty until one has been read.
  const QByteArray& PodCode() const { return m_podCode; }

  WaitEnd WaitForReply(quint32 limit);
  WaitEnd WaitForLength(qsizetype m, quint32 limit);
  WaitEnd WaitWhileAwaiting(quint32 limit);
  WaitEnd Pause(quint32 limit);

  // From now on a wait whose Pump leaves *abortRequested set ends at once, Aborted; nullptr lets
  // every wait run its course again.
  void HeedAbort(const bool* abortRequested) { m_abortRequested = abortRequested; }

 private:
  template <typename Condition>
  WaitEnd Wait(quint32 limit, Condition done);
  bool LineLost() const;
  bool IsAddressEcho() const;
  Outcome PodErrorReport(const QString& heard);

  UploadRun& m_run;
  PodLine& m_com;
  Console& m_console;
  UploadView& m_view;
  QTimer m_wake;
  QByteArray m_lastSent;  // for a lost line's text: what the Pod was answering
  const bool* m_abortRequested = nullptr;
  QByteArray m_podCode;
};
