#pragma once

#include "LineLog.h"

#include <functional>

class LogFrame;
class QPlainTextEdit;
class QTextCursor;

// A console log shown in a text box. Bytes map one to one to Latin-1 characters; the controls
// 0 to 31 and DEL, which a text box would break lines at or not draw at all, are shown as their
// control pictures (U+2400 to U+241F, U+2421), so that one log line stays one line on screen
// and every byte can be seen and read back. The text box shows what it gains at the frame's
// pace.
class MemoLog : public LineLog {
 public:
  MemoLog(QPlainTextEdit& memo, LogFrame& frame);

  int LineCount() const override;
  void AppendLine(const QByteArray& line) override;
  void ReplaceLastLine(const QByteArray& line) override;
  void AppendToLastLine(const QByteArray& text) override;
  void RemoveFirstLines(int count) override;

  static QString Shown(const QByteArray& bytes);
  static QByteArray Bytes(const QString& shown);

 private:
  void Edit(const std::function<void(QTextCursor&)>& change);

  QPlainTextEdit& m_memo;
  LogFrame& m_frame;
};
