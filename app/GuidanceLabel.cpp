/*
 * Text, width and font each decide whether the text is cut, so a change to any of them runs the
 * same check.
 */
#include "GuidanceLabel.h"

#include <QEvent>

void GuidanceLabel::SetGuidanceText(const QString& text) {
  setText(text);
  FitToolTip();
}

void GuidanceLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  FitToolTip();
}

void GuidanceLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) FitToolTip();
}

void GuidanceLabel::FitToolTip() {
  // The margin lies inside the contents rectangle, on both sides.
  const bool cut = fontMetrics().horizontalAdvance(text()) > contentsRect().width() - 2 * margin();
  setToolTip(cut ? text() : QString());
}
