/*
 * Builds each report as a PlainTextBox and shows it or, once skipping is on, prints it to stderr.
 * Errors, connect failures and lost lines block the application's other windows through Exec,
 * while an outcome waits in an event loop of its own. Skipping affects only later boxes, so one
 * already open also needs DismissOpen to end its wait.
 */
#include "MessageBoxes.h"

#include "ConnectFailure.h"
#include "OutcomeMessage.h"
#include "PlainTextBox.h"
#include "TrimmedOfControls.h"

#include <QApplication>
#include <QEventLoop>

#include <cstdio>

MessageBoxes::MessageBoxes(QWidget& window) : m_window(window) {}

void MessageBoxes::ShowError(const QString& text) {
  PlainTextBox box(QMessageBox::Critical, ErrorCaption(), TrimmedOfControls(text), &m_window);
  box.setWindowModality(Qt::ApplicationModal);
  Exec(box);
}

void MessageBoxes::ShowConnectFailure(const QString& reason) {
  const ConnectFailure failure = ConnectFailure::Of(reason);
  PlainTextBox box(QMessageBox::Warning, failure.Caption, failure.Text, &m_window);
  box.setWindowModality(Qt::ApplicationModal);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  Exec(box);
}

void MessageBoxes::ShowLostLine(const QString& port, const QString& reason) {
  // The two-argument arg() fills both places in one pass, so a "%2" within the port text stays as
  // it is.
  PlainTextBox box(
      QMessageBox::Warning, QStringLiteral("Connection Lost"),
      TrimmedOfControls(QStringLiteral("The connection on COM%1 was lost: %2").arg(port, reason)),
      &m_window);
  box.setWindowModality(Qt::ApplicationModal);
  Exec(box);
}

void MessageBoxes::ShowOutcome(const OutcomeMessage& message) {
  if (Skipped(message.Caption, message.Text)) return;
  // No owner: the window stays usable (Abort, details) while the run waits for the box.
  PlainTextBox box(message.Information ? QMessageBox::Information : QMessageBox::Warning,
                   message.Caption, message.Text);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.setWindowModality(Qt::NonModal);
  box.setWindowIcon(m_window.windowIcon());
  // exec() would make the box modal, hence show() and a local loop; finished also comes from
  // done(), so DismissOpen ends this wait too.
  QEventLoop loop;
  QObject::connect(&box, &QMessageBox::finished, &loop, &QEventLoop::quit);
  box.show();
  box.raise();
  box.activateWindow();
  loop.exec();
}

void MessageBoxes::DismissOpen() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(widget);
    if (dialog && dialog->isVisible()) dialog->done(QDialog::Rejected);
  }
}

void MessageBoxes::Exec(QMessageBox& box) const {
  if (!Skipped(box.windowTitle(), box.text())) box.exec();
}

bool MessageBoxes::Skipped(const QString& caption, const QString& text) const {
  if (!m_skipping) return false;
  // Port "5" and reason "gone" give "kestrel: Connection Lost: The connection on COM5 was lost:
  // gone".
  std::fprintf(stderr, "kestrel: %s: %s\n", qPrintable(caption), qPrintable(text));
  return true;
}
