#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// Writes content to the file name in folder and returns its path. A file that cannot be written
// whole ends the test program: every later check would read something else.
inline QString WriteFile(const QTemporaryDir& folder, const QString& name,
                         const QByteArray& content) {
  const QString path = folder.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(content) != content.size())
    qFatal("cannot write %s", qPrintable(path));
  return path;
}
