#include "RunReport.h"

#include "OutcomeMessage.h"

#include <QJsonValue>
#include <QStringList>
#include <algorithm>

const ExitStatusMeaning kExitStatusMeanings[8] = {
    {ExitStatus::Burned, "Burned: the Pod burned the whole file"},
    {ExitStatus::SomeNotBurned, "several ports: at least one run did not end in Burned"},
    {ExitStatus::Usage, "bad command line"},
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
  return Status == ExitStatus::PortNotOpened ? QStringLiteral("PortNotOpened")
                                             : QStringLiteral("NoOutcome");
}

QJsonObject RunResult::ToJson() const {
  QJsonObject object{{"file", File},           {"port", Port}, {"status", int(Status)},
                     {"caption", Caption},     {"text", Text}, {"seconds", Seconds},
                     {"bytes_sent", BytesSent}};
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
  for (const char* key : {"file", "caption", "text"})
    if (!object.value(QLatin1String(key)).isString()) return std::nullopt;
  for (const char* key : {"port", "status", "seconds", "bytes_sent"})
    if (!object.value(QLatin1String(key)).isDouble()) return std::nullopt;
  RunResult result;
  result.File = object.value("file").toString();
  result.Port = object.value("port").toInt();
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
  qsizetype outcomeWidth = QStringLiteral("Outcome").size();
  for (const RunResult& result : results)
    outcomeWidth = std::max(outcomeWidth, result.OutcomeName().size());
  const auto row = [outcomeWidth](const QString& port, const QString& outcome,
                                  const QString& seconds, const QString& text) {
    return port.leftJustified(7) + outcome.leftJustified(outcomeWidth + 2) +
           seconds.rightJustified(8) + QStringLiteral("  ") + text + '\n';
  };
  QString table = row(QStringLiteral("Port"), QStringLiteral("Outcome"), QStringLiteral("Seconds"),
                      QStringLiteral("Message"));
  qsizetype burned = 0;
  for (const RunResult& result : results) {
    table += row(QStringLiteral("COM%1").arg(result.Port), result.OutcomeName(),
                 QString::number(result.Seconds, 'f', 2), result.Text);
    burned += result.Status == ExitStatus::Burned ? 1 : 0;
  }
  return table + QStringLiteral("%1 of %2 burned.\n").arg(burned).arg(results.size());
}
