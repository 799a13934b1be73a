#pragma once

#include "LineLog.h"

#include <QPointer>
#include <QTextCursor>

class LogFrame;
class QPlainTextEdit;

// A console log shown in a text box. Bytes map one to one to Latin-1 characters; the controls
// 0 to 31 and DEL, which a text box would break lines at or not draw at all, are shown as their
// control pictures (U+2400 to U+241F, U+2421), so that one log line stays one line on screen
// and every byte can be seen and read back.
// Every line is in the document at once, but inside one edit block that stays open until the
// frame shows it: the document's layout and the view hear of all the lines of a frame once.
class MemoLog : public LineLog {
 public:
  // frame must outlive the log.
  MemoLog(QPlainTextEdit& memo, LogFrame& frame);
  ~MemoLog() override;

  int LineCount() const override;
  void AppendLine(const QByteArray& line) override;
  void ReplaceLastLine(const QByteArray& line) override;
  void AppendToLastLine(const QByteArray& text) override;
  void RemoveFirstLines(int count) override;

  QPlainTextEdit* Memo() const { return m_memo; }
  // The lines changed since the view last heard of them count more or fewer lines than then.
  bool CountChanged() const;
  // Ends the edit block: the layout and the view take in what changed since the last frame.
  void Show();

  static QString Shown(const QByteArray& bytes);
  static QByteArray Bytes(const QString& shown);

 private:
  // Opens the frame's edit block on the first change and leaves the cursor at the end; false
  // once the document has gone.
  bool Edit();

  QPointer<QPlainTextEdit> m_memo;
  LogFrame& m_frame;
  QTextCursor m_cursor;
  bool m_editing = false;
  int m_shownCount = 0;
};
