#include "LogFrame.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>
#include <utility>

LogFrame::LogFrame(QObject* parent) : QObject(parent), m_timer(this) {
  m_timer.setObjectName(QStringLiteral("LogFrameTimer"));
  m_timer.setSingleShot(true);
  m_timer.setInterval(kFrameMs);
  connect(&m_timer, &QTimer::timeout, this, &LogFrame::Show);
}

void LogFrame::Hold(QPlainTextEdit& memo) {
  const auto held = std::find_if(m_held.cbegin(), m_held.cend(),
                                 [&memo](const Held& entry) { return entry.memo == &memo; });
  if (held == m_held.cend()) {
    QTextDocument* document = memo.document();
    // A held view does not hear of each change from the document's layout, so it neither
    // repaints nor lays out its last page again for the scroll bars on every line.
    document->documentLayout()->blockSignals(true);
    const int index = int(m_held.size());
    m_held.append(
        {&memo, document->documentLayout()->documentSize(), document->characterCount(), {}});
    // A change shifts only what comes after it, so the first position changed covers them all.
    m_held[index].changes =
        connect(document, &QTextDocument::contentsChange, this, [this, index](int from, int, int) {
          m_held[index].from = std::min(m_held[index].from, from);
        });
  }
  // An idle console costs no timer.
  if (!m_timer.isActive()) m_timer.start();
}

void LogFrame::Show() {
  const QList<Held> views = std::exchange(m_held, {});
  for (const Held& held : views) disconnect(held.changes);
  for (const Held& held : views) {
    if (!held.memo) continue;
    QAbstractTextDocumentLayout* layout = held.memo->document()->documentLayout();
    layout->blockSignals(false);
    // What the view did not hear while held, once. Its scroll bars follow a new size only: that
    // repaints both of them, whether they moved or not.
    const QSizeF size = layout->documentSize();
    if (size != held.size) emit layout->documentSizeChanged(size);
    QScrollBar* bar = held.memo->verticalScrollBar();
    bar->setValue(bar->maximum());
    Repaint(*held.memo, held.from);
  }
}

// The text area repaints from the first changed line on screen down; a change above the screen
// moved every line on it. Only the heights of laid out lines are summed: finding a line through
// the cursor would shape the text again.
void LogFrame::Repaint(QPlainTextEdit& memo, int from) {
  QWidget* area = memo.viewport();
  const QTextDocument* document = memo.document();
  const QAbstractTextDocumentLayout* layout = document->documentLayout();
  // The vertical scroll bar of a plain text view counts lines from the top one shown.
  QTextBlock block = document->findBlockByLineNumber(memo.verticalScrollBar()->value());
  const QTextBlock changed = document->findBlock(std::min(from, document->characterCount() - 1));
  if (changed.blockNumber() < block.blockNumber()) {
    area->update();
    return;
  }
  // The top line may stand partly above the area: the rectangle starts a line early.
  qreal top = -layout->blockBoundingRect(block).height();
  for (; block != changed && top < area->height(); block = block.next())
    top += layout->blockBoundingRect(block).height();
  QRect rect = area->rect();
  rect.setTop(int(top));
  area->update(rect);
}
