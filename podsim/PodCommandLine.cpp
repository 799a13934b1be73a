/*
 * Turns command line options into a PodBehaviour through one table that serves both the help and
 * the reading. AddOptions registers each row with the parser; after the parser has processed the
 * arguments, Read walks the same rows in the same order and lets each row's function store its
 * value through a Field. The Fields of one Read share a single error string that keeps the first
 * failure, so the order of the rows decides which error is reported and which of two competing
 * options has the last word.
 */
#include "PodCommandLine.h"

#include "PodReplies.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <vector>

namespace PodCommandLine {

namespace {

// Holds the enum value as an int, so that one table type and one lookup serve several enums.
struct Choice {
  const char* name;
  int value;
};

const Choice kHandshakes[] = {
    {"first", int(Handshake::AnswerFirst)},
    {"second", int(Handshake::AnswerSecond)},
    {"program", int(Handshake::AfterProgramCommand)},
    {"visible", int(Handshake::VisibleProgramReply)},
    {"never", int(Handshake::Never)},
};
const Choice kModes[] = {{"auto", int(RecordMode::FromVersion)},
                         {"byte", int(RecordMode::Byte)},
                         {"line", int(RecordMode::WholeLine)}};
const Choice kChecksums[] = {{"right", int(ChecksumAnswer::Right)},
                             {"wrong", int(ChecksumAnswer::Wrong)},
                             {"missing", int(ChecksumAnswer::Missing)},
                             {"malformed", int(ChecksumAnswer::Malformed)}};
const Choice kFaults[] = {{"wrong-address", int(FaultKind::WrongEchoAddress)},
                          {"byte-report", int(FaultKind::ByteReport)},
                          {"after-header", int(FaultKind::ReportAfterHeader)},
                          {"after-line", int(FaultKind::ReportAfterLine)},
                          {"after-record", int(FaultKind::ReportAfterRecord)}};

// N is deduced from the table, so a new row needs no count changed. The match is exact and
// case-sensitive, and value stays untouched when nothing matches.
template <std::size_t N>
bool FindChoice(const Choice (&choices)[N], const QString& name, int& value) {
  for (const Choice& choice : choices)
    if (name == QLatin1String(choice.name)) {
      value = choice.value;
      return true;
    }
  return false;
}

template <std::size_t N>
QString ChoiceNames(const Choice (&choices)[N]) {
  QStringList names;
  for (const Choice& choice : choices) names << QLatin1String(choice.name);
  return names.join(QLatin1Char('|'));
}

// Writes bytes in the escapes that DecodeEscapes reads, so a default shown in the help can be
// typed back as an option value. Bytes outside printable ASCII become two-digit hex: 7 is shown as
// \x07.
QString Shown(const QByteArray& bytes) {
  QString text;
  for (char c : bytes) {
    switch (c) {
      case '\r':
        text += QLatin1String("\\r");
        break;
      case '\n':
        text += QLatin1String("\\n");
        break;
      case '\t':
        text += QLatin1String("\\t");
        break;
      case 27:
        text += QLatin1String("\\e");
        break;
      case '\\':
        text += QLatin1String("\\\\");
        break;
      default:
        if (uchar(c) >= 32 && uchar(c) < 127)
          text += QLatin1Char(c);
        else
          text += QStringLiteral("\\x%1").arg(uchar(c), 2, 16, QLatin1Char('0'));
    }
  }
  return QLatin1Char('"') + text + QLatin1Char('"');
}

// One option as it is read: a bad value keeps the first error of the whole command line.
class Field {
 public:
  // The error is held by reference and shared with the Fields of the other rows; parser and error
  // must outlive this object.
  Field(const QCommandLineParser& parser, const char* name, QString& error)
      : m_parser(parser), m_name(QLatin1String(name)), m_error(error) {}

  bool Set() const { return m_parser.isSet(m_name); }
  bool IsSet(const char* other) const { return m_parser.isSet(QLatin1String(other)); }
  QString Value() const { return m_parser.value(m_name); }
  QStringList Values() const { return m_parser.values(m_name); }

  // Unlike the other readers this one writes even when the option is absent, so a target that was
  // true on entry becomes false.
  void Flag(bool& target) const { target = Set(); }

  void Number(int& target, int minimum) {
    if (!Set()) return;
    bool ok = false;
    // toInt also reports text that is no number and values beyond the range of int, so these fail
    // like a value below the minimum.
    const int value = Value().toInt(&ok);
    if (ok && value >= minimum)
      target = value;
    else
      Fail(QStringLiteral("a whole number from %1 on").arg(minimum));
  }

  void Text(QByteArray& target) {
    // DecodeEscapes writes its result only on success, so after a bad escape the target keeps its
    // former value.
    if (Set() && !DecodeEscapes(Value(), target)) Fail("text with valid escapes");
  }

  void Lines(QByteArrayList& target) {
    if (!Set()) return;
    // Lines given on the command line replace the default ones instead of joining them. A bad
    // escape leaves the list with only the lines decoded before it.
    target.clear();
    for (const QString& line : Values()) {
      QByteArray bytes;
      if (!DecodeEscapes(line, bytes)) return Fail("text with valid escapes");
      target << bytes;
    }
  }

  // The table must be the one made for Enum: the int found is cast without a check, and the types
  // would not reveal a mismatch.
  template <typename Enum, std::size_t N>
  void Pick(const Choice (&choices)[N], Enum& target) {
    if (!Set()) return;
    int value = 0;
    if (FindChoice(choices, Value(), value))
      target = Enum(value);
    else
      Fail(ChoiceNames(choices));
  }

  // A later failure does not overwrite an earlier one. A bad rate reads: --baud "x": expected a
  // whole number from 0 on.
  void Fail(const QString& expected) {
    if (m_error.isEmpty())
      m_error = QStringLiteral("--%1 \"%2\": expected %3")
                    .arg(m_name, Values().join(QLatin1Char(' ')), expected);
  }

 private:
  const QCommandLineParser& m_parser;
  const QString m_name;
  QString& m_error;
};

// One option of the command line: how it is shown in --help and how it is read.
struct OptionRow {
  const char* name;
  const char* valueName;  // nullptr: a flag without value
  QString description;
  QString defaultValue;  // shown after the description; empty: nothing shown
  // A plain function pointer: the lambdas in the table may capture nothing and work only on the
  // Field and the behaviour they are given.
  void (*read)(Field& field, PodBehaviour& b);
};

// In the order of --help, which is also the order of reading: the first bad value is reported.
const std::vector<OptionRow>& Rows() {
  // The defaults shown in the help are taken from this default-constructed behaviour, so they
  // follow PodBehaviour.h. The handshake, mode and checksum rows spell theirs out and must be
  // changed by hand.
  static const PodBehaviour d;
  static const std::vector<OptionRow> rows{
      {"baud", "rate", "Pace the output at RATE baud, 10 bit times a character; 0: no pacing.",
       QString::number(d.output.baud),
       [](Field& f, PodBehaviour& b) { f.Number(b.output.baud, 0); }},
      {"pieces", "n", "Send every reply in pieces of N characters; 0: in one burst.",
       QString::number(d.output.pieceSize),
       [](Field& f, PodBehaviour& b) { f.Number(b.output.pieceSize, 0); }},
      {"piece-gap", "ms", "Milliseconds between pieces (the program's read ends after a 5 ms gap).",
       QString::number(d.output.pieceGapMs),
       [](Field& f, PodBehaviour& b) { f.Number(b.output.pieceGapMs, 0); }},

      {"greeting", "text", "A line answering \"H\" CR; repeat for several lines.",
       Shown(d.console.greeting.value(0)),
       [](Field& f, PodBehaviour& b) { f.Lines(b.console.greeting); }},
      {"no-greeting",
       nullptr,
       "Answer \"H\" CR with nothing.",
       {},
       [](Field& f, PodBehaviour& b) {
         // --greeting wins when both are given.
         if (f.Set() && !f.IsSet("greeting")) b.console.greeting.clear();
       }},
      {"version-line", "text", "A line answering \"V\" CR; repeat for several lines.",
       Shown(d.console.version.value(0)),
       [](Field& f, PodBehaviour& b) { f.Lines(b.console.version); }},
      {"no-version-line",
       nullptr,
       "Answer \"V\" CR with nothing.",
       {},
       [](Field& f, PodBehaviour& b) {
         // The --version-line row has been read by now, so without the second test this would
         // throw away the lines it has just stored.
         if (f.Set() && !f.IsSet("version-line")) b.console.version.clear();
       }},
      {"empty-line-reply",
       "text",
       "Text sent for a lone CR in console mode (default: nothing).",
       {},
       [](Field& f, PodBehaviour& b) { f.Text(b.console.emptyLineReply); }},

      {"handshake", "mode",
       "When \"|\" is answered: first (the first \"|\"), second (ignores the first, answers the "
       "one after the ESC), program (only after \"PROGRAM=\" CR; the lone CR and earlier \"|\"s "
       "get nothing), visible (as program, and answers \"PROGRAM=\" CR with --program-reply: the "
       "program fails with NoProgramMode), never.",
       QStringLiteral("first"),
       [](Field& f, PodBehaviour& b) { f.Pick(kHandshakes, b.handshake.mode); }},
      {"prompt", "text", "The answer to \"|\", e.g. \"\\r\\n>\".", Shown(d.handshake.prompt),
       [](Field& f, PodBehaviour& b) { f.Text(b.handshake.prompt); }},
      {"program-reply", "text", "Visible answer to \"PROGRAM=\" CR for --handshake visible.",
       Shown(d.handshake.programReply),
       [](Field& f, PodBehaviour& b) { f.Text(b.handshake.programReply); }},

      {"escape-reply",
       "text",
       "Text sent after each ESC, once --escape-delay has passed; what the Pod answers meanwhile "
       "follows it (default: nothing).",
       {},
       [](Field& f, PodBehaviour& b) { f.Text(b.escape.reply); }},
      {"escape-delay", "ms", "Milliseconds from an ESC to --escape-reply.",
       QString::number(d.escape.delayMs),
       [](Field& f, PodBehaviour& b) { f.Number(b.escape.delayMs, 0); }},

      {"version-answer", "text",
       "Answer to \"V\" in program mode: 2F (byte mode), 30 or 31 (whole lines), longer "
       "(\"30X\"), garbage (\"V\\r\").",
       Shown(d.version.answer), [](Field& f, PodBehaviour& b) { f.Text(b.version.answer); }},
      {"no-version-answer",
       nullptr,
       "Leave \"V\" in program mode unanswered.",
       {},
       [](Field& f, PodBehaviour& b) {
         // Read after --version-answer and without looking at it, so this option wins when both
         // are given, unlike the no-greeting and no-version-line options.
         if (f.Set()) b.version.answer.clear();
       }},
      {"version-answers", "n", "Answer only the first N \"V\"s of a program mode; -1: all.",
       QString::number(d.version.answerLimit),
       [](Field& f, PodBehaviour& b) { f.Number(b.version.answerLimit, -1); }},
      {"mode", "mode",
       "How the Pod expects data records: auto (as the program will judge the version answer), "
       "byte, line.",
       QStringLiteral("auto"),
       [](Field& f, PodBehaviour& b) { f.Pick(kModes, b.version.recordMode); }},

      {"echo-end", "char", "The character after the 4 address digits of a byte echo.",
       Shown(QByteArray(1, d.records.echoEnd)),
       [](Field& f, PodBehaviour& b) {
         // Starts from the present character, so that an absent option passes the check below with
         // its value unchanged.
         QByteArray echoEnd(1, b.records.echoEnd);
         f.Text(echoEnd);
         bool hexDigit = false;
         // Only the success flag matters here: a character that converts as hex could not mark the
         // end of the address digits.
         PodReplies::HexValue(echoEnd, &hexDigit);
         if (echoEnd.size() == 1 && !hexDigit && echoEnd[0] != '\0')
           b.records.echoEnd = echoEnd[0];
         else
           f.Fail("one character that is neither a hex digit nor NUL");
       }},
      {"verify-checksums",
       nullptr,
       "Report a record whose checksum byte does not fit, after its CR, with code " +
           QStringLiteral("%1.").arg(d.records.badChecksumCode, 2, 16, QLatin1Char('0')).toUpper(),
       {},
       [](Field& f, PodBehaviour& b) { f.Flag(b.records.verifyChecksums); }},
      {"fault",
       "fault",
       "Inject a failure: KIND@RECORD[.BYTE][=CODE], record and byte counted from 0, code in hex "
       "(default 3C). Kinds: wrong-address (the byte's echo names the next address), byte-report "
       "(the byte is answered with the 14-character report \"ERROR   3C  \\r\\n\"), after-header, "
       "after-line (whole-line mode), after-record (after the record's CR). Repeatable.",
       {},
       [](Field& f, PodBehaviour& b) {
         // Without the option the list is empty and nothing happens. Each fault is added to those
         // already in the behaviour, and the first malformed one ends the loop.
         for (const QString& text : f.Values()) {
           PodFault fault;
           if (!ParseFault(text, fault))
             return f.Fail("KIND@RECORD[.BYTE][=CODE] with KIND " + ChoiceNames(kFaults));
           b.records.faults << fault;
         }
       }},

      {"checksum", "answer",
       "Answer to the end record: right, wrong (sum + 1), missing, malformed.",
       QStringLiteral("right"),
       [](Field& f, PodBehaviour& b) { f.Pick(kChecksums, b.endRecord.answer); }},
      {"malformed-checksum", "text", "The answer for --checksum malformed.",
       Shown(d.endRecord.malformedText),
       [](Field& f, PodBehaviour& b) { f.Text(b.endRecord.malformedText); }},
      {"checksum-delay", "ms", "Milliseconds the Pod takes before it answers the end record.",
       QString::number(d.endRecord.delayMs),
       [](Field& f, PodBehaviour& b) { f.Number(b.endRecord.delayMs, 0); }},

      {"burn-start", "text", "Answer to \"/0000\" CR (e.g. \"programming\", or a wrong one).",
       Shown(d.burn.start), [](Field& f, PodBehaviour& b) { f.Text(b.burn.start); }},
      {"burn-crlf",
       nullptr,
       "Send CR LF after the burn start answer.",
       {},
       [](Field& f, PodBehaviour& b) { f.Flag(b.burn.lineBreakAfterStart); }},
      {"dots", "n", "Progress dots during the burn (0: \"DONE\" right away).",
       QString::number(d.burn.dots), [](Field& f, PodBehaviour& b) { f.Number(b.burn.dots, 0); }},
      {"dot-interval", "ms", "Milliseconds before each dot and before the end text.",
       QString::number(d.burn.dotIntervalMs),
       [](Field& f, PodBehaviour& b) { f.Number(b.burn.dotIntervalMs, 0); }},
      {"stall-after", "n", "Fall silent after N dots, without end text; -1: never.",
       QString::number(d.burn.stallAfterDots),
       [](Field& f, PodBehaviour& b) { f.Number(b.burn.stallAfterDots, -1); }},
      {"burn-end", "text", "The text that ends the burn (noise instead of DONE, e.g. \"N0ISE\").",
       Shown(d.burn.end), [](Field& f, PodBehaviour& b) { f.Text(b.burn.end); }},

      {"chaos",
       "seed",
       "Misbehave at random from this seed: at every reply answer right or wrong, in pieces, late "
       "(near a limit), with noise or an error report, not at all, or vanish from the line (the "
       "simulator then stops).",
       {},
       [](Field& f, PodBehaviour& b) {
         // Returning here leaves the chaos settings as they were when the option is absent.
         if (!f.Set()) return;
         bool ok = false;
         b.chaos.seed = f.Value().toUInt(&ok);
         // Chaos has a switch of its own because 0 is a valid seed. A seed that does not convert
         // leaves it off.
         b.chaos.enabled = ok;
         if (!ok) f.Fail("a whole number from 0 to 4294967295");
       }},
      {"chaos-scale", "n",
       "Divide every chaos delay and burn interval by N, for a program whose clock runs N times "
       "faster.",
       QString::number(d.chaos.timeScale),
       [](Field& f, PodBehaviour& b) { f.Number(b.chaos.timeScale, 1); }},
  };
  return rows;
}

}  // namespace

QString Description() {
  return QStringLiteral(
      "A simulated Pod on a pseudo-terminal linked as COM<n> in a folder: export the printed\n"
      "KESTREL_COM_DIR, then connect Kestrel to port n. The Pod speaks only when spoken to,\n"
      "prints the traffic (recv: from the program, send: to it) and runs until SIGINT or SIGTERM.\n"
      "\n"
      "Console mode: \"H\" CR and \"V\" CR are answered by CR-terminated lines, \"?\" CR by a "
      "help\n"
      "line, a lone CR by --empty-line-reply; other text is ignored. \"|\" asks for program mode\n"
      "(--handshake) and is answered by the prompt.\n"
      "Program mode: \"V\" is answered by --version-answer, which also decides whether the "
      "program\n"
      "sends records byte by byte (below 30 hex) or whole (--mode overrides). Byte mode: the Pod\n"
      "stays silent after the 9 header characters, answers each 2-digit data byte with the 4\n"
      "digits of its address and --echo-end, stays silent after the checksum digits and CR.\n"
      "Whole-line mode: silent after the line, silent after the repeated checksum digits and CR.\n"
      "\":00000001FF\" is answered with \"(\" and the 16-bit sum of all data bytes (--checksum).\n"
      "\"/0000\" CR starts the burn: --burn-start, --dots dots, then --burn-end; the Pod is then\n"
      "back in console mode. ESC always stops what is being sent and leaves program mode; with\n"
      "--escape-reply the Pod answers it late, ahead of everything it says after it.\n"
      "After an error report the Pod ignores everything but ESC.\n"
      "\n"
      "Texts take the escapes \\r \\n \\t \\e (ESC) \\0 \\\\ and \\xNN.");
}

// Must run before the parser processes the arguments, since Read can only ask for options that are
// registered.
void AddOptions(QCommandLineParser& parser) {
  for (const OptionRow& row : Rows()) {
    // The default goes into the text: Qt's help does not show it.
    QCommandLineOption option(
        QLatin1String(row.name),
        row.defaultValue.isEmpty()
            ? row.description
            : row.description + QStringLiteral(" Default: ") + row.defaultValue + '.');
    // Giving an option a value name is what makes Qt expect a value after it; rows without one
    // stay plain flags.
    if (row.valueName) option.setValueName(QLatin1String(row.valueName));
    parser.addOption(option);
  }
}

// The behaviour should hold the wanted defaults on entry, as most rows change it only when their
// option is set. Reading goes on after a failure, so when this returns false the behaviour may be
// partly changed and should not be used.
bool Read(const QCommandLineParser& parser, PodBehaviour& behaviour, QString& error) {
  // Fail writes only into an empty string: text left from an earlier call would hide new errors
  // and make this call fail.
  error.clear();
  for (const OptionRow& row : Rows()) {
    Field field(parser, row.name, error);
    row.read(field, behaviour);
  }
  return error.isEmpty();
}

// Turns typed escapes into bytes: the five characters \r\n> become CR, LF and ">". An unknown or
// incomplete escape fails the whole text, and bytes is then left as it was.
bool DecodeEscapes(const QString& text, QByteArray& bytes) {
  const QByteArray in = text.toLatin1();
  QByteArray out;
  const qsizetype end = in.size();
  for (qsizetype i = 0; i < end; ++i) {
    const char c = in[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    // Steps onto the character after the backslash; a backslash at the very end has none and is
    // refused.
    if (++i >= end) return false;
    switch (in[i]) {
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'e':
        out += char(27);
        break;
      // Takes exactly one digit and is no octal escape: \012 gives a NUL followed by the text
      // "12".
      case '0':
        out += '\0';
        break;
      case '\\':
        out += '\\';
        break;
      case 'x': {
        bool ok = false;
        const int value = PodReplies::HexValue(in.mid(i + 1, 2), &ok);
        // The second test refuses a single digit, which might convert by itself: in \x4 the x is
        // at index 1 and the end is 3, so 1 + 2 reaches it. In \x41 the end is 4 and the escape is
        // complete.
        if (!ok || i + 2 >= end) return false;
        out += char(value);
        // Moves to the second hex digit; the loop's own step then goes past it.
        i += 2;
        break;
      }
      default:
        return false;
    }
  }
  bytes = out;
  return true;
}

bool ParseFault(const QString& text, PodFault& fault) {
  static const QRegularExpression form(
      QStringLiteral("^([a-z-]+)@(\\d+)(?:\\.(\\d+))?(?:=([0-9A-Fa-f]{1,2}))?$"));
  const QRegularExpressionMatch match = form.match(text);
  int kind = 0;
  // The form accepts any run of lower-case letters and hyphens as a kind, so the name still has to
  // be found in the table.
  if (!match.hasMatch() || !FindChoice(kFaults, match.captured(1), kind)) return false;
  // Starts from PodFault's own defaults, which stand for the parts left out: "after-line@4" keeps
  // byte 0 and code 3C.
  PodFault parsed;
  parsed.kind = FaultKind(kind);
  parsed.record = match.captured(2).toInt();
  if (!match.captured(3).isEmpty()) parsed.byte = match.captured(3).toInt();
  // The form allows at most two hex digits, so the value is at most FF and fits the cast.
  if (!match.captured(4).isEmpty()) parsed.code = quint8(match.captured(4).toInt(nullptr, 16));
  fault = parsed;
  return true;
}

}  // namespace PodCommandLine
