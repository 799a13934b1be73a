/*
 * Turns the result of a run into what is shown and stored: an exit status, a JSON object, a line
 * of text or a row in a table. RunResult is the common source; ToJson writes it out and FromJson
 * rebuilds it, so a change to a key or its type in one has to be made in the other. The objects
 * for runs, summaries and errors all start from Common, which gives them the same leading fields.
 * For several runs, the status, the summary object and the table all count as burned only those
 * whose Status is Burned.
 */
#include "RunReport.h"

#include "ByteNames.h"
#include "ComName.h"
#include "JsonSchema.h"
#include "OutcomeMessage.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonValue>
#include <QStringList>
#include <QSysInfo>
#include <algorithm>
#include <iterator>

// The header's extern declaration gives this const array external linkage; without it the array
// would be private to this source file. ExitStatusList prints the rows as they stand here and
// breaks the meanings at their spaces, so a literal continued on the next line must keep the space
// at the join.
const ExitStatusMeaning kExitStatusMeanings[9] = {
    {ExitStatus::Burned, "Burned: the Pod burned the whole file"},
    {ExitStatus::SomeNotBurned, "several ports: at least one run did not end in Burned"},
    {ExitStatus::Usage,
     "bad command line, a --baud rate the port refuses (the run ends there, nothing sent), or a "
     "--log or --history name that is not a regular file, is a link not to follow, or names "
     "another of the run's files"},
    {ExitStatus::Warning,
     "warning: burned, but the file has lines after the end record "
     "(\"Extra Commands\")"},
    {ExitStatus::ProgramError,
     "an error found by the program (\"Address Error\", \"Checksum "
     "Error\", \"Abort\", ...)"},
    {ExitStatus::PodError, "an error reported by the Pod (\"Pod Reported Error\")"},
    {ExitStatus::NoOutcome,
     "the run ended by an error without an outcome (the line to the Pod lost, an unreadable "
     "file, a refused record line, no end record, a record the Pod cannot take, a field that "
     "does not convert)"},
    {ExitStatus::PortNotOpened, "the port cannot be opened (\"Can't Connect\")"},
    {ExitStatus::LogNotWritten,
     "the --log or --history file could not be opened (nothing was sent) or written whole; the "
     "outcome is still printed"},
};

QString ExitStatusList(int width) {
  constexpr int kIndent = 5;  // "  N  "
  QString list;
  for (const ExitStatusMeaning& row : kExitStatusMeanings) {
    QString line = QStringLiteral("  %1  ").arg(int(row.Status));
    for (const QString& word : QString::fromLatin1(row.Meaning).split(' ')) {
      // A line longer than kIndent already holds a word. At width 20, "  0  Burned: the Pod" is
      // exactly 20 long and stays, and "burned" starts the next line, indented by 5. A word wider
      // than the room left is put on a line of its own, uncut.
      if (line.size() > kIndent && line.size() + 1 + word.size() > width) {
        list += line + '\n';
        line = QString(kIndent, ' ');
      } else if (line.size() > kIndent) {
        line += ' ';
      }
      line += word;
    }
    list += line + '\n';
  }
  return list;
}

ExitStatus StatusForOutcome(Outcome outcome) {
  switch (outcome.OutcomeKind) {
    case Outcome::Warning:
      // One kind stands for both a clean burn and a burn with a warning, so Succeeded has to tell
      // them apart.
      return outcome.Succeeded() ? ExitStatus::Burned : ExitStatus::Warning;
    case Outcome::PodReported:
      return ExitStatus::PodError;
    default:
      // ProgramFound, and the kinds that nothing names: only the program can have set them.
      return ExitStatus::ProgramError;
  }
}

QString RunResult::OutcomeName() const {
  // An outcome goes before the status: a run that burned but could not write its log has the
  // status LogNotWritten and still gives its outcome's tag. Without an outcome, a refused baud
  // rate falls under "NoOutcome" like the rest.
  if (Ending) return OutcomeTag(*Ending);
  switch (Status) {
    case ExitStatus::PortNotOpened:
      return QStringLiteral("PortNotOpened");
    case ExitStatus::LogNotWritten:
      return QStringLiteral("LogNotWritten");
    default:
      return QStringLiteral("NoOutcome");
  }
}

// Looks at the outcome and not at Status, so it is true for a burn with a warning, and stays true
// when the log could not be written afterwards.
bool RunResult::Burned() const { return Ending && Ending->OutcomeKind == Outcome::Warning; }

QString RunResult::PortLabel() const { return Port >= 0 ? ComName(Port) : PortGiven; }

namespace {

// Any kind without a name: its number is in the outcome's text.
constexpr char kUndefinedKind[] = "Undefined";
// What "Undefined" reads back as: every kind without a name has the same tag.
constexpr quint8 kSomeUndefinedKind = 0xFF;

QJsonValue OrNull(bool present, const QJsonValue& value) {
  return present ? value : QJsonValue(QJsonValue::Null);
}

QString Latin1(const QByteArray& text) { return QString::fromLatin1(text); }

// A clean burn's kind: the kind it shares with a burn that has a warning, named as it is.
constexpr char kSuccessKind[] = "Success";

QString KindWord(Outcome outcome) {
  if (outcome.Succeeded()) return QLatin1String(kSuccessKind);
  const char* name = Outcome::KindName(outcome.OutcomeKind);
  return QLatin1String(name != nullptr ? name : kUndefinedKind);
}

// Reverses KindWord. "Success" gives back the Warning kind that a clean burn shares; the code,
// stored under its own key, completes the outcome.
std::optional<quint8> KindOfWord(const QString& word) {
  if (word == QLatin1String(kUndefinedKind)) return kSomeUndefinedKind;
  if (word == QLatin1String(kSuccessKind)) return quint8(Outcome::Warning);
  return Outcome::KindNamed(word);
}

QJsonObject Common(const char* type, const QDateTime& started) {
  return {{"schema", kJsonSchema},
          {"type", QLatin1String(type)},
          {"started", started.toString(Qt::ISODateWithMs)},
          {"host", QSysInfo::machineHostName()},
          {"kestrel_version", QCoreApplication::applicationVersion()}};
}

}  // namespace

QDateTime LocalNow() {
  const QDateTime now = QDateTime::currentDateTime();
  // A QDateTime in plain local time is written to ISO text without an offset. Converting it to its
  // own offset keeps the clock time and adds the zone: 14:30 in a zone two hours ahead ends in
  // "+02:00".
  return now.toOffsetFromUtc(now.offsetFromUtc());
}

QJsonObject RunResult::ToJson() const {
  QJsonObject object = Common("run", Started);
  object.insert("file", File);
  object.insert("file_size", OrNull(Facts.FileSize >= 0, Facts.FileSize));
  object.insert("file_sha256",
                OrNull(!Facts.FileSha256.isEmpty(), Latin1(Facts.FileSha256.toHex())));
  object.insert("port", OrNull(Port >= 0, Port));
  object.insert("port_given", PortGiven);
  object.insert("device", Device);
  object.insert("pod_version", OrNull(!Facts.PodVersion.isEmpty(), Latin1(Facts.PodVersion)));
  object.insert("records", Facts.Records);
  object.insert("data_bytes", Facts.DataBytes);
  object.insert("kestrel_sum", Latin1(HexWord(Facts.Sum)));
  object.insert("pod_sum", OrNull(!Facts.PodSum.isEmpty(), Latin1(Facts.PodSum)));
  object.insert("status", int(Status));
  if (Ending) {
    object.insert("outcome", OutcomeName());
    object.insert("kind", KindWord(*Ending));
    // The Pod's code as it wrote it; the program's as the box shows it.
    object.insert("code", Ending->OutcomeKind == Outcome::PodReported && !Facts.PodCode.isEmpty()
                              ? Latin1(Facts.PodCode)
                              : Latin1(HexByte(Ending->OutcomeCode)));
  } else {
    // No outcome: the text is the error's own.
    for (const char* key : {"outcome", "kind", "code"})
      object.insert(QLatin1String(key), QJsonValue::Null);
  }
  object.insert("burned", Burned());
  // The caption the plain output prints above the text ("Can't Connect", "Kestrel", ...).
  object.insert("caption", OrNull(!Caption.isEmpty(), Caption));
  object.insert("text", Text);
  object.insert("seconds", Seconds);
  object.insert("bytes_sent", BytesSent);
  // insert replaces the value of a key that is already there, so the numbers written above become
  // null and the keys remain.
  if (!CountsKnown)
    for (const char* key : {"records", "data_bytes", "kestrel_sum", "seconds", "bytes_sent"})
      object.insert(QLatin1String(key), QJsonValue::Null);
  return object;
}

std::optional<RunResult> RunResult::FromJson(const QJsonObject& object) {
  const int schema = object.value("schema").toInt();
  if (schema < kOldestRunSchema || schema > kJsonSchema ||
      object.value("type") != QLatin1String("run"))
    return std::nullopt;
  // The conversions below give 0 or an empty text for a value of the wrong type, so the keys that
  // a run must have are checked for their type first. Keys that may be null, such as "port" and
  // "caption", are not in these lists.
  for (const char* key : {"started", "file", "port_given", "device", "kestrel_sum", "text"})
    if (!object.value(QLatin1String(key)).isString()) return std::nullopt;
  for (const char* key : {"records", "data_bytes", "status", "seconds", "bytes_sent"})
    if (!object.value(QLatin1String(key)).isDouble()) return std::nullopt;
  const auto text = [&](const char* key) { return object.value(QLatin1String(key)).toString(); };
  const auto bytes = [&](const char* key) { return text(key).toLatin1(); };
  RunResult result;
  result.Started = QDateTime::fromString(text("started"), Qt::ISODateWithMs);
  result.File = text("file");
  // ToJson writes null for a port given by its path, and toInt turns that back into -1. The file
  // size is handled the same way.
  result.Port = object.value("port").toInt(-1);
  result.PortGiven = text("port_given");
  result.Device = text("device");
  result.Status = ExitStatus(object.value("status").toInt());
  result.Caption = text("caption");
  result.Text = text("text");
  result.Seconds = object.value("seconds").toDouble();
  result.BytesSent = object.value("bytes_sent").toInteger();
  result.Facts.FileSize = object.value("file_size").toInteger(-1);
  result.Facts.FileSha256 = QByteArray::fromHex(bytes("file_sha256"));
  result.Facts.PodVersion = bytes("pod_version");
  result.Facts.Records = object.value("records").toInt();
  result.Facts.DataBytes = object.value("data_bytes").toInteger();
  result.Facts.Sum = quint16(text("kestrel_sum").toUInt(nullptr, 16));
  result.Facts.PodSum = bytes("pod_sum");
  const std::optional<quint8> kind = KindOfWord(text("kind"));
  bool codeRead = false;
  // The code is hexadecimal text: "1F" reads as 31. A run without an outcome has null here, which
  // becomes an empty text that toUInt does not accept, so Ending stays empty. A code above 0xFF is
  // not taken either, as it would not fit the quint8.
  const uint code = text("code").toUInt(&codeRead, 16);
  if (kind && codeRead && code <= 0xFF) {
    result.Ending = Outcome(*kind, quint8(code));
    // Only a code from the Pod is kept as text too, so that ToJson writes it again in the Pod's
    // own spelling and not as HexByte would.
    if (*kind == Outcome::PodReported) result.Facts.PodCode = bytes("code");
  }
  return result;
}

ExitStatus StatusOfAll(const QList<RunResult>& results) {
  // all_of is true for an empty list, so no runs at all give Burned.
  const bool allBurned = std::all_of(results.cbegin(), results.cend(), [](const RunResult& result) {
    return result.Status == ExitStatus::Burned;
  });
  return allBurned ? ExitStatus::Burned : ExitStatus::SomeNotBurned;
}

QJsonObject SummaryJson(const QDateTime& started, const QString& file,
                        const QList<RunResult>& results, double seconds) {
  QJsonObject object = Common("summary", started);
  QJsonArray notBurned;
  for (const RunResult& result : results)
    if (result.Status != ExitStatus::Burned) notBurned.append(result.PortLabel());
  object.insert("file", file);
  object.insert("runs", results.size());
  // Each run that is not Burned added exactly one entry to the array, so the difference is the
  // number that burned.
  object.insert("runs_burned", results.size() - notBurned.size());
  object.insert("not_burned", notBurned);
  object.insert("status", int(StatusOfAll(results)));
  object.insert("seconds", seconds);
  return object;
}

QJsonObject ErrorJson(const QString& command, const QString& file, ExitStatus status,
                      const QString& text) {
  QJsonObject object = Common("error", LocalNow());
  object.insert("command", OrNull(!command.isEmpty(), command));
  object.insert("file", OrNull(!file.isEmpty(), file));
  object.insert("status", int(status));
  object.insert("text", text);
  return object;
}

QString EndingLine(const RunResult& result) {
  // One arg call with three texts replaces all the places at once, so a percent sign and digit
  // inside a device path are not taken for a place to fill.
  return QStringLiteral("%1: %2 after %3 s")
      .arg(result.PortLabel(), result.OutcomeName(), QString::number(result.Seconds, 'f', 2));
}

QString SummaryTable(const QList<RunResult>& results) {
  qsizetype portWidth = QStringLiteral("Port").size() + 1;
  qsizetype outcomeWidth = QStringLiteral("Outcome").size();
  qsizetype deviceWidth = QStringLiteral("Device").size();
  // The widths need a pass of their own over all the results, because the heading is made first
  // and has to line up with the longest entry below it.
  for (const RunResult& result : results) {
    portWidth = std::max(portWidth, result.PortLabel().size());
    outcomeWidth = std::max(outcomeWidth, result.OutcomeName().size());
    deviceWidth = std::max(deviceWidth, result.Device.size());
  }
  // The lambda copies the widths where it is defined, so it must come after the loop that settles
  // them.
  const auto row = [=](const QString& port, const QString& outcome, const QString& seconds,
                       const QString& device, const QString& text) {
    // leftJustified pads and does not cut, and the 2 added keeps columns apart even at the longest
    // entry. Seconds are set to the right in 8 places, so 1.6 becomes "    1.60" and the decimal
    // points line up. The message comes last and needs no width.
    return port.leftJustified(portWidth + 2) + outcome.leftJustified(outcomeWidth + 2) +
           seconds.rightJustified(8) + QStringLiteral("  ") +
           device.leftJustified(deviceWidth + 2) + text + '\n';
  };
  QString table = row(QStringLiteral("Port"), QStringLiteral("Outcome"), QStringLiteral("Seconds"),
                      QStringLiteral("Device"), QStringLiteral("Message"));
  qsizetype burned = 0;
  for (const RunResult& result : results) {
    table += row(result.PortLabel(), result.OutcomeName(), QString::number(result.Seconds, 'f', 2),
                 result.Device, result.Text);
    burned += result.Status == ExitStatus::Burned ? 1 : 0;
  }
  return table + QStringLiteral("%1 of %2 burned.\n").arg(burned).arg(results.size());
}
