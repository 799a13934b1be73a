#pragma once

#include <QString>

class QMessageBox;
class QWidget;
struct OutcomeMessage;

// The window's message boxes. Once a signal has asked the program to end, no box waits for an
// answer: its words go to standard error instead.
class MessageBoxes {
 public:
  explicit MessageBoxes(QWidget& window);

  // The general error report, for whatever a handler did not catch.
  void ShowError(const QString& text);
  void ShowConnectFailure(const QString& reason);
  // port: the port text that the lost link was connected with.
  void ShowLostLine(const QString& port, const QString& reason);
  // The outcome's box, without owner and on top, until it is answered.
  void ShowOutcome(const OutcomeMessage& message);

  // From now on every box is skipped.
  void SkipFromNowOn() { m_skipping = true; }
  // Every dialog still open (a box, the file dialog) is answered as cancelled.
  static void DismissOpen();

 private:
  // Shows the box until it is answered, unless Skipped.
  void Exec(QMessageBox& box) const;
  bool Skipped(const QString& caption, const QString& text) const;

  QWidget& m_window;
  bool m_skipping = false;
};
