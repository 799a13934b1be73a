/*
 * Writes run records through an OutputFile and words its failures; Open comes first, since Append
 * names the path it stored.
 */
#include "HistoryFile.h"

#include <QJsonDocument>

bool HistoryFile::Open(const QString& path, QString& error) {
  m_path = path;
  QString reason;
  if (m_file.Open(path, OutputFile::Mode::Append, reason)) return true;
  error = QStringLiteral("cannot append to the history \"%1\": %2").arg(path, reason);
  return false;
}

bool HistoryFile::Append(const QJsonObject& record, QString& error) {
  QString reason;
  // Compact output has no line breaks, so the added one ends the record.
  if (m_file.AppendLine(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n', reason))
    return true;
  error = QStringLiteral("the run's line in the history \"%1\" was not written whole: %2")
              .arg(m_path, reason);
  return false;
}
