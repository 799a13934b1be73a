#include "RunResult.h"

#include "OutcomeTag.h"

#include <QJsonValue>

QString RunResult::OutcomeName() const {
  if (Outcome) return OutcomeTag(Outcome->Kind, Outcome->Code);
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
  if (Outcome) {
    object.insert("outcome", OutcomeTag(Outcome->Kind, Outcome->Code));
    object.insert("kind", Outcome->Kind);
    object.insert("code", Outcome->Code);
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
    result.Outcome = OutcomePair{Outcome::Kind(object.value("kind").toInt()),
                                 quint8(object.value("code").toInt())};
  return result;
}
