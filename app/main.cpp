#include "MainForm.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
  // The icons live in the window's static library; its resources must be registered by hand.
  Q_INIT_RESOURCE(kestrel);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kestrel"));
  QIcon icon;
  icon.addFile(QStringLiteral(":/icons/kestrel-32.png"), QSize(32, 32));
  icon.addFile(QStringLiteral(":/icons/kestrel-16.png"), QSize(16, 16));
  QApplication::setWindowIcon(icon);
  MainForm form;
  form.show();
  return QApplication::exec();
}
