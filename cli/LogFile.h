#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The file that --log names. It is only ever a regular file, new or existing: whatever else
// stands under the name (a device, a FIFO, a socket, a folder) is refused and left as it is.
class LogFile {
 public:
  // Why path cannot take a log; empty when it can (nothing there yet, or a regular file).
  static QString Refusal(const QString& path);

  // Opens path for writing, emptied; false with error.
  bool Open(const QString& path, QString& error);
  // Writes text and closes the file; false with error on a failed or short write.
  bool Write(const QByteArray& text, QString& error);

 private:
  QFile m_file;
};
