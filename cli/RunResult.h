#pragma once

#include "ExitStatus.h"
#include "Outcome.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// The outcome a run reached, as its box carried it.
struct OutcomePair {
  Outcome::Kind Kind = Outcome::Warning;
  quint8 Code = 0;
};

// How one run on one port ended, as kestrel-cli reports it and --json carries it.
struct RunResult {
  QString File;
  int Port = 0;       // the COM number; -1 for a port given by its device path
  QString PortGiven;  // the port as given on the command line
  QString Device;     // the device it resolved to; empty when it names none
  ExitStatus Status = ExitStatus::NoOutcome;
  std::optional<OutcomePair> Outcome;  // none when the run ended without one
  // The outcome box's caption and text; without an outcome, what the window would report.
  QString Caption;
  QString Text;
  double Seconds = 0;
  qint64 BytesSent = 0;

  // The outcome's tag, or "PortNotOpened", "LogNotWritten" or "NoOutcome".
  QString OutcomeName() const;
  // "COM5", or the device path given.
  QString PortLabel() const;

  // {"file", "port" (null for a device path), "port_given", "device", "status", "outcome" (tag or
  // null), "kind", "code" (null without an outcome), "caption", "text", "seconds", "bytes_sent"}
  QJsonObject ToJson() const;
  // The object ToJson made; nullopt for anything else.
  static std::optional<RunResult> FromJson(const QJsonObject& object);
};
