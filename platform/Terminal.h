#pragma once

#include <QObject>

#include <cstdio>

class QSocketNotifier;

// Whether the stream writes to a terminal, where a line can be redrawn in place.
bool IsTerminal(std::FILE* stream);

// How many columns the terminal that stream writes to has; 0 when it is no terminal or does not
// say.
int TerminalColumns(std::FILE* stream);

// Tells, in the event loop, each time the terminal's window changes size (SIGWINCH). One at a
// time.
class TerminalResizeWatch : public QObject {
  Q_OBJECT

 public:
  explicit TerminalResizeWatch(QObject* parent = nullptr);
  ~TerminalResizeWatch() override;

 signals:
  void Resized();

 private:
  void Take();

  QSocketNotifier* m_notifier = nullptr;
};
