#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QMetaType>

// How the simulated Pod behaves in one run. The defaults give a successful programming run
// in byte mode, with every reply in one burst and no pacing.

// When the Pod answers "|" with its prompt and enters program mode.
enum class Handshake {
  AnswerFirst,          // the first "|"
  AnswerSecond,         // ignores the first "|", answers the next (the one after the ESC)
  AfterProgramCommand,  // only once "PROGRAM=" CR has come; the lone CR and earlier "|"s get
                        // nothing
  VisibleProgramReply,  // as AfterProgramCommand, but answers "PROGRAM=" CR with visible text
  Never,                // never enters program mode
};

// How the Pod expects the data records: as its revision in the version answer says
// (PodRevision), or forced.
enum class RecordMode { FromVersion, Byte, WholeLine };

// The answer to the end record ":00000001FF".
enum class ChecksumAnswer {
  Right,      // "(" and the four digits of the 16-bit sum of all data bytes
  Wrong,      // "(" and the digits of the sum plus one
  Missing,    // nothing at all
  Malformed,  // EndRecordOptions::malformedText, "(12" unless set
};

// Where an injected failure strikes.
enum class FaultKind {
  WrongEchoAddress,   // byte mode: the byte's echo names the next address instead
  ByteReport,         // byte mode: the byte is answered with a 14-character error report
  ReportAfterHeader,  // an error report right after the nine header characters
  ReportAfterLine,    // whole-line mode: an error report right after the record line
  ReportAfterRecord,  // an error report right after the record's final CR
};

struct PodFault {
  FaultKind kind = FaultKind::ByteReport;
  int record = 0;      // 0-based index among the records received since program mode began
  int byte = 0;        // 0-based index of the data byte in the record (byte faults only)
  quint8 code = 0x3C;  // the error code at characters 9 and 10 of the report
  QByteArray text;     // the report to send instead of the standard one (see ErrorReport)

  bool operator==(const PodFault&) const = default;
};

struct OutputOptions {
  int baud = 0;         // pacing: 10 bit times per character; 0 writes at once
  int pieceSize = 0;    // 0: each reply in one burst; n: in pieces of n characters ...
  int pieceGapMs = 30;  // ... this far apart (the program's read ends after a 5 ms gap)

  bool operator==(const OutputOptions&) const = default;
};

struct ConsoleOptions {
  QByteArrayList greeting{"KESTREL POD SIMULATOR"};   // lines answering "H" CR, each sent with CR
  QByteArrayList version{"FIRMWARE REVISION 2F"};     // lines answering "V" CR
  QByteArrayList help{"COMMANDS: H V ? PROGRAM= |"};  // lines answering "?" CR
  QByteArray emptyLineReply;                          // sent for a lone CR (none by default)

  bool operator==(const ConsoleOptions&) const = default;
};

struct HandshakeOptions {
  Handshake mode = Handshake::AnswerFirst;
  QByteArray prompt = ">";  // the answer to "|"; blanks and control characters may surround ">"
  QByteArray programReply = "OK\r";  // the visible answer to "PROGRAM=" CR (VisibleProgramReply)

  bool operator==(const HandshakeOptions&) const = default;
};

// What the Pod does after an ESC besides stopping: it may take a while to come back, and say so
// when it has. Whatever it answers meanwhile follows that reply.
struct EscapeOptions {
  QByteArray reply;  // sent delayMs after each ESC; empty: nothing
  int delayMs = 0;

  bool operator==(const EscapeOptions&) const = default;
};

struct VersionOptions {
  QByteArray answer = "2F";  // the answer to "V" in program mode; empty: none
  int answerLimit = -1;      // how many "V"s get an answer in one program mode; -1: all
  RecordMode recordMode = RecordMode::FromVersion;

  bool operator==(const VersionOptions&) const = default;
};

struct RecordOptions {
  char echoEnd = '\r';            // the fifth character of a byte echo; must not be a hex digit
  bool verifyChecksums = false;   // report a record whose checksum byte does not fit ...
  quint8 badChecksumCode = 0x0C;  // ... with this code, after its CR
  QList<PodFault> faults;

  bool operator==(const RecordOptions&) const = default;
};

struct EndRecordOptions {
  ChecksumAnswer answer = ChecksumAnswer::Right;
  QByteArray malformedText = "(12";
  int delayMs = 0;  // the Pod sums up this long before it answers

  bool operator==(const EndRecordOptions&) const = default;
};

struct BurnOptions {
  QByteArray start = "PROGRAMMING";  // the answer to "/0000" CR (any case; anything else is wrong)
  bool lineBreakAfterStart = false;  // CR LF after the start answer
  int dots = 3;
  int dotIntervalMs = 100;  // before each dot, and before the end text
  int stallAfterDots = -1;  // >= 0: falls silent after that many dots, no end text
  QByteArray end = "DONE";  // e.g. noise instead of "DONE"

  bool operator==(const BurnOptions&) const = default;
};

// A Pod that misbehaves at random (ChaosOutput): at every reply it may answer right or wrong,
// in pieces, late, with noise or an error report, not at all, or vanish from the line.
struct ChaosOptions {
  bool enabled = false;
  quint32 seed = 0;   // the same seed gives the same choices for the same traffic
  int timeScale = 1;  // delays divided by this, for a program whose clock runs as much faster

  bool operator==(const ChaosOptions&) const = default;
};

struct PodBehaviour {
  OutputOptions output;
  ConsoleOptions console;
  HandshakeOptions handshake;
  EscapeOptions escape;
  VersionOptions version;
  RecordOptions records;
  EndRecordOptions endRecord;
  BurnOptions burn;
  ChaosOptions chaos;

  bool operator==(const PodBehaviour&) const = default;
};

Q_DECLARE_METATYPE(PodBehaviour)
