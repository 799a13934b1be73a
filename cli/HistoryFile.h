#pragma once

#include "OutputFile.h"

#include <QJsonObject>
#include <QString>

#include <functional>

// The file that --history names: one JSON line per run, appended. Each line goes out in one
// write, under a lock that every run appending takes, so runs on several benches can share the
// file and every line stays whole: a line left cut short starts no record of its own, and a
// write that fails is taken back. Like a log, it is only ever a regular file. Another program
// that keeps the lock holds a run only for a bounded time, and not past a stop request.
class HistoryFile {
 public:
  HistoryFile();

  // The longest wait for another program's lock, by the tick counter.
  static constexpr quint32 LockWaitMs = 5000;

  // Opens path for appending, made when missing; false with error.
  bool Open(const QString& path, QString& error);
  // Appends the object as one line; false with error on a failed or short write, or when the
  // lock stayed with another program for LockWaitMs or until a stop signal came while waiting.
  bool Append(const QJsonObject& record, QString& error);

  // Told once, as soon as the line has to wait, who holds the lock; a line on standard error
  // unless set otherwise.
  std::function<void(const QString& note)> OnWaiting;

 private:
  QString m_path;
  OutputFile m_file;
};
