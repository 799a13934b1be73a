#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <vector>

// Keeps child widgets at their distances to the edges of their parent while the parent is resized.
// A widget takes part through its "anchors" property, a comma-separated list of the edges it keeps
// its distance to: "right" moves it with its parent's right edge, "left,right" stretches it with
// the parent's width; "bottom" and "top,bottom" do the same vertically. Without the property, or
// without "right" or "bottom", a widget stays where it is.
class Anchors : public QObject {
  Q_OBJECT

 public:
  // Records every anchored descendant of root against its parent's size at this moment; call once,
  // while the widgets still have the places and sizes of the layout.
  static void Install(QWidget* root);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Anchored {
    QPointer<QWidget> widget;
    Qt::Edges edges;
    QRect start;        // the widget's geometry at install time
    QSize parentStart;  // its parent's size at install time
  };

  explicit Anchors(QObject* parent);
  static Qt::Edges ParseEdges(const QWidget& widget);
  static QRect Place(const Anchored& anchored, QSize parentSize);

  std::vector<Anchored> m_anchored;
};
