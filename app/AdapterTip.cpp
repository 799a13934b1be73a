#include "AdapterTip.h"

#include "ComFolder.h"
#include "OpenFailure.h"

#include <QEvent>
#include <QWidget>

AdapterTip::AdapterTip(QWidget& box) : QObject(&box), m_box(box), m_text(box.toolTip()) {
  box.installEventFilter(this);
}

bool AdapterTip::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &m_box && (event->type() == QEvent::ToolTip || event->type() == QEvent::FocusIn)) {
    // An adapter plugged in since the window started gets its number here, as on Connect.
    const ComFolder com;
    com.NumberAdapters();
    m_box.setToolTip(m_text + QStringLiteral("\n\n") + OpenFailure::AdaptersNamed(com.Adapters()));
  }
  return false;
}
