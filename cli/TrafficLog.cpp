#include "TrafficLog.h"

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

void TrafficLog::Lines::AppendLine(const QByteArray& line) {
  // The echo opens an empty line for each CR it sends; the console opens a line for text it
  // received with its placeholder, never empty.
  if (countsSends && line.isEmpty()) ++bytes;
  lines << line;
}

void TrafficLog::Lines::AppendToLastLine(const QByteArray& text) {
  if (countsSends) bytes += text.size();
  lines.last() += text;
}

QByteArray TrafficLog::Text(const QString& heading) const {
  QByteArrayList sent, received;
  for (const QByteArray& line : m_sent.lines) sent << Visible(line);
  for (const QByteArray& line : m_received.lines) received << Visible(line);
  qsizetype width = 0;
  for (const QByteArray& line : sent) width = std::max(width, line.size());

  QByteArray text = heading.toUtf8() + '\n';
  const qsizetype count = std::max(sent.size(), received.size());
  for (qsizetype i = 0; i < count; ++i) {
    const QByteArray left = i < sent.size() ? sent[i] : QByteArray();
    const QByteArray right = i < received.size() ? received[i] : QByteArray();
    text += left.leftJustified(width) + " | " + right + '\n';
  }
  return text;
}
