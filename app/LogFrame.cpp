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
  if (!m_changed.contains(&memo)) {
    // Held views neither paint nor scroll; their scroll bars wait with them.
    memo.setUpdatesEnabled(false);
    memo.document()->documentLayout()->blockSignals(true);
    m_changed << &memo;
  }
  // An idle console costs no timer.
  if (!m_timer.isActive()) m_timer.start();
}

void LogFrame::Show() {
  for (const QPointer<QPlainTextEdit>& memo : std::exchange(m_changed, {})) {
    if (!memo) continue;
    QAbstractTextDocumentLayout* layout = memo->document()->documentLayout();
    layout->blockSignals(false);
    emit layout->documentSizeChanged(layout->documentSize());
    memo->setUpdatesEnabled(true);
    QScrollBar* bar = memo->verticalScrollBar();
    bar->setValue(bar->maximum());
  }
}
