#pragma once

#include "PodBehaviour.h"
#include "PodOutput.h"

#include <QByteArray>
#include <QList>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

// Writes the Pod's output to a file descriptor from the event loop: replies in one burst or
// in pieces with gaps between them, each character no earlier than the baud rate allows
// (10 bit times a character, counted at its arrival), holds as silences. A full descriptor
// is waited for with a write notifier; nothing ever blocks or spins.
class OutputPacer : public PodOutput {
 public:
  using Clock = std::chrono::steady_clock;

  explicit OutputPacer(int fd);
  ~OutputPacer() override;

  void Configure(const OutputOptions& options);
  void Send(const QByteArray& bytes) override;
  void Hold(int ms) override;
  void Drop() override;
  // Stops writing for good (the descriptor is about to go away).
  void Detach();

  // Called with every run of bytes as it is written.
  std::function<void(const QByteArray&)> OnWritten;
  // Called once when the descriptor refuses a write for another reason than a full buffer.
  std::function<void(const QString&)> OnError;

 private:
  struct Segment {
    int delayMs = 0;
    QByteArray bytes;
    qsizetype done = 0;
    bool ready = false;           // its delay has begun
    Clock::time_point readyAt;    // when the delay ends
    Clock::time_point lineStart;  // paced: the first character arrives one character time later
  };

  void Kick();
  void Run();
  void WakeAt(Clock::time_point when);
  Clock::duration CharTime() const;

  int m_fd;
  OutputOptions m_options;
  QList<Segment> m_queue;
  QTimer m_timer;
  std::unique_ptr<QSocketNotifier> m_writable;
  bool m_running = false;
  Clock::time_point m_lineFreeAt;  // paced: when the last written character has arrived
};
