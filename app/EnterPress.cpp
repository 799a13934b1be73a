#include "EnterPress.h"

#include <QKeyEvent>
#include <QPushButton>

bool EnterPress::IsEnter(const QEvent& event) {
  if (event.type() != QEvent::KeyPress && event.type() != QEvent::KeyRelease) return false;
  const int key = static_cast<const QKeyEvent&>(event).key();
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

void EnterPress::Key(QPushButton& button, const QKeyEvent& key) {
  if (key.type() == QEvent::KeyRelease) {
    const bool repeat = key.isAutoRepeat();
    m_releasedAt = key.timestamp();
    if (repeat || !button.isDown()) return;
    button.setDown(false);
    QMetaObject::invokeMethod(&button, &QPushButton::click, Qt::QueuedConnection);
    return;
  }
  // Keys sent from code often carry no time at all: only a real one can match.
  if (key.isAutoRepeat() || (key.timestamp() != 0 && key.timestamp() == m_releasedAt)) return;
  button.setDown(true);
}
