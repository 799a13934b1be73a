#pragma once

#include <QLabel>

// The status bar's guidance panel. At the window's smallest width a long step is cut; while it
// is, the panel's tooltip holds the whole text, so that pointing at it reads the step without
// widening the window. A text that fits has no tooltip, as nothing is hidden.
class GuidanceLabel : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;

  void SetGuidanceText(const QString& text);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void FitToolTip();
};
