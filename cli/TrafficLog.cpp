#include "TrafficLog.h"

#include "ByteNames.h"

#include <QSaveFile>

#include <algorithm>

bool TrafficLog::Write(const QString& path, QString& error) const {
  QByteArrayList sent, received;
  for (const QByteArray& line : m_sent.lines) sent << ByteNames(line);
  for (const QByteArray& line : m_received.lines) received << ByteNames(line);
  qsizetype width = 0;
  for (const QByteArray& line : sent) width = std::max(width, line.size());

  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly)) {
    const qsizetype count = std::max(sent.size(), received.size());
    for (qsizetype i = 0; i < count; ++i) {
      const QByteArray left = i < sent.size() ? sent[i] : QByteArray();
      const QByteArray right = i < received.size() ? received[i] : QByteArray();
      file.write(left.leftJustified(width) + " | " + right + '\n');
    }
    if (file.commit()) return true;
  }
  error = QStringLiteral("Cannot write the log \"%1\": %2").arg(path, file.errorString());
  return false;
}
