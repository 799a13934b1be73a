#pragma once

#include <QtGlobal>

#include <optional>

class QEvent;
class QKeyEvent;
class QPushButton;

// Enter on a button presses it as Space does: the press holds the button down, and its own
// release clicks it once that release has been delivered. A run, with its waits and boxes, never
// runs inside the delivery of a key, and a key held down or a release without its press starts
// nothing.
class EnterPress {
 public:
  static bool IsEnter(const QEvent& event);
  // Takes an Enter press or release that reached button.
  void Key(QPushButton& button, const QKeyEvent& key);

 private:
  // X repeats a held key as a release and a press of the same time. Qt marks most of those
  // pairs as repeats, but not the first one that reaches this window when the key went down in
  // another (a box that its press closed): its press is known by the time of the release.
  std::optional<quint64> m_releasedAt;
};
