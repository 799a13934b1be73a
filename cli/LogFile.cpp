/*
 * Opens the log, then writes it in one go: Write closes the file whether or not the text went out
 * whole, and its error names the path that Open kept.
 */
#include "LogFile.h"

bool LogFile::Open(const QString& path, QString& error) {
  m_path = path;
  QString reason;
  if (m_file.Open(path, OutputFile::Mode::Replace, reason)) return true;
  error = QStringLiteral("cannot write the log \"%1\": %2").arg(path, reason);
  return false;
}

bool LogFile::Write(const QByteArray& text, QString& error) {
  QString reason;
  const bool whole = m_file.Write(text, reason);
  m_file.Close();
  if (whole) return true;
  error = QStringLiteral("the log \"%1\" was not written whole: %2").arg(m_path, reason);
  return false;
}
