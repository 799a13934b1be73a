#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QTimer>

class QPlainTextEdit;

// Shows the console logs at a frame rate: a log's document takes every line at once, but its
// view repaints and scrolls to the end at most once a frame, however many lines came between,
// and repaints only the lines that changed.
class LogFrame : public QObject {
  Q_OBJECT

 public:
  static constexpr int kFrameMs = 33;

  explicit LogFrame(QObject* parent = nullptr);

  // The document of memo is about to change: its view waits for the next frame. Held before
  // the change, so that the view has nothing to paint of it in between.
  void Hold(QPlainTextEdit& memo);

 private:
  // A view waiting for the frame, with what it will need to catch up on.
  struct Held {
    QPointer<QPlainTextEdit> memo;
    // The document's size as the view last heard it.
    QSizeF size;
    // The first position of the document changed since.
    int from = 0;
    QMetaObject::Connection changes;
  };

  void Show();
  static void Repaint(QPlainTextEdit& memo, int from);

  QTimer m_timer;
  QList<Held> m_held;
};
