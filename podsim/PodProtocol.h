#pragma once

#include "PodBehaviour.h"
#include "RecordReader.h"

#include <QByteArray>

class PodOutput;

// The Pod's side of the console and of the programming dialogue, as a state machine fed one
// received character at a time. It keeps no clock: its replies, and the silences between the
// burn's dots, go to a PodOutput.
//
// Console mode: text up to CR is a command line ("H", "V", "?", "PROGRAM=", a lone CR), "|"
// asks for program mode. Program mode: "V" asks for the version, ":" begins a record, "/0000"
// CR starts the burn, after which the Pod is back in console mode. After an error report it
// ignores everything but ESC. ESC, in any state, drops what is still to be sent and returns to
// console mode; a Pod set to reply to it does so after its delay, ahead of anything else.
class PodProtocol {
 public:
  enum class State { Console, Program, Record, BurnCommand, Halted };

  PodProtocol(const PodBehaviour& behaviour, PodOutput& output);

  // Starts over in console mode with this behaviour.
  void Reset(const PodBehaviour& behaviour);
  void Feed(const QByteArray& bytes);
  void Feed(char c);

  bool InProgramMode() const { return m_state != State::Console; }
  // 16-bit sum of the data bytes received since program mode began.
  quint16 DataSum() const { return m_dataSum; }

 private:
  void FeedConsole(char c);
  void ConsoleLine(const QByteArray& line);
  void Bar();
  void EnterProgramMode();
  void LeaveProgramMode();
  void FeedProgram(char c);
  void FeedRecord(char c);
  void FeedBurnCommand(char c);
  void AnswerEndRecord();
  void Burn();
  void SendLines(const QByteArrayList& lines);
  // The report of a fault of this kind at the current record (and byte), if one is set;
  // sends it and halts.
  bool Report(FaultKind kind, int byte = -1);
  void ReportAndHalt(const QByteArray& report);

  PodBehaviour m_behaviour;
  PodOutput& m_output;
  bool m_wholeLines = false;

  State m_state = State::Console;
  QByteArray m_line;     // console: the command line so far; burn command: the command so far
  int m_bars = 0;        // "|"s seen in console mode since program mode was last left
  bool m_armed = false;  // "PROGRAM=" CR has come since program mode was last left
  int m_versionsAnswered = 0;
  int m_recordIndex = 0;
  quint16 m_dataSum = 0;
  RecordReader m_record;
};
