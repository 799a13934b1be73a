#include "LogFile.h"

#include <QFileInfo>

QString LogFile::Refusal(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists() || info.isFile()) return {};
  return QStringLiteral(
             "\"%1\" is not a regular file (a device, FIFO, socket or folder): a log "
             "is only ever written to a file of its own")
      .arg(path);
}

bool LogFile::Open(const QString& path, QString& error) {
  // Looked at again: the name may have changed hands since the command line was read.
  error = Refusal(path);
  if (!error.isEmpty()) return false;
  m_file.setFileName(path);
  if (m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return true;
  error = QStringLiteral("cannot write the log \"%1\": %2").arg(path, m_file.errorString());
  return false;
}

bool LogFile::Write(const QByteArray& text, QString& error) {
  const bool whole = m_file.write(text) == text.size() && m_file.flush();
  m_file.close();
  if (whole && m_file.error() == QFileDevice::NoError) return true;
  error = QStringLiteral("the log \"%1\" was not written whole: %2")
              .arg(m_file.fileName(), m_file.errorString());
  return false;
}
