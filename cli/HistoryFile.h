#pragma once

#include <QFile>
#include <QJsonObject>
#include <QString>

// The file that --history names: one JSON line per run, appended. Each line goes out in one
// write to a file opened for appending, so runs on several benches can share the file and
// every line stays whole. Like a log, it is only ever a regular file.
class HistoryFile {
 public:
  // Opens path for appending, made when missing; false with error.
  bool Open(const QString& path, QString& error);
  // Appends the object as one line; false with error on a failed or short write.
  bool Append(const QJsonObject& record, QString& error);

 private:
  QFile m_file;
};
