#pragma once

#include "RunReport.h"

#include <QJsonObject>
#include <QString>

// kestrel-cli check --pod-copy: the Pod's copy of a firmware file written to a file of its own,
// then read back by the reader that a run uses before it is called done.
class PodCopyFile {
 public:
  // The status when the file has no copy that the Pod takes, as check's for a finding.
  static constexpr int kNoCopy = 1;

  // Status 0 once the copy is written and read back; kNoCopy; 6 (NoOutcome) when the file
  // cannot be read; 8 (LogNotWritten) when the copy cannot be written or does not read back.
  struct Result {
    int Status = 0;
    bool Written = false;  // the copy is there, read back whole
    QString Text;          // what was written, or why nothing was
  };

  // Why copy can never take the copy of file: it names the firmware file, or something other
  // than a regular file stands there, or a link that is not followed. Empty when it can.
  static QString Refusal(const QString& copy, const QString& file);

  // Reads file and writes its copy. A file that cannot be read, or has no copy that the Pod
  // takes, leaves copy untouched.
  static Result Write(const QString& copy, const QString& file);

  static QJsonObject Json(const QString& copy, const QString& file, const Result& result);
};
