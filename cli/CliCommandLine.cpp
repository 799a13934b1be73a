#include "CliCommandLine.h"

#include "RunReport.h"
#include "ScanInt.h"

#include <QCommandLineParser>
#include <QHash>
#include <QSet>

namespace {

const QCommandLineOption kPort(
    QStringLiteral("port"),
    QStringLiteral("Port to program: a COM number (5, COM5, com5; 0-255) "
                   "or a device path (/dev/ttyUSB0); repeat it, or "
                   "give a list (5,6,7), to program several Pods at "
                   "once, one process per port."),
    QStringLiteral("port"));
const QCommandLineOption kBaud(
    QStringLiteral("baud"),
    QStringLiteral("Baud rate of the line (default 9600). Kestrel offers the window's rates: "
                   "1200, 2400, 4800, 9600, 14400, 19200, 28800 and 57600. Any other positive "
                   "rate is passed to the serial driver as given: a pseudo-terminal takes it "
                   "without a word, a real adapter runs at the nearest rate its divisor gives."),
    QStringLiteral("rate"));
const QCommandLineOption kLog(QStringLiteral("log"),
                              QStringLiteral("Write the run's traffic to file, Sent and Received "
                                             "side by side; with several ports one file each, "
                                             "named file-COM<n>."),
                              QStringLiteral("file"));
const QCommandLineOption kHistory(QStringLiteral("history"),
                                  QStringLiteral("Append one JSON line per run (per port) to "
                                                 "file, the --json object, so that several "
                                                 "benches can share it."),
                                  QStringLiteral("file"));
const QCommandLineOption kJson(QStringLiteral("json"),
                               QStringLiteral("Print one JSON object per run instead of the "
                                              "outcome text and the summary, and a summary "
                                              "object after several ports; with check, the "
                                              "findings and the summary as one object; with "
                                              "ports, the list as one JSON object."));
const QCommandLineOption kSendAsIs(
    QStringLiteral("send-as-is"),
    QStringLiteral("Send the file even when a record in it keeps the Pod from taking it (an "
                   "extended or start address): the run sends the data before it and ends with "
                   "the Pod's own answer. Without it such a file is refused before the port "
                   "opens."));

// The commands and what each takes: the synopsis of --help and of the man page, and the
// commands a command line that names none is told of.
struct Form {
  const char* Command;
  const char* Arguments;
};
constexpr Form kForms[] = {
    {"program",
     "--port N [--port M ...] [--baud RATE] [--log FILE] [--history FILE] [--json] "
     "[--send-as-is] FILE"},
    {"check", "[--json] FILE"},
    {"ports", "[--json]"},
};

// "program, check or ports".
QString CommandNames() {
  QStringList names;
  for (const Form& form : kForms) names << QLatin1String(form.Command);
  return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") +
         names.constLast();
}

// "Usage:" and "or:" lines, which help2man takes for the man page's synopsis.
QString Synopsis() {
  QString synopsis;
  for (const Form& form : kForms)
    synopsis += QStringLiteral("%1 kestrel-cli %2 %3\n")
                    .arg(synopsis.isEmpty() ? QStringLiteral("Usage:") : QStringLiteral("  or: "),
                         QLatin1String(form.Command), QLatin1String(form.Arguments));
  return synopsis;
}

constexpr char kDescription[] =
    "Programs Intel HEX firmware into Pods over RS-485 serial lines with the same engine, texts\n"
    "and wire traffic as the Kestrel window, or checks a firmware file without a Pod.\n"
    "\n"
    "Port n is the link COM<n> in the COM folder ($KESTREL_COM_DIR when set, otherwise\n"
    "~/.config/kestrel/com), otherwise /dev/ttyS<n-1>. Every USB serial adapter gets a number\n"
    "there, kept across replugs; ports lists every number with its device. Progress goes to\n"
    "standard error: two bars with their time left on a terminal, otherwise a line for every\n"
    "10 %, then the upload's rate. The outcome's caption and text go to standard output.\n"
    "Ctrl+C, SIGTERM and SIGHUP abort every run at the next step it can, as Abort Programming\n"
    "does: at once up to the end record, after the burn once the end record is out. The\n"
    "outcome, --json and the history say how each run ended; kestrel-cli then ends by that\n"
    "signal, so that a shell loop, make or CI stops too. A second Ctrl+C ends every run at\n"
    "once and leaves the Pods as they are, possibly in program mode. --log writes a\n"
    "regular file only, once the port is open; --history appends to one. program checks the\n"
    "file as check does and refuses one with a record the Pod cannot take (an extended or\n"
    "start address) before the port opens, unless --send-as-is is given.\n"
    "With several ports each run's ending is printed as it happens, then the summary.\n"
    "\n"
    "Exit status of program:\n"
    "%1\n"
    "Exit status of check: 0 when it finds nothing, 1 for any finding (a line a run refuses,\n"
    "a wrong record checksum, Bad Final Line, Extra Commands), 6 when the file cannot be read.";

void Configure(QCommandLineParser& parser) {
  parser.setApplicationDescription(
      QString::fromLatin1(kDescription).arg(ExitStatusList(90).chopped(1)));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addOptions({kPort, kBaud, kLog, kHistory, kJson, kSendAsIs});
  parser.addPositionalArgument(QStringLiteral("command"), CommandNames() + '.',
                               QStringLiteral("COMMAND"));
  parser.addPositionalArgument(QStringLiteral("file"),
                               QStringLiteral("Intel HEX firmware file (program and check)."),
                               QStringLiteral("FILE"));
}

bool ReadPorts(const QStringList& values, QList<PortArgument>& ports, QString& error) {
  // Each port is resolved once: 255 ports are 32,000 pairs.
  QSet<QString> labels;
  QHash<QString, QString> labelOfDevice;
  for (const QString& value : values) {
    for (const QString& text : value.split(QLatin1Char(','))) {
      const auto port = PortArgument::Parse(text.trimmed());
      if (!port) {
        error = QStringLiteral(
                    "--port: expected a COM number from 0 to 255 or a device path, found \"%1\"")
                    .arg(text);
        return false;
      }
      const QString label = port->Label();
      if (labels.contains(label)) {
        error = QStringLiteral("--port: %1 is named twice").arg(label);
        return false;
      }
      // Two names of one device: two runs would fight over one line.
      const QString device = port->Device();
      if (!device.isEmpty()) {
        if (const auto earlier = labelOfDevice.constFind(device); earlier != labelOfDevice.cend()) {
          error =
              QStringLiteral("--port: %1 is named twice (%2 and %3)").arg(device, *earlier, label);
          return false;
        }
        labelOfDevice.insert(device, label);
      }
      labels.insert(label);
      ports << *port;
    }
  }
  return true;
}

}  // namespace

bool CliCommandLine::Read(const QStringList& arguments, CliCommandLine& line, QString& error) {
  QCommandLineParser parser;
  Configure(parser);
  if (!parser.parse(arguments)) {
    error = parser.errorText();
    return false;
  }
  line.Help = parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"));
  line.Version = parser.isSet(QStringLiteral("version"));
  if (line.Help || line.Version) return true;

  const QStringList positional = parser.positionalArguments();
  if (positional.value(0) == QLatin1String("ports")) {
    line.Action = Command::Ports;
    line.Json = parser.isSet(kJson);
    if (positional.size() != 1 || parser.isSet(kPort) || parser.isSet(kBaud) ||
        parser.isSet(kLog) || parser.isSet(kHistory) || parser.isSet(kSendAsIs)) {
      error = QStringLiteral("ports takes no file and no option but --json");
      return false;
    }
    return true;
  }
  if (positional.isEmpty()) {
    error = QStringLiteral("expected a command: %1").arg(CommandNames());
    return false;
  }
  if (positional[0] != QLatin1String("program") && positional[0] != QLatin1String("check")) {
    error = QStringLiteral("unknown command \"%1\" (%2)").arg(positional[0], CommandNames());
    return false;
  }
  if (positional.size() != 2) {
    error = QStringLiteral("%1 takes one file").arg(positional[0]);
    return false;
  }
  line.File = positional[1];
  line.Json = parser.isSet(kJson);
  line.LogFile = parser.value(kLog);
  line.History = parser.value(kHistory);
  if (positional[0] == QLatin1String("check")) {
    line.Action = Command::Check;
    if (parser.isSet(kPort) || parser.isSet(kBaud) || parser.isSet(kLog) ||
        parser.isSet(kHistory) || parser.isSet(kSendAsIs)) {
      error = QStringLiteral("check takes no options but --json, only the file");
      return false;
    }
    return true;
  }
  line.Action = Command::Program;
  line.SendAsIs = parser.isSet(kSendAsIs);
  for (const QCommandLineOption* file : {&kLog, &kHistory}) {
    if (parser.isSet(*file) && parser.value(*file).isEmpty()) {
      error = QStringLiteral("--%1: an empty name names no file").arg(file->names().constFirst());
      return false;
    }
  }
  if (!ReadPorts(parser.values(kPort), line.Ports, error)) return false;
  if (line.Ports.isEmpty()) {
    error = QStringLiteral("program needs at least one --port");
    return false;
  }
  if (parser.isSet(kBaud)) {
    const ScanResult baud = ScanInt(parser.value(kBaud));
    if (!baud.IsValid() || baud.Value <= 0) {
      error =
          QStringLiteral("--baud: expected a positive rate, found \"%1\"").arg(parser.value(kBaud));
      return false;
    }
    line.Baud = baud.Value;
  }
  return true;
}

QString CliCommandLine::HelpText() {
  QCommandLineParser parser;
  Configure(parser);
  // Qt's usage line knows one form; the commands have three.
  const QString help = parser.helpText();
  return Synopsis() + QLatin1Char('\n') + help.mid(help.indexOf(QLatin1Char('\n')) + 1);
}
