#include "LogFrame.h"

#include "MemoLog.h"
#include "TickCounter.h"

#include <QPlainTextEdit>
#include <QScrollBar>

#include <utility>

LogFrame::LogFrame(QObject* parent) : QObject(parent), m_timer(this) {
  m_timer.setObjectName(QStringLiteral("LogFrameTimer"));
  m_timer.setSingleShot(true);
  m_timer.setInterval(kFrameMs);
  connect(&m_timer, &QTimer::timeout, this, &LogFrame::Show);
}

void LogFrame::Hold(MemoLog& log) {
  if (!m_held.contains(&log)) m_held.append(&log);
  // An idle console costs no timer.
  if (!m_timer.isActive()) m_timer.start();
}

void LogFrame::Forget(MemoLog& log) { m_held.removeAll(&log); }

void LogFrame::Show() {
  const bool rangeDue =
      !m_rangeSet || TickCounter::ElapsedSince(m_rangeSetAt) >= quint32(m_rangeMs);
  bool rangeSet = false;
  for (MemoLog* log : std::exchange(m_held, {})) {
    if (log->CountChanged() && !rangeDue) {
      // Its lines wait, still held, for the range to be due.
      m_held.append(log);
      continue;
    }
    rangeSet = rangeSet || log->CountChanged();
    QPlainTextEdit* memo = log->Memo();
    QScrollBar* bar = memo ? memo->verticalScrollBar() : nullptr;
    // A view that stood at the last line keeps to it; one that the user scrolled up stays.
    const bool following = bar && bar->value() == bar->maximum();
    log->Show();
    if (following) bar->setValue(bar->maximum());
  }
  if (rangeSet) {
    m_rangeSetAt = TickCounter::Now();
    m_rangeSet = true;
  }
  if (!m_held.isEmpty()) m_timer.start();
}
