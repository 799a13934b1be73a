#include "PodCommandLine.h"

#include "PodReplies.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <utility>

namespace PodCommandLine {

namespace {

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

// Reads the options one by one and keeps the first error.
class Reader {
 public:
  Reader(const QCommandLineParser& parser, QString& error) : m_parser(parser), m_error(error) {}

  bool Ok() const { return m_error.isEmpty(); }
  bool Set(const char* name) const { return m_parser.isSet(QLatin1String(name)); }

  void Number(const char* name, int& target, int minimum) {
    if (!Set(name)) return;
    bool ok = false;
    const int value = m_parser.value(QLatin1String(name)).toInt(&ok);
    if (ok && value >= minimum)
      target = value;
    else
      Fail(name, QStringLiteral("a whole number from %1 on").arg(minimum));
  }

  void Text(const char* name, QByteArray& target) {
    if (Set(name) && !DecodeEscapes(m_parser.value(QLatin1String(name)), target))
      Fail(name, "text with valid escapes");
  }

  void Lines(const char* name, const char* none, QByteArrayList& target) {
    if (Set(none)) target.clear();
    if (!Set(name)) return;
    target.clear();
    for (const QString& line : m_parser.values(QLatin1String(name))) {
      QByteArray bytes;
      if (!DecodeEscapes(line, bytes)) return Fail(name, "text with valid escapes");
      target << bytes;
    }
  }

  template <typename Enum, std::size_t N>
  void Pick(const char* name, const Choice (&choices)[N], Enum& target) {
    if (!Set(name)) return;
    int value = 0;
    if (FindChoice(choices, m_parser.value(QLatin1String(name)), value))
      target = Enum(value);
    else
      Fail(name, ChoiceNames(choices));
  }

  void Fail(const char* name, const QString& expected) {
    if (m_error.isEmpty())
      m_error = QStringLiteral("--%1 \"%2\": expected %3")
                    .arg(QLatin1String(name),
                         m_parser.values(QLatin1String(name)).join(QLatin1Char(' ')), expected);
  }

  const QCommandLineParser& m_parser;
  QString& m_error;
};

QCommandLineOption Option(const char* name, const QString& description,
                          const char* valueName = nullptr, const QString& defaultValue = {}) {
  // The default goes into the text: Qt's help does not show it.
  QCommandLineOption option(QLatin1String(name),
                            defaultValue.isEmpty()
                                ? description
                                : description + QStringLiteral(" Default: ") + defaultValue + '.');
  if (valueName) option.setValueName(QLatin1String(valueName));
  return option;
}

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
      "back in console mode. ESC always stops what is being sent and leaves program mode.\n"
      "After an error report the Pod ignores everything but ESC.\n"
      "\n"
      "Texts take the escapes \\r \\n \\t \\e (ESC) \\0 \\\\ and \\xNN.");
}

void AddOptions(QCommandLineParser& parser) {
  const PodBehaviour d;
  parser.addOptions({
      Option("baud", "Pace the output at RATE baud, 10 bit times a character; 0: no pacing.",
             "rate", QString::number(d.output.baud)),
      Option("pieces", "Send every reply in pieces of N characters; 0: in one burst.", "n",
             QString::number(d.output.pieceSize)),
      Option("piece-gap", "Milliseconds between pieces (the program's read ends after a 5 ms gap).",
             "ms", QString::number(d.output.pieceGapMs)),

      Option("greeting", "A line answering \"H\" CR; repeat for several lines.", "text",
             Shown(d.console.greeting.value(0))),
      Option("no-greeting", "Answer \"H\" CR with nothing."),
      Option("version-line", "A line answering \"V\" CR; repeat for several lines.", "text",
             Shown(d.console.version.value(0))),
      Option("no-version-line", "Answer \"V\" CR with nothing."),
      Option("empty-line-reply", "Text sent for a lone CR in console mode (default: nothing).",
             "text"),

      Option(
          "handshake",
          "When \"|\" is answered: first (the first \"|\"), second (ignores the first, answers the "
          "one "
          "after the ESC), program (only after \"PROGRAM=\" CR; the lone CR and earlier \"|\"s get "
          "nothing), visible (as program, and answers \"PROGRAM=\" CR with --program-reply: the "
          "program fails with NoProgramMode), never.",
          "mode", QStringLiteral("first")),
      Option("prompt", "The answer to \"|\", e.g. \"\\r\\n>\".", "text", Shown(d.handshake.prompt)),
      Option("program-reply", "Visible answer to \"PROGRAM=\" CR for --handshake visible.", "text",
             Shown(d.handshake.programReply)),

      Option("version-answer",
             "Answer to \"V\" in program mode: 2F (byte mode), 30 or 31 (whole lines), "
             "longer (\"30X\"), garbage (\"V\\r\").",
             "text", Shown(d.version.answer)),
      Option("no-version-answer", "Leave \"V\" in program mode unanswered."),
      Option("version-answers", "Answer only the first N \"V\"s of a program mode; -1: all.", "n",
             QString::number(d.version.answerLimit)),
      Option("mode",
             "How the Pod expects data records: auto (as the program will judge the version "
             "answer), byte, line.",
             "mode", QStringLiteral("auto")),

      Option("echo-end", "The character after the 4 address digits of a byte echo.", "char",
             Shown(QByteArray(1, d.records.echoEnd))),
      Option("verify-checksums",
             "Report a record whose checksum byte does not fit, after its CR, with "
             "code " +
                 QStringLiteral("%1.")
                     .arg(d.records.badChecksumCode, 2, 16, QLatin1Char('0'))
                     .toUpper()),
      Option("fault",
             "Inject a failure: KIND@RECORD[.BYTE][=CODE], record and byte counted from 0, code in "
             "hex "
             "(default 3C). Kinds: wrong-address (the byte's echo names the next address), "
             "byte-report "
             "(the byte is answered with the 14-character report \"ERROR   3C  \\r\\n\"), "
             "after-header, "
             "after-line (whole-line mode), after-record (after the record's CR). Repeatable.",
             "fault"),

      Option("checksum", "Answer to the end record: right, wrong (sum + 1), missing, malformed.",
             "answer", QStringLiteral("right")),
      Option("malformed-checksum", "The answer for --checksum malformed.", "text",
             Shown(d.endRecord.malformedText)),

      Option("burn-start", "Answer to \"/0000\" CR (e.g. \"programming\", or a wrong one).", "text",
             Shown(d.burn.start)),
      Option("burn-crlf", "Send CR LF after the burn start answer."),
      Option("dots", "Progress dots during the burn (0: \"DONE\" right away).", "n",
             QString::number(d.burn.dots)),
      Option("dot-interval", "Milliseconds before each dot and before the end text.", "ms",
             QString::number(d.burn.dotIntervalMs)),
      Option("stall-after", "Fall silent after N dots, without end text; -1: never.", "n",
             QString::number(d.burn.stallAfterDots)),
      Option("burn-end", "The text that ends the burn (noise instead of DONE, e.g. \"N0ISE\").",
             "text", Shown(d.burn.end)),

      Option("chaos",
             "Misbehave at random from this seed: at every reply answer right or wrong, in "
             "pieces, late (near a limit), with noise or an error report, not at all, or "
             "vanish from the line (the simulator then stops).",
             "seed"),
      Option("chaos-scale",
             "Divide every chaos delay and burn interval by N, for a program whose "
             "clock runs N times faster.",
             "n", QString::number(d.chaos.timeScale)),
  });
}

bool Read(const QCommandLineParser& parser, PodBehaviour& behaviour, QString& error) {
  error.clear();
  Reader read(parser, error);
  PodBehaviour& b = behaviour;

  read.Number("baud", b.output.baud, 0);
  read.Number("pieces", b.output.pieceSize, 0);
  read.Number("piece-gap", b.output.pieceGapMs, 0);

  read.Lines("greeting", "no-greeting", b.console.greeting);
  read.Lines("version-line", "no-version-line", b.console.version);
  read.Text("empty-line-reply", b.console.emptyLineReply);

  read.Pick("handshake", kHandshakes, b.handshake.mode);
  read.Text("prompt", b.handshake.prompt);
  read.Text("program-reply", b.handshake.programReply);

  read.Text("version-answer", b.version.answer);
  if (read.Set("no-version-answer")) b.version.answer.clear();
  read.Number("version-answers", b.version.answerLimit, -1);
  read.Pick("mode", kModes, b.version.recordMode);

  QByteArray echoEnd(1, b.records.echoEnd);
  read.Text("echo-end", echoEnd);
  bool hexDigit = false;
  PodReplies::HexValue(echoEnd, &hexDigit);
  if (echoEnd.size() == 1 && !hexDigit && echoEnd[0] != '\0')
    b.records.echoEnd = echoEnd[0];
  else
    read.Fail("echo-end", "one character that is neither a hex digit nor NUL");
  b.records.verifyChecksums = read.Set("verify-checksums");
  for (const QString& text : parser.values(QStringLiteral("fault"))) {
    PodFault fault;
    if (!ParseFault(text, fault)) {
      read.Fail("fault", "KIND@RECORD[.BYTE][=CODE] with KIND " + ChoiceNames(kFaults));
      break;
    }
    b.records.faults << fault;
  }

  read.Pick("checksum", kChecksums, b.endRecord.answer);
  read.Text("malformed-checksum", b.endRecord.malformedText);

  read.Text("burn-start", b.burn.start);
  b.burn.lineBreakAfterStart = read.Set("burn-crlf");
  read.Number("dots", b.burn.dots, 0);
  read.Number("dot-interval", b.burn.dotIntervalMs, 0);
  read.Number("stall-after", b.burn.stallAfterDots, -1);
  read.Text("burn-end", b.burn.end);
  if (read.Set("chaos")) {
    bool ok = false;
    b.chaos.seed = parser.value(QStringLiteral("chaos")).toUInt(&ok);
    b.chaos.enabled = ok;
    if (!ok) read.Fail("chaos", "a whole number from 0 to 4294967295");
  }
  read.Number("chaos-scale", b.chaos.timeScale, 1);
  return read.Ok();
}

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
      case '0':
        out += '\0';
        break;
      case '\\':
        out += '\\';
        break;
      case 'x': {
        bool ok = false;
        const int value = PodReplies::HexValue(in.mid(i + 1, 2), &ok);
        if (!ok || i + 2 >= end) return false;
        out += char(value);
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
  if (!match.hasMatch() || !FindChoice(kFaults, match.captured(1), kind)) return false;
  PodFault parsed;
  parsed.kind = FaultKind(kind);
  parsed.record = match.captured(2).toInt();
  if (!match.captured(3).isEmpty()) parsed.byte = match.captured(3).toInt();
  if (!match.captured(4).isEmpty()) parsed.code = quint8(match.captured(4).toInt(nullptr, 16));
  fault = parsed;
  return true;
}

}  // namespace PodCommandLine
