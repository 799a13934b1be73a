#include "MemoLog.h"

#include "LogFrame.h"

#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace {
// The control pictures: U+2400 onwards for bytes 0 to 31, U+2421 for DEL.
constexpr char16_t kControls = 0x20;
constexpr char16_t kFirstPicture = u'\u2400';
constexpr char16_t kDeletePicture = u'\u2421';
constexpr char16_t kDelete = 0x7f;
}  // namespace

MemoLog::MemoLog(QPlainTextEdit& memo, LogFrame& frame)
    : m_memo(&memo), m_frame(frame), m_cursor(memo.document()) {
  // An undo history would keep every line that the log has let go.
  memo.setUndoRedoEnabled(false);
  m_shownCount = LineCount();
}

MemoLog::~MemoLog() {
  m_frame.Forget(*this);
  if (!m_editing || !m_cursor.document()) return;
  // The layout still takes in the last lines, but a log going away, most often with its
  // window, tells nobody else.
  const QSignalBlocker quiet(m_cursor.document());
  m_cursor.endEditBlock();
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

int MemoLog::LineCount() const {
  const QTextDocument* document = m_cursor.document();
  return document ? document->blockCount() : 0;
}

// A paragraph separator in the text opens the new line in the same insert: inserting a block
// on its own makes the cursor lay the line out to learn where it stands.
void MemoLog::AppendLine(const QByteArray& line) {
  if (!Edit()) return;
  m_cursor.insertText(QChar(QChar::ParagraphSeparator) + Shown(line));
}

void MemoLog::ReplaceLastLine(const QByteArray& line) {
  if (!Edit()) return;
  m_cursor.setPosition(m_cursor.document()->lastBlock().position(), QTextCursor::KeepAnchor);
  m_cursor.insertText(Shown(line));
}

void MemoLog::AppendToLastLine(const QByteArray& text) {
  if (!Edit()) return;
  m_cursor.insertText(Shown(text));
}

void MemoLog::RemoveFirstLines(int count) {
  const int removed = std::min(count, LineCount() - 1);
  if (removed <= 0 || !Edit()) return;
  QTextCursor front(m_cursor.document());
  front.setPosition(m_cursor.document()->findBlockByNumber(removed).position(),
                    QTextCursor::KeepAnchor);
  front.removeSelectedText();
}

bool MemoLog::CountChanged() const { return LineCount() != m_shownCount; }

void MemoLog::Show() {
  if (!m_editing) return;
  m_editing = false;
  m_shownCount = LineCount();
  m_cursor.endEditBlock();
}

// Inside an edit block a cursor does not lay its line out to find where it stands on screen,
// and the document's layout hears of the changes only when the block ends.
bool MemoLog::Edit() {
  if (!m_cursor.document()) return false;
  if (!m_editing) {
    m_cursor.beginEditBlock();
    m_editing = true;
    m_frame.Hold(*this);
  }
  m_cursor.setPosition(m_cursor.document()->characterCount() - 1);
  return true;
}
