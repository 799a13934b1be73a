#include "HistoryFile.h"

#include "LogFile.h"

#include <QJsonDocument>

bool HistoryFile::Open(const QString& path, QString& error) {
  error = LogFile::Refusal(path);
  if (!error.isEmpty()) return false;
  m_file.setFileName(path);
  // Unbuffered: a line is one write() on a descriptor opened with O_APPEND.
  if (m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) return true;
  error = QStringLiteral("cannot append to the history \"%1\": %2").arg(path, m_file.errorString());
  return false;
}

bool HistoryFile::Append(const QJsonObject& record, QString& error) {
  const QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
  if (m_file.write(line) == line.size()) return true;
  error = QStringLiteral("the run's line in the history \"%1\" was not written whole: %2")
              .arg(m_file.fileName(), m_file.errorString());
  return false;
}
