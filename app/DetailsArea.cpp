/*
 * Callers think in outer heights while Qt's resize and its limits leave out the frame, so the
 * setters here subtract FrameHeight. Toggle takes its direction from the saved height alone:
 * nonzero means the area is hidden.
 */
#include "DetailsArea.h"

#include <QPushButton>
#include <QWidget>

namespace {
constexpr int kWheelStep = 10;
constexpr int kWheelNotch = 120;
}  // namespace

DetailsArea::DetailsArea(QWidget& window, QWidget& panel, QPushButton& button, QWidget& statusBar)
    : m_window(window), m_panel(panel), m_button(button), m_statusBar(statusBar) {}

bool DetailsArea::Visible() const { return m_panel.isVisible(); }

int DetailsArea::FrameHeight() const {
  return m_window.frameGeometry().height() - m_window.height();
}

int DetailsArea::CompactHeight() const {
  return m_button.y() + m_button.height() + m_statusBar.height() + FrameHeight() + 2;
}

void DetailsArea::SetOuterHeight(int height) {
  m_window.resize(m_window.width(), height - FrameHeight());
}

void DetailsArea::SetMaximumOuterHeight(int height) {
  m_window.setMaximumHeight(height == 0 ? QWIDGETSIZE_MAX : height - FrameHeight());
}

void DetailsArea::KeepCompactMinimum() {
  m_window.setMinimumHeight(CompactHeight() - FrameHeight());
}

void DetailsArea::Toggle() {
  if (m_savedHeight != 0) {
    // The compact maximum has to go first, or it would clamp the resize to the saved height.
    SetMaximumOuterHeight(0);
    m_panel.show();
    SetOuterHeight(m_savedHeight);
    m_savedHeight = 0;
    m_button.setText(QStringLiteral("Hide Details <<"));
  } else {
    // Read before the maximum is set, which shrinks the window at once.
    m_savedHeight = m_window.frameGeometry().height();
    SetMaximumOuterHeight(CompactHeight());
    m_button.setText(QStringLiteral("Show Details >>"));
    m_panel.hide();
  }
}

void DetailsArea::Taller() { SetOuterHeight(m_window.frameGeometry().height() + kWheelStep); }

void DetailsArea::Shorter() { SetOuterHeight(m_window.frameGeometry().height() - kWheelStep); }

int DetailsArea::Notches(int angle) {
  m_wheelRemainder += angle;
  const int notches = m_wheelRemainder / kWheelNotch;
  // The division truncates toward zero, so the remainder keeps its sign: 50 then 80 makes 130, one
  // notch with 10 left, and -130 makes -1 with -10 left.
  m_wheelRemainder -= notches * kWheelNotch;
  return notches;
}
