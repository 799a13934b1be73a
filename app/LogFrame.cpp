#include "LogFrame.h"

#include "MemoLog.h"

#include <QPlainTextEdit>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <utility>

LogFrame::LogFrame(QObject* parent, Clock clock)
    : QObject(parent), m_clock(std::move(clock)), m_timer(this) {
  m_timer.setObjectName(QStringLiteral("LogFrameTimer"));
  m_timer.setSingleShot(true);
  connect(&m_timer, &QTimer::timeout, this, &LogFrame::Show);
}

void LogFrame::Hold(MemoLog& log) {
  if (!m_held.contains(&log)) m_held.append(&log);
  // An idle console costs no timer.
  if (!m_timer.isActive()) m_timer.start(kFrameMs);
}

void LogFrame::Forget(MemoLog& log) { m_held.removeAll(&log); }

void LogFrame::Show() {
  const int sinceRange = int(std::min<quint32>(m_clock() - m_rangeSetAt, INT_MAX));
  const bool rangeDue = !m_rangeSet || sinceRange >= m_rangeMs;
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
    m_rangeSetAt = m_clock();
    m_rangeSet = true;
  }
  // What is still held waits for the range alone: nothing shows before it is due.
  if (!m_held.isEmpty()) m_timer.start(std::max(kFrameMs, m_rangeMs - sinceRange));
}
