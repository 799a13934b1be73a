#pragma once

#include "FirmwareFile.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// The state of one programming run that the uploader, the engine and the dialogue share, from
// the call of UploadFirmware to its return. The dialogue keeps its own counters.
struct UploadRun {
  QString FileName;
  std::function<void()> Pump;
  std::optional<FirmwareFile> RecordLines;
  qint32 TotalChars = 0;
  bool ShowDetails = false;
  qint32 SentChars = 0;
  qint32 BurnTicks = 0;
  quint16 Address = 0;  // that the Pod should echo for the data byte in transfer
  QByteArray Reply;
  qint64 BytesSent = 0;  // what the run handed to the link
};
