#pragma once

#include <QLabel>

// A label for a file path. When the path is wider than the label, its beginning gives way to an
// ellipsis so that the end, the file name, stays in view; text() keeps the whole path.
class PathLabel : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
