#pragma once

#include "MainForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>

// Shows the window, waits up to 5 s for it to become the active one, and shows its details, as
// a user starts a run with the details open.
inline void ShowActiveWithDetails(MainForm& form) {
  form.show();
  form.activateWindow();
  QElapsedTimer wait;
  wait.start();
  while (!form.isActiveWindow() && wait.elapsed() < 5000) QApplication::processEvents();
  form.findChild<QPushButton*>("BtnDetails")->click();
}
