/*
 * Install takes one snapshot of each anchored widget's geometry and its parent's size, then
 * filters the parent's events. Every resize works out the new geometry from that snapshot and not
 * from the current one, so repeated resizing adds up no error. The Anchors object is a child of
 * root and is destroyed with it.
 */
#include "Anchors.h"

#include <QEvent>

namespace {

const char kAnchorsProperty[] = "anchors";

}  // namespace

Anchors::Anchors(QObject* parent) : QObject(parent) {}

void Anchors::Install(QWidget* root) {
  auto* anchors = new Anchors(root);
  for (QWidget* widget : root->findChildren<QWidget*>()) {
    if (!widget->property(kAnchorsProperty).isValid()) continue;
    QWidget* parent = widget->parentWidget();
    anchors->m_anchored.push_back(
        {widget, ParseEdges(*widget), widget->geometry(), parent->size()});
    // Siblings share a parent, but installing the same filter again only moves it, so each resize
    // arrives here once.
    parent->installEventFilter(anchors);
  }
}

Qt::Edges Anchors::ParseEdges(const QWidget& widget) {
  Qt::Edges edges;
  const QString text = widget.property(kAnchorsProperty).toString();
  for (const QString& word : text.split(u',', Qt::SkipEmptyParts)) {
    const QString edge = word.trimmed();
    if (edge == u"left") {
      edges |= Qt::LeftEdge;
    } else if (edge == u"top") {
      edges |= Qt::TopEdge;
    } else if (edge == u"right") {
      edges |= Qt::RightEdge;
    } else if (edge == u"bottom") {
      edges |= Qt::BottomEdge;
    } else {
      qWarning("Anchors: %s names an unknown edge \"%s\"", qPrintable(widget.objectName()),
               qPrintable(edge));
    }
  }
  return edges;
}

QRect Anchors::Place(const Anchored& anchored, QSize parentSize) {
  QRect place = anchored.start;
  // If the parent grows from 400 to 460 wide, growth is 60: a "right" widget at x 300 moves to
  // 360, and a "left,right" one 100 wide becomes 160.
  const QSize growth = parentSize - anchored.parentStart;
  if (anchored.edges & Qt::RightEdge) {
    if (anchored.edges & Qt::LeftEdge) {
      // A parent shrunk by 130 leaves that widget at 0, not -30; start is untouched, so the width
      // comes back.
      place.setWidth(qMax(0, place.width() + growth.width()));
    } else {
      place.translate(growth.width(), 0);
    }
  }
  if (anchored.edges & Qt::BottomEdge) {
    if (anchored.edges & Qt::TopEdge) {
      place.setHeight(qMax(0, place.height() + growth.height()));
    } else {
      place.translate(0, growth.height());
    }
  }
  return place;
}

bool Anchors::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    const QSize size = static_cast<QWidget*>(watched)->size();
    for (const Anchored& anchored : m_anchored) {
      // The pointer is null once the widget is destroyed, and a widget since moved to another
      // parent is skipped.
      if (anchored.widget && anchored.widget->parentWidget() == watched) {
        anchored.widget->setGeometry(Place(anchored, size));
      }
    }
  }
  return QObject::eventFilter(watched, event);
}
