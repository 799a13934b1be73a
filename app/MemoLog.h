#pragma once

#include "LineLog.h"

class QPlainTextEdit;

// A console log shown in a text box. Bytes map one to one to Latin-1 characters; CR and LF,
// which a text box would turn into line breaks, are shown as the control pictures U+240D and
// U+240A so that one log line stays one line on screen.
class MemoLog : public LineLog {
 public:
  explicit MemoLog(QPlainTextEdit& memo);

  int LineCount() const override;
  void AppendLine(const QByteArray& line) override;
  void ReplaceLastLine(const QByteArray& line) override;
  void AppendToLastLine(const QByteArray& text) override;

  // The bytes of line index as shown, mapped back.
  QByteArray Line(int index) const;

  static QString Shown(const QByteArray& bytes);
  static QByteArray Bytes(const QString& shown);

 private:
  void ScrollToEnd();

  QPlainTextEdit& m_memo;
};
