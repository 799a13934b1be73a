#pragma once

class QPushButton;
class QWidget;

// The details area below the details button, and the window's height that shows or hides it.
// Heights here are outer heights, frame included.
class DetailsArea {
 public:
  // statusBar: the bar below the button, which the compact window still shows.
  DetailsArea(QWidget& window, QWidget& panel, QPushButton& button, QWidget& statusBar);

  bool Visible() const;
  // The height that shows everything down to the details button plus the status bar.
  int CompactHeight() const;
  // The height to come back to when the area is shown again; 0 while it is shown.
  int SavedHeight() const { return m_savedHeight; }

  // The window never gets smaller than compact.
  void KeepCompactMinimum();
  // Shows a hidden area at the saved height, or hides a shown one and keeps the window compact.
  void Toggle();
  void Taller();
  void Shorter();
  // Adds a wheel turn's angle to what is left of the last; the whole notches in it, turned
  // away from the user (up) positive.
  int Notches(int angle);

 private:
  int FrameHeight() const;
  void SetOuterHeight(int height);
  void SetMaximumOuterHeight(int height);

  QWidget& m_window;
  QWidget& m_panel;
  QPushButton& m_button;
  QWidget& m_statusBar;
  int m_savedHeight = 0;
  int m_wheelRemainder = 0;
};
