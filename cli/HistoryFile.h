#pragma once

#include "OutputFile.h"

#include <QJsonObject>
#include <QString>

// The file that --history names: one JSON line per run, appended. Each line goes out in one
// write, under a lock that every run appending takes, so runs on several benches can share the
// file and every line stays whole: a line left cut short starts no record of its own, and a
// write that fails is taken back. Like a log, it is only ever a regular file.
class HistoryFile {
 public:
  // Opens path for appending, made when missing; false with error.
  bool Open(const QString& path, QString& error);
  // Appends the object as one line; false with error on a failed or short write.
  bool Append(const QJsonObject& record, QString& error);

 private:
  QString m_path;
  OutputFile m_file;
};
