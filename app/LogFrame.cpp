#include "LogFrame.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <utility>

LogFrame::LogFrame(QObject* parent) : QObject(parent), m_timer(this) {
  m_timer.setObjectName(QStringLiteral("LogFrameTimer"));
  m_timer.setSingleShot(true);
  m_timer.setInterval(kFrameMs);
  connect(&m_timer, &QTimer::timeout, this, &LogFrame::Show);
}

void LogFrame::Hold(QPlainTextEdit& memo) {
  if (!m_held.contains(&memo)) {
    // A held view does not hear of each change from the document's layout, so it neither
    // repaints nor lays out its last page again for the scroll bars on every line.
    memo.document()->documentLayout()->blockSignals(true);
    m_held << &memo;
  }
  // An idle console costs no timer.
  if (!m_timer.isActive()) m_timer.start();
}

void LogFrame::Show() {
  for (const QPointer<QPlainTextEdit>& memo : std::exchange(m_held, {})) {
    if (!memo) continue;
    QAbstractTextDocumentLayout* layout = memo->document()->documentLayout();
    layout->blockSignals(false);
    // What the view did not hear while held, once: its scroll bars follow the new size, and
    // the text area alone repaints (a scroll bar or the frame repaints only if it moved).
    emit layout->documentSizeChanged(layout->documentSize());
    memo->viewport()->update();
    QScrollBar* bar = memo->verticalScrollBar();
    bar->setValue(bar->maximum());
  }
}
