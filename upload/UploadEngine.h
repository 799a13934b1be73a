#pragma once

#include <QByteArrayView>
#include <QTimer>

class Console;
class SerialLink;
class UploadView;
struct UploadRun;

// The sends, progress counters, timed waits and reply checks that a programming run is
// written in. Every wait calls the run's Pump before each test of its condition; a timer
// wakes Pump in time for the limit, so a Pump that blocks for events never oversleeps.
class UploadEngine {
 public:
  UploadEngine(UploadRun& run, SerialLink& com, Console& console, UploadView& view);

  void AddSent(int n);
  void AddBurn(int n);
  void SendChunk(QByteArrayView text);
  void SendHexByte(quint8 value);
  void SendReturn();

  bool CheckQuiet();
  bool CheckByteEcho();

  void WaitForReply(quint32 limit);
  void WaitForLength(qsizetype m, quint32 limit);
  void WaitWhileAwaiting(quint32 limit);
  void Pause(quint32 limit);

 private:
  template <typename Condition>
  void Wait(quint32 limit, Condition done);
  bool IsAddressEcho() const;
  void TakePodErrorCode();

  UploadRun& m_run;
  SerialLink& m_com;
  Console& m_console;
  UploadView& m_view;
  QTimer m_wake;
};
