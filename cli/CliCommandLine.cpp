/*
 * Turns the arguments of kestrel-cli into a CliCommandLine and writes the help from the same two
 * tables, so that a command or option added to them is both read and documented. Read first lets
 * Split sort the arguments into option values and positional ones, then settles the command,
 * checks that each option suits it and fills in the fields, with ReadPorts resolving the ports.
 * Errors come back as text with a false result; nothing is printed here. HelpText and HelpHint
 * need only a command, and take Command::None for the program as a whole.
 */
#include "CliCommandLine.h"

#include "RunReport.h"
#include "ScanInt.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

using Command = CliCommandLine::Command;

constexpr int kWidth = 79;       // the help's lines, within an 80-column terminal
constexpr int kTextColumn = 22;  // where an option's description starts
constexpr char kProgram[] = "kestrel-cli";

// Which commands take an option.
enum Takers : unsigned {
  // One bit per command, at the position of its enum value; Read and OptionsHelp build the same
  // bit with 1u << int(command), so a Command value has to stay below the width of unsigned.
  kProgramOnly = 1u << int(Command::Program),
  kCheckToo = kProgramOnly | 1u << int(Command::Check),
  kEvery = kCheckToo | 1u << int(Command::Ports) | 1u << int(Command::None),
};

// One row of the option table. The row's address also serves as the option's identity: Find
// returns it and Parsed uses it as a key, so rows must not be copied or moved.
struct Option {
  const char* Long;
  char Short;         // 0: none
  // Decides how Split reads the option as well: with nullptr any attached value is an error,
  // otherwise a value is required.
  const char* Value;  // what the value is called in the help; nullptr for a switch
  unsigned Takers;
  const char* Help;
};

// The help lists the options in this order, and Suggestion prefers the earlier row when two are
// equally near. Read looks rows up by their long name, so renaming one here means renaming it
// there too.
const Option kOptions[] = {
    {"port", 'p', "N", kProgramOnly,
     "Port to program: a COM number (5, COM5, com5; 0-255) or a device path (/dev/ttyUSB0); "
     "repeat it, or give a list (5,6,7), to program several Pods at once, one process per "
     "port."},
    {"baud", 'b', "RATE", kProgramOnly,
     "Baud rate of the line (default 9600). Kestrel offers the window's rates: 1200, 2400, "
     "4800, 9600, 14400, 19200, 28800 and 57600. Any other positive rate is passed to the "
     "serial driver as given: a pseudo-terminal takes it without a word, a real adapter runs "
     "at the nearest rate its divisor gives."},
    {"log", 0, "FILE", kProgramOnly,
     "Write the run's traffic to FILE: every byte sent and received, in order, each piece with "
     "the milliseconds since the port opened and control characters as <CR>, <ESC> or <hh>; "
     "then the Sent and Received logs side by side, as the window shows them. With several "
     "ports one file per port, the port put into the name before its first dot: traffic.log "
     "gives traffic-COM5.log, traffic-COM6.log, and traffic-dev_ttyUSB0.log for /dev/ttyUSB0."},
    {"history", 0, "FILE", kProgramOnly,
     "Append one JSON line per run (per port) to FILE, the --json object, so that several "
     "benches can share it."},
    {"json", 0, nullptr, kEvery & ~(1u << int(Command::None)),
     "Print one JSON object per run instead of the outcome text and the summary, and a summary "
     "object after several ports; with check, the findings and the summary as one object; with "
     "ports, the list as one JSON object. Whatever goes wrong, each is one JSON object on "
     "standard output."},
    {"send-as-is", 0, nullptr, kProgramOnly,
     "Send the file even when a record in it keeps the Pod from taking it (an extended or start "
     "address): the run sends the data before it and ends with the Pod's own answer. Without it "
     "such a file is refused before the port opens."},
    {"pod-copy", 0, "OUT", 1u << int(Command::Check),
     "Write to OUT the copy of FILE that the Pod takes: its data records at their own 16-bit "
     "addresses and the end record. Nothing is written when data lies at or above 64 KB."},
    {"help", 'h', nullptr, kEvery, "Print this help; after a command, that command's help."},
    {"version", 'v', nullptr, kEvery, "Print the version and the licence."},
};

// The commands and what each takes: the synopsis of --help and of the man page.
struct Form {
  Command Action;
  const char* Name;
  // Shown in the help only. The number of files and the options a command accepts are enforced in
  // Read and by the Takers bits, so a change there has to be repeated in this text.
  const char* Arguments;
  const char* Summary;
};
const Form kForms[] = {
    {Command::Program, "program",
     "--port N [--port M ...] [--baud RATE] [--log FILE] [--history FILE] [--json] "
     "[--send-as-is] FILE",
     "Programs FILE, Intel HEX firmware, into the Pod on port N with the same engine, texts "
     "and wire traffic as the Kestrel window; with several ports, into every Pod at once, one "
     "process per port. The file is checked first, as check does."},
    {Command::Check, "check", "[--json] [--pod-copy OUT] FILE",
     "Checks FILE as a run would read it, without a Pod: every finding with its line, and the "
     "sum of the data bytes that the Pod will answer."},
    {Command::Ports, "ports", "[--json]",
     "Lists every COM number Kestrel knows, with its device, the adapter behind it and who "
     "holds it."},
};

// Command::None has no row in kForms and gives nullptr, which the callers take to mean the program
// as a whole.
const Form* FormOf(Command command) {
  for (const Form& form : kForms)
    if (form.Action == command) return &form;
  return nullptr;
}

// "program, check or ports".
QString CommandNames() {
  QStringList names;
  for (const Form& form : kForms) names << QLatin1String(form.Name);
  // The last name is joined with "or" and the rest with commas, so the table needs at least one
  // row for constLast to be valid.
  return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") +
         names.constLast();
}

// text broken between words into lines of at most kWidth columns, the first starting at column
// start, the others indented by indent.
QString Wrapped(const QString& text, int start, int indent) {
  // Splitting drops repeated blanks, and only blanks separate words. A word too long for a line is
  // never cut; it stands on a line of its own and runs past kWidth.
  QString wrapped;
  int column = start;
  bool lineBegun = false;
  for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    // The 1 is the blank before the word. At column 70 a word of 8 letters still fits, as 70 + 1 +
    // 8 = 79, while one of 9 starts a new line. The first word on a line is exempt, or an overlong
    // word would produce empty lines.
    if (lineBegun && column + 1 + word.size() > kWidth) {
      wrapped += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
      column = indent;
      lineBegun = false;
    }
    if (lineBegun) {
      wrapped += QLatin1Char(' ');
      ++column;
    }
    wrapped += word;
    column += int(word.size());
    lineBegun = true;
  }
  return wrapped;
}

QString OptionHelp(const Option& option) {
  QString names = QStringLiteral("  ");
  if (option.Short != 0) names += QStringLiteral("-%1, ").arg(QLatin1Char(option.Short));
  names += QStringLiteral("--") + QLatin1String(option.Long);
  if (option.Value != nullptr) names += QLatin1Char(' ') + QLatin1String(option.Value);
  // At least two blanks must separate the names from the description. "  -b, --baud RATE" has 17
  // characters, 19 with the blanks, and is padded to column 22; names of more than 20 characters
  // push their description to the next line.
  if (names.size() + 2 > kTextColumn)
    names += QLatin1Char('\n') + QString(kTextColumn, QLatin1Char(' '));
  else
    names = names.leftJustified(kTextColumn);
  return names + Wrapped(QString::fromLatin1(option.Help), kTextColumn, kTextColumn) +
         QLatin1Char('\n');
}

QString OptionsHelp(Command command) {
  QString help = QStringLiteral("Options:\n");
  // Command::None lists the whole table without looking at the bits, so --json appears in the
  // general help although its Takers leave None out.
  for (const Option& option : kOptions)
    if (command == Command::None || option.Takers & (1u << int(command)))
      help += OptionHelp(option);
  return help;
}

QString ProgramStatuses() {
  return QStringLiteral("Exit status of program:\n") + ExitStatusList(kWidth);
}

QString CheckStatuses() {
  return Wrapped(QStringLiteral("Exit status of check: 0 when it finds nothing, 1 for any finding "
                                "(a line a run refuses, a wrong record checksum, Bad Final Line, "
                                "Extra Commands), 6 when the file cannot be read. check "
                                "--pod-copy: 0 once the copy "
                                "is written and read back, 1 when no copy can be, 2 when OUT is "
                                "the firmware or no regular file, 6 when the file cannot be "
                                "read, 8 when OUT cannot be written."),
                 0, 0) +
         QLatin1Char('\n');
}

const QString kPortsStatus = QStringLiteral("Exit status of ports: 0.\n");

// Printed as it stands, not through Wrapped, which would count a newline as a letter of a word.
// The line breaks have to be kept within the width by hand.
constexpr char kDescription[] =
    "Programs Intel HEX firmware into Pods over RS-485 serial lines with the same engine, texts\n"
    "and wire traffic as the Kestrel window, or checks a firmware file without a Pod.\n"
    "\n"
    "Port n is the link COM<n> in the COM folder ($KESTREL_COM_DIR when set, otherwise\n"
    "~/.config/kestrel/com), otherwise /dev/ttyS<n-1>. Every USB serial adapter gets a number\n"
    "there, kept across replugs; ports lists every number with its device. Progress goes to\n"
    "standard error: on a terminal one line redrawn in place, as wide as the terminal (both\n"
    "bars with their time left, fewer parts on a narrow one), otherwise a line for every\n"
    "10 %, then the upload's rate. The outcome's caption and text go to standard output.\n"
    "Ctrl+C, SIGTERM and SIGHUP abort every run at the next step it can, as Abort Programming\n"
    "does: at once up to the end record, after the burn once the end record is out. The\n"
    "outcome, --json and the history say how each run ended; kestrel-cli then ends by that\n"
    "signal, so that a shell loop, make or CI stops too. A second Ctrl+C ends every run at\n"
    "once and leaves the Pods as they are, possibly in program mode. --log writes a\n"
    "regular file only, once the port is open; --history appends to one. program checks the\n"
    "file as check does and refuses one with a record the Pod cannot take (an extended or\n"
    "start address) before the port opens, unless --send-as-is is given.\n"
    "With several ports each run's ending is printed as it happens, then the summary.\n";

// The option that name stands for, or nullptr. name: "port", or "p" for a short one.
const Option* Find(const QString& name, bool isShort) {
  // Names must match exactly, case included. Rows without a short letter are skipped in a short
  // search, so their 0 is never compared with what was typed.
  for (const Option& option : kOptions)
    if (isShort ? option.Short != 0 && name == QLatin1Char(option.Short)
                : name == QLatin1String(option.Long))
      return &option;
  return nullptr;
}

// Edits (a letter put in, left out, changed, or two swapped) that turn a into b.
int Distance(const QString& a, const QString& b) {
  // Works row by row through the table of distances between the beginnings of a and b, keeping
  // three rows: current for i letters of a, previous for i - 1 and before for i - 2, which only
  // the swap needs.
  const qsizetype n = b.size();
  std::vector<int> before(n + 1), previous(n + 1), current(n + 1);
  // Row 0: turning an empty text into the first j letters of b takes j insertions. It is also the
  // answer when a is empty.
  std::iota(previous.begin(), previous.end(), 0);
  for (qsizetype i = 1; i <= a.size(); ++i) {
    current[0] = int(i);
    for (qsizetype j = 1; j <= n; ++j) {
      const int change = a[i - 1] == b[j - 1] ? 0 : 1;
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + change});
      // Two neighbouring letters swapped count as one edit on top of the row two back. For "prot"
      // and "port" this applies at i = 3, j = 3: before[1] is 0 for the shared "p", so the cell
      // becomes 1 where changing both letters would cost 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        current[j] = std::min(current[j], before[j - 2] + 1);
    }
    before = previous;
    previous = current;
  }
  // The rows have already moved on at the end of the loop, so the last one computed is in
  // previous, not in current.
  return previous[n];
}

// ": did you mean --port?" for a near miss of a long option, or nothing.
QString Suggestion(const QString& typed) {
  const Option* nearest = nullptr;
  int best = 0;
  for (const Option& option : kOptions) {
    const QString name = QLatin1String(option.Long);
    // An abbreviation counts as a single edit however much is missing: "hist" suggests --history,
    // though four letters are absent. Three letters are required, since fewer would fit too many
    // names.
    const bool begun = typed.size() >= 3 && name.startsWith(typed);
    const int distance = begun ? 1 : Distance(typed, name);
    // Names of up to four letters allow one edit, longer ones two: "prot" finds port and "vrsoin"
    // finds version. With two edits allowed, a short name would be suggested for words that hardly
    // resemble it.
    if (distance <= (name.size() > 4 ? 2 : 1) && (nearest == nullptr || distance < best)) {
      nearest = &option;
      best = distance;
    }
  }
  if (nearest == nullptr) return {};
  return QStringLiteral(": did you mean --%1?").arg(QLatin1String(nearest->Long));
}

QString Named(const Option& option) { return QStringLiteral("--") + QLatin1String(option.Long); }

struct Parsed {
  // Values stay in the order typed. Read takes the first one of an option that is repeated, except
  // for --port, where all of them count.
  QHash<const Option*, QStringList> values;  // a switch holds one empty value per use
  QStringList positional;
};

// Options and positional arguments, in any order, as typed. After an error the rest is still
// read, so that the command is known.
bool Split(const QStringList& arguments, Parsed& parsed, QString& error) {
  // Keeps the first error and drops later ones. The result of Split is whether error is empty, so
  // the caller has to pass it in empty.
  const auto fail = [&error](const QString& text) {
    if (error.isEmpty()) error = text;
  };
  bool optionsEnded = false;
  // Starts at 1 because the first argument is the program's own name.
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    // A lone "-" is positional, and so is everything after "--", which lets a file name begin with
    // a dash.
    if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument.size() == 1) {
      parsed.positional << argument;
      continue;
    }
    if (argument == QLatin1String("--")) {
      optionsEnded = true;
      continue;
    }
    const bool isShort = !argument.startsWith(QLatin1String("--"));
    QString name = argument.mid(isShort ? 1 : 2);
    // Tells no value from an empty one: "--log=" holds an empty value and does not take the next
    // argument, while "--log" does.
    std::optional<QString> value;
    if (isShort && name.size() > 1) {
      // Whatever follows the letter is its value, so short switches cannot be run together: -hv is
      // read as -h with the value "v" and refused.
      value = name.mid(1);  // -p5
      name.truncate(1);
    } else if (const qsizetype equals = name.indexOf(QLatin1Char('=')); !isShort && equals >= 0) {
      // Only the first equals sign divides, so "--log=a=b" gives the value "a=b". The name is cut
      // before Find, and an unknown option is therefore reported without its value.
      value = name.mid(equals + 1);  // --port=5
      name.truncate(equals);
    }
    const Option* option = Find(name, isShort);
    if (option == nullptr) {
      fail(QStringLiteral("unknown option '%1'%2")
               .arg(isShort ? argument : QStringLiteral("--") + name,
                    isShort ? QString() : Suggestion(name)));
      continue;
    }
    if (option->Value == nullptr) {
      if (value) {
        fail(QStringLiteral("%1 takes no value").arg(Named(*option)));
        continue;
      }
      // The empty entry makes the key exist, which is what isSet in Read looks for.
      parsed.values[option] << QString();
      continue;
    }
    if (!value) {
      if (i + 1 >= arguments.size()) {
        fail(QStringLiteral("%1 needs a value (%1 %2)")
                 .arg(Named(*option), QLatin1String(option->Value)));
        continue;
      }
      // The next argument is taken whatever it looks like, even with a leading dash, and the
      // increment keeps the loop from reading it again as an argument of its own.
      value = arguments[++i];
    }
    parsed.values[option] << *value;
  }
  return error.isEmpty();
}

// Flattens repeated --port options and comma lists into one list in the order typed: "-p 5,6 -p 7"
// gives three ports. It stops at the first bad or repeated one, leaving those before it in ports.
// No values at all is no error here; Read reports that.
bool ReadPorts(const QStringList& values, QList<PortArgument>& ports, QString& error) {
  // Each port is resolved once: 255 ports are 32,000 pairs.
  QSet<QString> labels;
  // From each device to the label that first named it, so that the message can quote both names.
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
      // A port with no device to show is compared by label alone; otherwise all such ports would
      // seem to share one empty device.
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

// The order of the steps decides which complaint the user sees: syntax first, then the command,
// options that do not suit it, the number of files and at last the values. After a false result
// the fields set so far stay, of which Action and Json are meant for reporting the error.
bool CliCommandLine::Read(const QStringList& arguments, CliCommandLine& line, QString& error) {
  Parsed parsed;
  // Held back until Action and Json are set; returning at once would lose them for a line such as
  // "check --jsn FILE --json".
  const bool split = Split(arguments, parsed, error);
  // The command is known even when an option is not, so that the hint names its help.
  const QString command = parsed.positional.value(0);
  // Action is written only on a match, so the test for Command::None further down relies on line
  // coming in with that value.
  for (const Form& form : kForms)
    if (command == QLatin1String(form.Name)) line.Action = form.Action;
  // A name that is not in the table makes Find return nullptr, which is never a key, so a
  // misspelling here reads as an option not given and raises no error.
  const auto isSet = [&](const char* name) { return parsed.values.contains(Find(name, false)); };
  // A usage error is told as JSON too when JSON was asked for.
  line.Json = isSet("json");
  if (!split) return false;
  const auto value = [&](const char* name) {
    return parsed.values.value(Find(name, false)).value(0);
  };
  line.Help = isSet("help");
  line.Version = isSet("version");
  // Leaves before the command and its options are judged, so --help works without a command,
  // without a file and beside an option the command does not take. An unknown option has already
  // failed above.
  if (line.Help || line.Version) return true;

  if (command.isEmpty()) {
    error = QStringLiteral("expected a command: %1").arg(CommandNames());
    return false;
  }
  if (line.Action == Command::None) {
    error = QStringLiteral("unknown command \"%1\" (%2)").arg(command, CommandNames());
    return false;
  }
  // The hash has no fixed order, so with several unsuitable options the one named need not be the
  // first typed.
  for (auto it = parsed.values.cbegin(); it != parsed.values.cend(); ++it) {
    if (it.key()->Takers & (1u << int(line.Action))) continue;
    error = line.Action == Command::Ports
                ? QStringLiteral("ports takes no file and no option but --json")
                : QStringLiteral("%1 takes no %2").arg(command, Named(*it.key()));
    return false;
  }
  line.Json = isSet("json");
  if (line.Action == Command::Ports) {
    // The command itself is the first positional argument, so 1 means nothing followed it; below,
    // 2 means the command and one file.
    if (parsed.positional.size() != 1) {
      error = QStringLiteral("ports takes no file and no option but --json");
      return false;
    }
    return true;
  }
  if (parsed.positional.size() != 2) {
    error = QStringLiteral("%1 takes one file").arg(command);
    return false;
  }
  line.File = parsed.positional[1];
  if (line.Action == Command::Check) {
    line.PodCopy = value("pod-copy");
    // Asks isSet as well, because value gives an empty string both for an option left out and for
    // "--pod-copy=".
    if (isSet("pod-copy") && line.PodCopy.isEmpty()) {
      error = QStringLiteral("--pod-copy: expected the name of the copy");
      return false;
    }
    return true;
  }
  line.LogFile = value("log");
  line.History = value("history");
  for (const char* file : {"log", "history"}) {
    if (isSet(file) && value(file).isEmpty()) {
      error = QStringLiteral("--%1: an empty name names no file").arg(QLatin1String(file));
      return false;
    }
  }
  line.SendAsIs = isSet("send-as-is");
  // Resolving ports comes after the cheaper checks on names, and all ports must be good before any
  // is accepted.
  if (!ReadPorts(parsed.values.value(Find("port", false)), line.Ports, error)) return false;
  if (line.Ports.isEmpty()) {
    error = QStringLiteral("program needs at least one --port");
    return false;
  }
  // Without --baud the rate already in line stays. With it any positive number passes, such as
  // 115200, since no list of rates is consulted here.
  if (isSet("baud")) {
    const ScanResult baud = ScanInt(value("baud"));
    if (!baud.IsValid() || baud.Value <= 0) {
      error = QStringLiteral("--baud: expected a positive rate, found \"%1\"").arg(value("baud"));
      return false;
    }
    line.Baud = baud.Value;
  }
  return true;
}

// Gives one command's help, or for Command::None the general help with all commands, exit statuses
// and options.
QString CliCommandLine::HelpText(Command command) {
  if (const Form* form = FormOf(command)) {
    QString help = QStringLiteral("Usage: %1 %2 %3\n\n")
                       .arg(QLatin1String(kProgram), QLatin1String(form->Name),
                            QLatin1String(form->Arguments)) +
                   Wrapped(QString::fromLatin1(form->Summary), 0, 0) + QStringLiteral("\n\n") +
                   OptionsHelp(command) + QLatin1Char('\n');
    if (command == Command::Program) return help + ProgramStatuses();
    if (command == Command::Check) return help + CheckStatuses();
    return help + kPortsStatus;
  }
  // "Usage:" and "or:" lines, which help2man takes for the man page's synopsis.
  QString help;
  // The empty text marks the first round. "Usage:" and "  or: " are both six characters long,
  // which lines the synopses up under each other.
  for (const Form& form : kForms)
    help +=
        QStringLiteral("%1 %2 %3 %4\n")
            .arg(help.isEmpty() ? QStringLiteral("Usage:") : QStringLiteral("  or: "),
                 QLatin1String(kProgram), QLatin1String(form.Name), QLatin1String(form.Arguments));
  help += QLatin1Char('\n') + QLatin1String(kDescription) + QLatin1Char('\n');
  help += QStringLiteral("Commands:\n");
  // Two blanks and a name padded to kTextColumn - 2 = 20 end at column 22, the start that Wrapped
  // is told to count from; the two have to agree or the first line would break at the wrong place.
  for (const Form& form : kForms)
    help += QStringLiteral("  %1%2\n")
                .arg(QString::fromLatin1(form.Name).leftJustified(kTextColumn - 2),
                     Wrapped(QString::fromLatin1(form.Summary), kTextColumn, kTextColumn));
  return help + QLatin1Char('\n') + ProgramStatuses() + CheckStatuses() + kPortsStatus +
         QLatin1Char('\n') + OptionsHelp(Command::None) +
         QStringLiteral("\nA command's own help: kestrel-cli COMMAND --help.\n");
}

QString CliCommandLine::NameOf(Command command) {
  const Form* form = FormOf(command);
  return form != nullptr ? QLatin1String(form->Name) : QString();
}

// The blank belongs to the command's part, so None gives "Try 'kestrel-cli --help'." and Check
// gives "Try 'kestrel-cli check --help'."
QString CliCommandLine::HelpHint(Command command) {
  const Form* form = FormOf(command);
  return QStringLiteral("Try '%1%2 --help'.")
      .arg(QLatin1String(kProgram),
           form != nullptr ? QLatin1Char(' ') + QLatin1String(form->Name) : QString());
}
