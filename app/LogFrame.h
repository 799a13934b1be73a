#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QTimer>

class QPlainTextEdit;

// Shows the console logs at a frame rate: a log's document takes every line at once, but its
// view repaints at most once a frame, however many lines came between, and repaints only the
// lines that changed. Its scroll bars hear of the document's new size, and the view scrolls to
// the end, at most a few times a second: setting a bar's range repaints both bars and the frame
// around them whether anything moved or not, which under a stream of echoes cost more than the
// lines themselves.
class LogFrame : public QObject {
  Q_OBJECT

 public:
  static constexpr int kFrameMs = 33;
  static constexpr int kRangeMs = 250;

  explicit LogFrame(QObject* parent = nullptr);

  // The document of memo is about to change: its view waits for the next frame. Held before
  // the change, so that the view has nothing to paint of it in between.
  void Hold(QPlainTextEdit& memo);

  // How long the scroll range is held back at least; 0 sets it at every frame. Benchmarks set
  // it to compare the two.
  void SetRangeInterval(int ms) { m_rangeMs = ms; }

 private:
  // A view waiting for the frame, with what it will need to catch up on.
  struct Held {
    QPointer<QPlainTextEdit> memo;
    // The document's size as the view last heard it.
    QSizeF size;
    // The first position of the document changed since the view last painted.
    int from = 0;
    QMetaObject::Connection changes;
  };

  void Show();
  static void Repaint(QPlainTextEdit& memo, int from);

  QTimer m_timer;
  QList<Held> m_held;
  int m_rangeMs = kRangeMs;
  // Since the scroll range was last set.
  QElapsedTimer m_sinceRange;
};
