#pragma once

#include <QMessageBox>

// A message box with one OK button whose text is shown exactly as given: a file name or a
// system's text is never read as markup.
class PlainTextBox : public QMessageBox {
  Q_OBJECT

 public:
  PlainTextBox(Icon icon, const QString& caption, const QString& text, QWidget* parent = nullptr);
};
