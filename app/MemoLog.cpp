#include "MemoLog.h"

#include "LogFrame.h"

#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <functional>

namespace {
// The control pictures: U+2400 onwards for bytes 0 to 31, U+2421 for DEL.
constexpr char16_t kControls = 0x20;
constexpr char16_t kFirstPicture = u'\u2400';
constexpr char16_t kDeletePicture = u'\u2421';
constexpr char16_t kDelete = 0x7f;
}  // namespace

MemoLog::MemoLog(QPlainTextEdit& memo, LogFrame& frame) : m_memo(memo), m_frame(frame) {
  // An undo history would keep every line that the log has let go.
  m_memo.setUndoRedoEnabled(false);
}

QString MemoLog::Shown(const QByteArray& bytes) {
  QString text = QString::fromLatin1(bytes);
  for (QChar& c : text) {
    if (c.unicode() < kControls)
      c = QChar(kFirstPicture + c.unicode());
    else if (c.unicode() == kDelete)
      c = QChar(kDeletePicture);
  }
  return text;
}

QByteArray MemoLog::Bytes(const QString& shown) {
  QString text = shown;
  for (QChar& c : text) {
    if (c.unicode() >= kFirstPicture && c.unicode() < kFirstPicture + kControls)
      c = QChar(c.unicode() - kFirstPicture);
    else if (c.unicode() == kDeletePicture)
      c = QChar(kDelete);
  }
  return text.toLatin1();
}

int MemoLog::LineCount() const { return m_memo.document()->blockCount(); }

void MemoLog::AppendLine(const QByteArray& line) {
  Edit([&line](QTextCursor& cursor) {
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock();
    cursor.insertText(Shown(line));
  });
}

void MemoLog::ReplaceLastLine(const QByteArray& line) {
  Edit([&line](QTextCursor& cursor) {
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(Shown(line));
  });
}

void MemoLog::AppendToLastLine(const QByteArray& text) {
  Edit([&text](QTextCursor& cursor) {
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(Shown(text));
  });
}

void MemoLog::RemoveFirstLines(int count) {
  const int removed = std::min(count, LineCount() - 1);
  if (removed <= 0) return;
  Edit([this, removed](QTextCursor& cursor) {
    cursor.setPosition(m_memo.document()->findBlockByNumber(removed).position(),
                       QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
  });
}

void MemoLog::Edit(const std::function<void(QTextCursor&)>& change) {
  m_frame.Hold(m_memo);
  QTextCursor cursor(m_memo.document());
  // Inside an edit block a cursor does not lay its line out to find where it stands on
  // screen: only the frame lays out, and only the lines it shows.
  cursor.beginEditBlock();
  const auto endEdit = qScopeGuard([&cursor] { cursor.endEditBlock(); });
  change(cursor);
}
