/*
 * Elides anew at every paint, so the cut follows the current width and font without a stored short
 * form.
 */
#include "PathLabel.h"

#include <QPainter>
#include <QStyle>

void PathLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawFrame(&painter);
  const QRect area = contentsRect();
  const QString shown = fontMetrics().elidedText(text(), Qt::ElideLeft, area.width());
  style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()),
                        palette(), isEnabled(), shown, foregroundRole());
}
