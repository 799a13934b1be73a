#include "MemoLog.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace {
constexpr char16_t kCrPicture = u'\u240D';
constexpr char16_t kLfPicture = u'\u240A';
}  // namespace

MemoLog::MemoLog(QPlainTextEdit& memo) : m_memo(memo) {
  // The logs grow for as long as the program runs; an undo history would grow with them.
  m_memo.setUndoRedoEnabled(false);
}

QString MemoLog::Shown(const QByteArray& bytes) {
  QString text = QString::fromLatin1(bytes);
  for (QChar& c : text) {
    if (c == u'\r')
      c = kCrPicture;
    else if (c == u'\n')
      c = kLfPicture;
  }
  return text;
}

QByteArray MemoLog::Bytes(const QString& shown) {
  QString text = shown;
  for (QChar& c : text) {
    if (c == kCrPicture)
      c = u'\r';
    else if (c == kLfPicture)
      c = u'\n';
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
