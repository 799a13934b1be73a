#include "TrafficLog.h"

#include <QSaveFile>

#include <algorithm>

namespace {

QByteArray Visible(const QByteArray& bytes) {
  QByteArray text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '\r':
        text += "<CR>";
        break;
      case '\n':
        text += "<LF>";
        break;
      case 27:
        text += "<ESC>";
        break;
      case 0:
        text += "<NUL>";
        break;
      case '\t':
        text += "<TAB>";
        break;
      default:
        if (byte >= 32 && byte < 127)
          text += c;
        else
          text += '<' + QByteArray::number(byte, 16).toUpper().rightJustified(2, '0') + '>';
    }
  }
  return text;
}

}  // namespace

bool TrafficLog::Write(const QString& path, QString& error) const {
  QByteArrayList sent, received;
  for (const QByteArray& line : m_sent.lines) sent << Visible(line);
  for (const QByteArray& line : m_received.lines) received << Visible(line);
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
