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
    Held entry{&memo, document->documentLayout()->documentSize(), document->characterCount(), {}};
    // A change shifts only what comes after it, so the first position changed covers them all.
    entry.changes = connect(document, &QTextDocument::contentsChange, this,
                            [this, view = &memo](int from, int, int) {
                              for (Held& changed : m_held)
                                if (changed.memo == view)
                                  changed.from = std::min(changed.from, from);
                            });
    m_held.append(entry);
  }
  // An idle console costs no timer.
  if (!m_timer.isActive()) m_timer.start();
}

void LogFrame::Show() {
  const bool rangeDue = !m_sinceRange.isValid() || m_sinceRange.elapsed() >= m_rangeMs;
  bool rangeSet = false;
  for (Held& held : std::exchange(m_held, {})) {
    if (!held.memo) {
      disconnect(held.changes);
      continue;
    }
    QTextDocument* document = held.memo->document();
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    const QSizeF size = layout->documentSize();
    if (size != held.size && !rangeDue) {
      // The lines on screen show now; the bars and the scroll to the end wait, still held.
      if (held.from < document->characterCount()) Repaint(*held.memo, held.from);
      held.from = document->characterCount();
      m_held.append(held);
      continue;
    }
    disconnect(held.changes);
    layout->blockSignals(false);
    // What the view did not hear while held, once. Its scroll bars follow a new size only: that
    // repaints both of them, whether they moved or not.
    if (size != held.size) {
      emit layout->documentSizeChanged(size);
      rangeSet = true;
    }
    QScrollBar* bar = held.memo->verticalScrollBar();
    bar->setValue(bar->maximum());
    Repaint(*held.memo, held.from);
  }
  if (rangeSet) m_sinceRange.start();
  if (!m_held.isEmpty()) m_timer.start();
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
