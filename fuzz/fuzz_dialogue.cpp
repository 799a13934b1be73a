// A whole programming run against a Pod whose replies come from the input, in process: each
// Pump plays the next piece of the reply script into the run's reply and moves the tick counter
// on, so a run of minutes takes microseconds. Every run must end in an outcome or an error, send no
// record after the failure that ended it, send the ESCs its outcome calls for, count what it sent,
// put on the line exactly what it echoed, and leave the line detached.
//
// Input: a file choice (one byte; the last choice takes a length byte and the file's bytes from
// the input), the Pump at which Abort Programming is pressed (one byte, 0: never), then reply
// steps of one byte (how far the clock moves) and one byte (the piece's length) and the piece.

#include "Console.h"
#include "FirmwareFile.h"
#include "FirmwareUploader.h"
#include "HexRecord.h"
#include "HexToInt.h"
#include "ListLog.h"
#include "MemoryFile.h"
#include "OutcomeMessage.h"
#include "ScriptedLine.h"
#include "TickCounter.h"
#include "UploadError.h"
#include "UploadView.h"
#include "WireLog.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>

namespace {

const QByteArray kEsc = "\x1b";
const QByteArray kHandshakes[] = {"|\x1b|\rPROGRAM=\r|", "|\x1b|", "|"};
constexpr long kPumpLimit = 1'000'000;  // far beyond the longest run: more means a hang

const QByteArray kFiles[] = {
    ":0201000012A4A7\r\n:03010200FF0010ED\r\n:00000001FF\r\n",
    ":02FFFF00AA55AA\r\n:00000001FF\r\n:0100000055AA\r\n",
    ":020000040000FA\r\n:00000001FF\r\n",
    ":0101000011ED\r\n:0101010022CB\r\n",
    "; no record lines\r\n\r\n",
    ":02010000ZZ34B7\r\n:00000001FF\r\n",
    ":00000001FF\n",
};
constexpr int kFileChoices = int(std::size(kFiles)) + 1;

// Clock steps at and around every limit of the dialogue.
const quint32 kSteps[] = {0,     1,     5,     10,    99,    100,   101,   199,
                          200,   201,   999,   1000,  1001,  2499,  2500,  2501,
                          9999,  10000, 10001, 19999, 20000, 20001, 29999, 30001,
                          39999, 40001, 49999, 50000, 50001, 69999, 70001, 25};

class RecordingView : public UploadView {
 public:
  int boxes = 0;
  std::optional<Outcome> shown;
  bool DetailsVisible() const override { return true; }
  void SetUploadBar(int) override {}
  void SetBurnBar(int) override {}
  void ShowOutcomeBox(Outcome outcome, const OutcomeMessage&) override {
    ++boxes;
    shown = outcome;
  }
};

// What one Pump saw: how much the run had sent, whether the reply then held anything, and how
// long the run had already waited since it last sent.
struct PumpNote {
  qsizetype wire;
  bool replied;
  quint32 waited;
};

// What a run that met no failure would send from its first record on, in one record mode, with
// the places where a check follows a send. It stops where the file makes the run stop: a field
// that does not convert, a missing line, a bad final line, or the burn command.
struct Expected {
  enum Kind { Header, DataByte, RecordEnd, LineSent, EndSent };
  struct Point {
    qsizetype offset;
    Kind kind;
    quint16 address;
  };
  QByteArray wire;
  QList<Point> points;
  bool reachesBurn = false;
  bool badFinalLine = false;
  bool extraLines = false;

  bool At(qsizetype offset, std::initializer_list<Kind> kinds, quint16* address = nullptr) const {
    for (const Point& point : points)
      if (point.offset == offset &&
          std::find(kinds.begin(), kinds.end(), point.kind) != kinds.end()) {
        if (address) *address = point.address;
        return true;
      }
    return false;
  }
};

QByteArray Hex2(quint8 value) {
  return QByteArray::number(value, 16).toUpper().rightJustified(2, '0');
}

Expected Expect(const FirmwareFile& file, bool byteMode) {
  Expected e;
  const auto mark = [&e](Expected::Kind kind, quint16 address = 0) {
    e.points << Expected::Point{e.wire.size(), kind, address};
  };
  for (qsizetype i = 0; i < file.Count(); ++i) {
    const HexRecord record(file.Line(i));
    const auto count = Converted([&] { return record.Count(); });
    const auto isData = Converted([&] { return record.IsData(); });
    if (!count || !isData) return e;
    if (!*isData) {
      if (!record.IsEndRecord()) {
        e.badFinalLine = true;
        return e;
      }
      e.wire += record.Line().toByteArray();
      mark(Expected::EndSent);
      e.wire += "/0000\r";
      e.reachesBurn = true;
      e.extraLines = file.Count() > i + 1;
      return e;
    }
    const int n = *count;
    if (byteMode) {
      const auto address = Converted([&] { return record.Address(); });
      if (!address) return e;
      e.wire += record.Header().toByteArray();
      mark(Expected::Header);
      for (int k = 1; k <= n; ++k) {
        const auto value = Converted([&] { return record.DataByte(k); });
        if (!value) return e;
        e.wire += Hex2(*value);
        mark(Expected::DataByte, quint16(*address + k - 1));
      }
    } else {
      e.wire += record.Line().toByteArray();
      mark(Expected::LineSent);
      for (int k = 1; k <= n; ++k)
        if (!Converted([&] { return record.DataByte(k); })) return e;
    }
    const auto checksum = Converted([&] { return record.Checksum(); });
    if (!checksum) return e;
    e.wire += Hex2(*checksum) + '\r';
    mark(Expected::RecordEnd);
  }
  return e;
}

// Where the first silence check that heard something lies in the record part: a reply within
// the 200 ms fails the check, so the run may send nothing more after it. The last millisecond
// or two are left out: real time passes beside the shifted clock.
std::optional<qsizetype> FirstReport(const Expected& e, const QList<PumpNote>& notes,
                                     qsizetype prefix) {
  for (const PumpNote& note : notes) {
    const qsizetype at = note.wire - prefix;
    if (note.replied && note.waited <= 198 &&
        e.At(at, {Expected::Header, Expected::RecordEnd, Expected::LineSent}))
      return at;
  }
  return std::nullopt;
}

// Whether the record part of the wire (everything after the version query) fits the outcome,
// for one record mode.
bool RecordsFit(const QByteArray& records, const Expected& e,
                std::optional<std::pair<int, int>> outcome, const OutcomeMessage& message,
                std::optional<qsizetype> report) {
  if (report) {  // a Pod error report, or one too short to hold its code
    return outcome ? outcome->first == 2 && records == e.wire.left(*report) + kEsc
                   : records == e.wire.left(*report);
  }
  const auto tail = [&records](int escapes) {
    return records.endsWith(kEsc.repeated(escapes)) ? std::optional(records.chopped(escapes))
                                                    : std::nullopt;
  };
  if (!outcome) {  // an error ended the run: no ESC, and nothing past where the file stops it
    return e.wire.startsWith(records);
  }
  const auto [kind, code] = *outcome;
  const int escapes = (kind == 0 && code == 0)                  ? 0
                      : (kind == 1 && (code == 6 || code == 7)) ? 2
                                                                : 1;
  std::optional<QByteArray> sent = tail(escapes);
  if (kind == 1 && code == 9 && e.reachesBurn && records == e.wire + kEsc + kEsc) return true;
  if (!sent || !e.wire.startsWith(*sent)) return false;
  const qsizetype end = sent->size();
  const bool whole = end == e.wire.size();
  if (kind == 0) return whole && e.reachesBurn && e.extraLines == (code == 1);
  if (kind == 2) {
    return e.At(end,
                {Expected::Header, Expected::DataByte, Expected::RecordEnd, Expected::LineSent});
  }
  quint16 address = 0;
  switch (code) {
    case 1:
      return e.At(end, {Expected::DataByte}, &address) &&
             message.Text.endsWith(
                 QString::fromLatin1(
                     QByteArray::number(address, 16).toUpper().rightJustified(4, '0')) +
                 '.');
    case 2:
    case 8:
      return e.At(end, {Expected::EndSent});
    case 4:
      return whole && e.badFinalLine;
    case 6:
    case 7:
      return whole && e.reachesBurn;
    case 9:
      return e.At(end, {Expected::EndSent, Expected::DataByte});
    default:
      return false;
  }
}

// A press of Abort Programming ends the wait it comes in, anywhere before the end record: the
// wire stops where the run waited, and the abort's ESC and the report's follow.
bool AbortFits(const QByteArray& wire, const FirmwareFile& file) {
  if (!wire.endsWith(kEsc + kEsc)) return false;
  const QByteArray sent = wire.chopped(2);
  // The handshake waits after "|", the ESC, the second "|", the CR, "PROGRAM=" CR and the last "|".
  for (const qsizetype end : {1, 2, 3, 4, 13, 14})
    if (sent == kHandshakes[0].left(end)) return true;
  for (const QByteArray& form : kHandshakes) {
    if (!sent.startsWith(form)) continue;
    QByteArray rest = sent.mid(form.size());
    int versions = 0;
    while (versions < 5 && rest.startsWith('V')) {
      rest.remove(0, 1);
      ++versions;
    }
    if (versions == 0) continue;
    if (rest.isEmpty()) return true;
    for (const bool byteMode : {true, false}) {
      const Expected e = Expect(file, byteMode);
      if (e.wire.startsWith(rest) && e.At(rest.size(), {Expected::Header, Expected::DataByte,
                                                        Expected::RecordEnd, Expected::LineSent}))
        return true;
    }
  }
  return false;
}

bool WireFits(const QByteArray& wire, const std::optional<FirmwareFile>& file,
              std::optional<std::pair<int, int>> outcome, const OutcomeMessage& message,
              const QList<PumpNote>& notes) {
  // No record lines: the run ends before it takes the details setting, so its ESC is not echoed.
  if (outcome == std::pair(1, 0)) return wire.isEmpty() && file && file->Count() == 0;
  if (!file) return wire.isEmpty();  // the file could not be read: nothing is sent
  if (outcome == std::pair(1, 10)) return AbortFits(wire, *file);
  QByteArray rest = wire;
  bool handshake = false;
  for (const QByteArray& form : kHandshakes) {
    if (rest.startsWith(form)) {
      handshake = form == kHandshakes[0];
      rest.remove(0, form.size());
      break;
    }
  }
  int versions = 0;
  while (versions < 5 && rest.startsWith('V')) {
    rest.remove(0, 1);
    ++versions;
  }
  if (versions == 0)
    return (outcome == std::pair(1, 3) && handshake && rest == kEsc) ||
           (!outcome && rest.isEmpty());
  if (outcome == std::pair(1, 5)) return versions == 5 && rest == kEsc;
  const qsizetype prefix = wire.size() - rest.size();
  for (const bool byteMode : {true, false}) {
    const Expected e = Expect(*file, byteMode);
    if (RecordsFit(rest, e, outcome, message, FirstReport(e, notes, prefix))) return true;
  }
  return false;
}

// Plays the reply script onto the line, one finished read per Pump.
class ScriptedPod {
 public:
  ScriptedPod(const uint8_t* data, size_t size, ScriptedLine& com, FirmwareUploader& uploader,
              const WireLog& sent, int abortAt)
      : m_data(data),
        m_size(size),
        m_com(com),
        m_uploader(uploader),
        m_sent(sent),
        m_abortAt(abortAt) {}

  QList<PumpNote> notes;

  void Pump() {
    if (++m_pumps > kPumpLimit) std::abort();
    if (m_pumps == m_abortAt) m_uploader.AbortRequested = true;
    if (m_at + 2 > m_size) {
      Note(1000);  // the script is over: the Pod stays silent
      return;
    }
    const quint32 step = kSteps[m_data[m_at] % std::size(kSteps)];
    const size_t length = std::min<size_t>(m_data[m_at + 1], m_size - m_at - 2);
    const QByteArray piece(reinterpret_cast<const char*>(m_data + m_at + 2), qsizetype(length));
    m_at += 2 + length;
    // An input holds far less than the line's limit.
    if (!m_com.Arrive(piece)) std::abort();
    Note(step);
  }

 private:
  void Note(quint32 step) {
    if (notes.isEmpty() || notes.last().wire != m_sent.wire.size()) m_waited = 0;
    notes << PumpNote{m_sent.wire.size(), m_com.Taker() && !m_com.Taker()->isEmpty(), m_waited};
    m_waited += step;
    TickCounter::Shift(step);
  }

  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
  long m_pumps = 0;
  ScriptedLine& m_com;
  FirmwareUploader& m_uploader;
  const WireLog& m_sent;
  int m_abortAt;
  quint32 m_waited = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QCoreApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemoryFile memory;
  if (size < 2) return 0;
  size_t at = 0;
  const int choice = data[at++] % kFileChoices;
  QString name;
  if (choice < kFileChoices - 1) {
    const QByteArray& bytes = kFiles[choice];
    name = memory.Write(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
  } else {
    const size_t length = std::min<size_t>(data[at], size - at - 1);
    ++at;
    name = memory.Write(data + at, length);
    at += length;
  }
  if (at >= size) return 0;
  const int abortAt = data[at++];

  ScriptedLine com;
  WireLog sent;
  ListLog received;
  Console console(com, sent, received);
  com.OnLine = [&console](const QByteArray& line) { console.ReceivedLine(line); };
  RecordingView view;
  FirmwareUploader uploader(com, console, view);
  // Files with address records run to the dialogue's own end-of-data judgement, as
  // --send-as-is sends them; the refusal before sending is the firmware_file target's.
  uploader.SendAsIs = true;
  ScriptedPod pod(data + at, size - at, com, uploader, sent, abortAt);

  const UploadResult result = uploader.UploadFirmware(name, [&pod] { pod.Pump(); });

  if (com.Taker() != nullptr) std::abort();
  if (sent.LineCount() != received.LineCount()) std::abort();
  const RunOutcome* finished = result.Finished();
  std::optional<std::pair<int, int>> outcome;
  if (!finished) {
    if (view.boxes != 0) std::abort();
  } else {
    if (view.boxes != 1 || !(view.shown == finished->Ending)) std::abort();
    outcome = {finished->Ending.OutcomeKind, finished->Ending.OutcomeCode};
  }
  // No Commands ends before the details setting is taken: its ESC goes out unechoed.
  const qsizetype unechoed = outcome == std::pair(1, 0) ? 1 : 0;
  if (result.BytesSent != sent.wire.size() + unechoed) std::abort();
  if (com.TakeSent() != sent.wire + (unechoed ? kEsc : QByteArray())) std::abort();
  std::optional<FirmwareFile> file;
  try {
    file.emplace(FirmwareFile::Load(name));
  } catch (const UploadError&) {
  }
  const OutcomeMessage message = finished ? finished->Message : OutcomeMessage();
  if (!WireFits(sent.wire, file, outcome, message, pod.notes)) std::abort();
  return 0;
}
