/*
 * Turns received characters into queued replies, silences and state changes. Feed deals with ESC
 * itself and hands any other character to the handler of the current state; a halted Pod drops it.
 * A record's characters go through RecordReader, whose steps drive the echoes, the running sum and
 * the configured faults, and the end record is answered from that sum. The record index, the sum
 * and the version count restart on entry to program mode, while the bar count and the armed flag
 * are cleared on leaving it.
 */
#include "PodProtocol.h"

#include "PodOutput.h"
#include "PodReplies.h"
#include "PodRevision.h"

namespace {
constexpr char kEsc = 27;
constexpr qsizetype kLineMax = 256;  // a console line longer than this is cut (Pod's choice)
}  // namespace

PodProtocol::PodProtocol(const PodBehaviour& behaviour, PodOutput& output) : m_output(output) {
  Reset(behaviour);
}

void PodProtocol::Reset(const PodBehaviour& behaviour) {
  m_behaviour = behaviour;
  m_wholeLines = PodRevision::TakesWholeLines(behaviour.version);
  LeaveProgramMode();
}

void PodProtocol::Feed(const QByteArray& bytes) {
  for (char c : bytes) Feed(c);
}

void PodProtocol::Feed(char c) {
  if (c == kEsc) {
    // Drop has to come before the escape reply is queued, or it would discard that reply too.
    m_output.Drop();
    // In console mode only the typed text goes: bars already counted and a PROGRAM= already given
    // still hold.
    if (m_state == State::Console)
      m_line.clear();
    else
      LeaveProgramMode();
    const EscapeOptions& escape = m_behaviour.escape;
    if (!escape.reply.isEmpty()) {
      m_output.Hold(escape.delayMs);
      m_output.Send(escape.reply);
    }
    return;
  }
  switch (m_state) {
    case State::Console:
      return FeedConsole(c);
    case State::Program:
      return FeedProgram(c);
    case State::Record:
      return FeedRecord(c);
    case State::BurnCommand:
      return FeedBurnCommand(c);
    case State::Halted:
      return;
  }
}

// ---- console mode

void PodProtocol::FeedConsole(char c) {
  // A bar acts at once, without CR, and never joins the line, so text typed before an unanswered
  // bar stays.
  if (c == '|') return Bar();
  if (c == '\n') return;
  // The line is emptied before it is handled, so the next one starts clean whichever branch
  // ConsoleLine takes.
  if (c == '\r') return ConsoleLine(std::exchange(m_line, {}));
  if (m_line.size() < kLineMax) m_line += c;
}

void PodProtocol::ConsoleLine(const QByteArray& line) {
  const ConsoleOptions& console = m_behaviour.console;
  if (line == "H") return SendLines(console.greeting);
  if (line == "V") return SendLines(console.version);
  if (line == "?") return SendLines(console.help);
  if (line.isEmpty()) return m_output.Send(console.emptyLineReply);
  if (line == "PROGRAM=") {
    m_armed = true;
    if (m_behaviour.handshake.mode == Handshake::VisibleProgramReply)
      m_output.Send(m_behaviour.handshake.programReply);
  }
  // Any other text is ignored.
}

void PodProtocol::SendLines(const QByteArrayList& lines) {
  QByteArray reply;
  for (const QByteArray& line : lines) reply += line + '\r';
  m_output.Send(reply);
}

void PodProtocol::Bar() {
  ++m_bars;
  bool answer = false;
  switch (m_behaviour.handshake.mode) {
    case Handshake::AnswerFirst:
      answer = true;
      break;
    case Handshake::AnswerSecond:
      answer = m_bars >= 2;
      break;
    case Handshake::AfterProgramCommand:
    case Handshake::VisibleProgramReply:
      answer = m_armed;
      break;
    case Handshake::Never:
      break;
  }
  if (answer) EnterProgramMode();
}

void PodProtocol::EnterProgramMode() {
  m_output.Send(m_behaviour.handshake.prompt);
  m_state = State::Program;
  m_line.clear();
  m_versionsAnswered = 0;
  m_recordIndex = 0;
  m_dataSum = 0;
}

void PodProtocol::LeaveProgramMode() {
  m_state = State::Console;
  m_line.clear();
  m_bars = 0;
  m_armed = false;
}

// ---- program mode

void PodProtocol::FeedProgram(char c) {
  switch (c) {
    case 'V': {
      const VersionOptions& version = m_behaviour.version;
      // A negative limit means no limit; 0 leaves every V unanswered, and 2 answers the first two.
      if (version.answerLimit >= 0 && m_versionsAnswered >= version.answerLimit) return;
      ++m_versionsAnswered;
      return m_output.Send(version.answer);
    }
    case ':':
      m_state = State::Record;
      m_record.Start(m_wholeLines);
      // The reader gets the colon too, as the first character of the record.
      m_record.Feed(c);
      return;
    case '/':
      m_state = State::BurnCommand;
      m_line = "/";
      return;
    case '|':
      return m_output.Send(m_behaviour.handshake.prompt);
    default:
      return;  // blanks, line ends and unknown characters are ignored
  }
}

void PodProtocol::FeedRecord(char c) {
  using Step = RecordReader::Step;
  const Step step = m_record.Feed(c);
  switch (step) {
    case Step::Nothing:
      return;
    case Step::Header:
      Report(FaultKind::ReportAfterHeader);
      return;
    case Step::DataByte: {
      // The sum wraps at 16 bits: FFF0 plus 20 gives 0010. The byte counts even if a fault
      // replaces its echo.
      m_dataSum = quint16(m_dataSum + m_record.ByteValue());
      const int byte = m_record.ByteIndex();
      if (Report(FaultKind::ByteReport, byte)) return;
      quint16 address = m_record.ByteAddress();
      // Each matching fault adds one, so a single fault turns 01A0 into 01A1, and FFFF wraps to
      // 0000.
      for (const PodFault& fault : m_behaviour.records.faults)
        if (fault.kind == FaultKind::WrongEchoAddress && fault.record == m_recordIndex &&
            fault.byte == byte)
          ++address;
      m_output.Send(PodReplies::Echo(address, m_behaviour.records.echoEnd));
      return;
    }
    case Step::LineEnd:
      // Adds the reader's sum for the line in one step and sends no echo, unlike DataByte.
      m_dataSum = quint16(m_dataSum + m_record.DataSum());
      Report(FaultKind::ReportAfterLine);
      return;
    case Step::RecordEnd:
      // Set before reporting, because a report has to overwrite it with Halted.
      m_state = State::Program;
      if (!Report(FaultKind::ReportAfterRecord) && m_behaviour.records.verifyChecksums &&
          !m_record.ChecksumFits())
        ReportAndHalt(PodReplies::ErrorReport(m_behaviour.records.badChecksumCode));
      ++m_recordIndex;
      return;
    case Step::EndRecord:
      m_state = State::Program;
      ++m_recordIndex;
      AnswerEndRecord();
      return;
    case Step::OtherRecord:
    case Step::Malformed:
      m_state = State::Program;  // not part of the dialogue: ignored
      // Ignored records advance the index too, so a fault's record number is a position among all
      // of them.
      ++m_recordIndex;
      return;
  }
}

bool PodProtocol::Report(FaultKind kind, int byte) {
  for (const PodFault& fault : m_behaviour.records.faults) {
    // Without a byte argument the fault's own byte is not compared. The first match in the list
    // wins.
    if (fault.kind != kind || fault.record != m_recordIndex || (byte >= 0 && fault.byte != byte))
      continue;
    ReportAndHalt(fault.text.isEmpty() ? PodReplies::ErrorReport(fault.code) : fault.text);
    return true;
  }
  return false;
}

void PodProtocol::ReportAndHalt(const QByteArray& report) {
  m_output.Send(report);
  m_state = State::Halted;
}

void PodProtocol::AnswerEndRecord() {
  // The silence is queued for Missing as well, and then comes before whatever is sent next.
  m_output.Hold(m_behaviour.endRecord.delayMs);
  switch (m_behaviour.endRecord.answer) {
    case ChecksumAnswer::Right:
      return m_output.Send(PodReplies::ChecksumReply(m_dataSum));
    case ChecksumAnswer::Wrong:
      return m_output.Send(PodReplies::ChecksumReply(quint16(m_dataSum + 1)));
    case ChecksumAnswer::Missing:
      return;
    case ChecksumAnswer::Malformed:
      return m_output.Send(m_behaviour.endRecord.malformedText);
  }
}

// ---- burn

void PodProtocol::FeedBurnCommand(char c) {
  if (c != '\r') {
    if (m_line.size() < kLineMax) m_line += c;
    return;
  }
  // Only the exact text matches; until CR even "|" and ":" are taken as part of the command.
  if (m_line != "/0000") {
    m_state = State::Program;  // an unknown command is ignored
    return;
  }
  Burn();
  LeaveProgramMode();  // the burn runs on from the output queue; ESC stops it
}

void PodProtocol::Burn() {
  const BurnOptions& burn = m_behaviour.burn;
  m_output.Send(burn.lineBreakAfterStart ? burn.start + "\r\n" : burn.start);
  const bool stalls = burn.stallAfterDots >= 0;
  // With 10 dots and a stall after 3, three dots go out and the end text never does. A stall count
  // of 12 sends all ten, still without the end.
  const int dots = stalls ? qMin(burn.dots, burn.stallAfterDots) : burn.dots;
  for (int i = 0; i < dots; ++i) {
    m_output.Hold(burn.dotIntervalMs);
    m_output.Send(".");
  }
  if (stalls) return;
  m_output.Hold(burn.dotIntervalMs);
  m_output.Send(burn.end);
}
