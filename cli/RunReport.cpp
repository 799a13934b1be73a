#include "RunReport.h"

#include "OutcomeMessage.h"

#include <QJsonValue>
#include <QStringList>
#include <algorithm>

const ExitStatusMeaning kExitStatusMeanings[9] = {
    {ExitStatus::Burned, "Burned: the Pod burned the whole file"},
    {ExitStatus::SomeNotBurned, "several ports: at least one run did not end in Burned"},
    {ExitStatus::Usage, "bad command line, or a --log name that is not a regular file"},
    {ExitStatus::Warning,
     "warning: burned, but the file has lines after the end record "
     "(\"Extra Commands\")"},
    {ExitStatus::ProgramError,
     "an error found by the program (\"Address Error\", \"Checksum "
     "Error\", \"Abort\", ...)"},
    {ExitStatus::PodError, "an error reported by the Pod (\"Pod Reported Error\")"},
    {ExitStatus::NoOutcome,
     "the run ended by an error without an outcome (unreadable file, a "
     "refused record line, no end record, a field that does not convert)"},
    {ExitStatus::PortNotOpened, "the port cannot be opened (\"Can't Connect\")"},
    {ExitStatus::LogNotWritten,
     "the --log file could not be opened (nothing was sent) or written whole; the outcome is "
     "still printed"},
};

QString ExitStatusList(int width) {
  constexpr int kIndent = 5;  // "  N  "
  QString list;
  for (const ExitStatusMeaning& row : kExitStatusMeanings) {
    QString line = QStringLiteral("  %1  ").arg(int(row.Status));
    for (const QString& word : QString::fromLatin1(row.Meaning).split(' ')) {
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
      return outcome.Succeeded() ? ExitStatus::Burned : ExitStatus::Warning;
    case Outcome::PodReported:
      return ExitStatus::PodError;
    default:
      // ProgramFound, and the kinds that nothing names: only the program can have set them.
      return ExitStatus::ProgramError;
  }
}

QString RunResult::OutcomeName() const {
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

QString RunResult::PortLabel() const {
  return Port >= 0 ? QStringLiteral("COM%1").arg(Port) : PortGiven;
}

QJsonObject RunResult::ToJson() const {
  QJsonObject object{{"file", File},          {"port_given", PortGiven}, {"device", Device},
                     {"status", int(Status)}, {"caption", Caption},      {"text", Text},
                     {"seconds", Seconds},    {"bytes_sent", BytesSent}};
  object.insert("port", Port >= 0 ? QJsonValue(Port) : QJsonValue(QJsonValue::Null));
  if (Ending) {
    object.insert("outcome", OutcomeTag(*Ending));
    object.insert("kind", Ending->OutcomeKind);
    object.insert("code", Ending->OutcomeCode);
  } else {
    object.insert("outcome", QJsonValue::Null);
    object.insert("kind", QJsonValue::Null);
    object.insert("code", QJsonValue::Null);
  }
  return object;
}

std::optional<RunResult> RunResult::FromJson(const QJsonObject& object) {
  for (const char* key : {"file", "port_given", "device", "caption", "text"})
    if (!object.value(QLatin1String(key)).isString()) return std::nullopt;
  for (const char* key : {"status", "seconds", "bytes_sent"})
    if (!object.value(QLatin1String(key)).isDouble()) return std::nullopt;
  if (!object.value("port").isDouble() && !object.value("port").isNull()) return std::nullopt;
  RunResult result;
  result.File = object.value("file").toString();
  result.Port = object.value("port").toInt(-1);
  result.PortGiven = object.value("port_given").toString();
  result.Device = object.value("device").toString();
  result.Status = ExitStatus(object.value("status").toInt());
  result.Caption = object.value("caption").toString();
  result.Text = object.value("text").toString();
  result.Seconds = object.value("seconds").toDouble();
  result.BytesSent = object.value("bytes_sent").toInteger();
  if (object.value("kind").isDouble() && object.value("code").isDouble())
    result.Ending =
        Outcome(quint8(object.value("kind").toInt()), quint8(object.value("code").toInt()));
  return result;
}

QString SummaryTable(const QList<RunResult>& results) {
  qsizetype portWidth = QStringLiteral("Port").size() + 1;
  qsizetype outcomeWidth = QStringLiteral("Outcome").size();
  qsizetype deviceWidth = QStringLiteral("Device").size();
  for (const RunResult& result : results) {
    portWidth = std::max(portWidth, result.PortLabel().size());
    outcomeWidth = std::max(outcomeWidth, result.OutcomeName().size());
    deviceWidth = std::max(deviceWidth, result.Device.size());
  }
  const auto row = [=](const QString& port, const QString& outcome, const QString& seconds,
                       const QString& device, const QString& text) {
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
