/*
 * Sets the plain format before the text, so markup is never interpreted.
 */
#include "PlainTextBox.h"

PlainTextBox::PlainTextBox(Icon icon, const QString& caption, const QString& text, QWidget* parent)
    : QMessageBox(icon, caption, QString(), Ok, parent) {
  setTextFormat(Qt::PlainText);
  setText(text);
}
