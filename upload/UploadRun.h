#pragma once

#include "FirmwareFile.h"
#include "Outcome.h"
#include "RunFacts.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// The state of one programming run, from the call of UploadFirmware to its return.
struct UploadRun {
  QString FileName;
  std::function<void()> Pump;
  std::optional<FirmwareFile> RecordLines;
  qint32 TotalChars = 0;
  bool ShowDetails = false;
  qint32 LineIndex = 0;
  qint32 SentChars = 0;
  qint32 BurnTicks = 0;
  std::optional<Outcome> Ending;  // none until the dialogue fixes it
  bool ByteMode = true;
  quint16 Checksum = 0;
  quint16 Address = 0;
  quint16 Attempt = 0;
  quint16 ByteCount = 0;
  QByteArray Reply;
  quint32 WaitStart = 0;
  qint64 BytesSent = 0;  // what the run handed to the link
  RunFacts Facts;
};
