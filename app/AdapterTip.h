#pragma once

#include <QObject>
#include <QString>

class QWidget;

// The COM Port box's tooltip, and so its accessible description: the box's own text, then a
// paragraph that lists the USB serial adapters present and their COM numbers, read each time
// the tooltip is shown or the box takes the focus.
class AdapterTip : public QObject {
 public:
  explicit AdapterTip(QWidget& box);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& m_box;
  QString m_text;
};
