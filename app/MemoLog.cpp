#include "MemoLog.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace {
// The control pictures: U+2400 onwards for bytes 0 to 31, U+2421 for DEL.
constexpr char16_t kControls = 0x20;
constexpr char16_t kFirstPicture = u'\u2400';
constexpr char16_t kDeletePicture = u'\u2421';
constexpr char16_t kDelete = 0x7f;
}  // namespace

MemoLog::MemoLog(QPlainTextEdit& memo) : m_memo(memo) {
  // The logs grow for as long as the program runs; an undo history would grow with them.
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

QByteArray MemoLog::Line(int index) const {
  return Bytes(m_memo.document()->findBlockByNumber(index).text());
}

void MemoLog::AppendLine(const QByteArray& line) {
  QTextCursor cursor(m_memo.document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertBlock();
  cursor.insertText(Shown(line));
  ScrollToEnd();
}

void MemoLog::ReplaceLastLine(const QByteArray& line) {
  QTextCursor cursor(m_memo.document());
  cursor.movePosition(QTextCursor::End);
  cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
  cursor.insertText(Shown(line));
  ScrollToEnd();
}

void MemoLog::AppendToLastLine(const QByteArray& text) {
  QTextCursor cursor(m_memo.document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(Shown(text));
  ScrollToEnd();
}

void MemoLog::ScrollToEnd() {
  QScrollBar* bar = m_memo.verticalScrollBar();
  bar->setValue(bar->maximum());
}
