#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// What a program did, run to its end.
struct Ran {
  int status = -1;  // its exit code; -1 when it crashed or did not end within the time given
  QByteArray out;
  QByteArray err;
};

inline Ran RunToEnd(const QString& program, const QStringList& arguments,
                    const QProcessEnvironment& environment, int timeoutMs) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  if (!process.waitForFinished(timeoutMs)) return {};
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          process.readAllStandardOutput(), process.readAllStandardError()};
}
