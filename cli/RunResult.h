#pragma once

#include "ExitStatus.h"
#include "Outcome.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// How one run on one port ended, as kestrel-cli reports it and --json carries it.
struct RunResult {
  QString File;
  int Port = 0;
  ExitStatus Status = ExitStatus::NoOutcome;
  std::optional<Outcome> Ending;  // none when the run ended without an outcome
  // The outcome box's caption and text; without an outcome, what the window would report.
  QString Caption;
  QString Text;
  double Seconds = 0;
  qint64 BytesSent = 0;

  // The outcome's tag, or "PortNotOpened" or "NoOutcome".
  QString OutcomeName() const;

  // {"file", "port", "status", "outcome" (tag or null), "kind", "code" (null without an
  // outcome), "caption", "text", "seconds", "bytes_sent"}
  QJsonObject ToJson() const;
  // The object ToJson made; nullopt for anything else.
  static std::optional<RunResult> FromJson(const QJsonObject& object);
};
