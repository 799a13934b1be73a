#include "MainForm.h"

#include <QApplication>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kestrel"));
  QApplication::setApplicationDisplayName(QStringLiteral("Kestrel"));
  TMainForm form;
  form.show();
  return QApplication::exec();
}
