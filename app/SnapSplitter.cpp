#include "SnapSplitter.h"

SnapSplitter::SnapSplitter(QWidget* parent) : QSplitter(parent) {
  connect(this, &QSplitter::splitterMoved, this, &SnapSplitter::SnapFirstPane);
}

void SnapSplitter::setSnapSize(int size) { m_snapSize = size; }

void SnapSplitter::setHandleToolTip(const QString& text) {
  m_handleToolTip = text;
  for (int index = 0; index < count(); ++index) handle(index)->setToolTip(text);
}

QSplitterHandle* SnapSplitter::createHandle() {
  QSplitterHandle* created = QSplitter::createHandle();
  created->setToolTip(m_handleToolTip);
  return created;
}

// Runs after every drag step; moving to 0 emits splitterMoved again, with nothing left to snap.
void SnapSplitter::SnapFirstPane(int pos, int index) {
  if (index == 1 && pos > 0 && pos <= m_snapSize) moveSplitter(0, index);
}
