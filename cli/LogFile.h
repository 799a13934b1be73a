#pragma once

#include "OutputFile.h"

#include <QByteArray>
#include <QString>

// The file that --log names: a regular file, new or existing, emptied and written in place.
class LogFile {
 public:
  // Opens path for writing, emptied; false with error.
  bool Open(const QString& path, QString& error);
  // Writes text and closes the file; false with error on a failed or short write.
  bool Write(const QByteArray& text, QString& error);

 private:
  QString m_path;
  OutputFile m_file;
};
