/*
 * Names the end of a run and carries it to JSON and back. Ending decides the form: with an
 * outcome, ToJson writes its tag, kind and code, and without one it writes null for all three.
 * FromJson rebuilds Ending from the two numbers and does not read the tag, which follows from
 * them.
 */
#include "RunResult.h"

#include "OutcomeMessage.h"

#include <QJsonValue>

QString RunResult::OutcomeName() const {
  // An outcome goes before Status, which is consulted only when there is none.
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
  // ToJson writes these keys with a fixed type, so a missing or different one means that the
  // object is not a run.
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
  // Both must be numbers; null in either leaves Ending empty.
  if (object.value("kind").isDouble() && object.value("code").isDouble())
    result.Ending =
        Outcome(quint8(object.value("kind").toInt()), quint8(object.value("code").toInt()));
  return result;
}
