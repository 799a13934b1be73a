#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QPlainTextEdit;

// Shows the console logs at a frame rate: a log's document takes every line at once, but its
// view repaints and scrolls to the end at most once a frame, however many lines came between.
class LogFrame : public QObject {
  Q_OBJECT

 public:
  static constexpr int kFrameMs = 33;

  explicit LogFrame(QObject* parent = nullptr);

  // The document of memo is about to change: its view waits for the next frame. Held before
  // the change, so that the view has nothing to paint of it in between.
  void Hold(QPlainTextEdit& memo);

 private:
  void Show();

  QTimer m_timer;
  QList<QPointer<QPlainTextEdit>> m_held;
};
