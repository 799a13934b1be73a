#include "MainForm.h"
#include "StopSignal.h"
#include "VersionNotice.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QIcon>

#include <cstdio>

namespace {

void Configure(QCommandLineParser& parser) {
  parser.setApplicationDescription(QStringLiteral(
      "Uploads Intel HEX firmware to a Pod over an RS-485 serial line and has the Pod burn it;\n"
      "a small debug console beside it. Port n is the link COM<n> in the COM folder\n"
      "($KESTREL_COM_DIR when set, otherwise ~/.config/kestrel/com), otherwise /dev/ttyS<n-1>.\n"
      "Every USB serial adapter gets a number there; kestrel-cli ports lists them."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("file"),
                               QStringLiteral("Firmware file to open with, chosen as in the file "
                                              "dialog."),
                               QStringLiteral("[FILE]"));
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication::setApplicationName(QStringLiteral("Kestrel"));
  QCoreApplication::setApplicationVersion(QStringLiteral(KESTREL_VERSION));
  {
    // --help and --version are answered before the window's application, which needs a
    // display. What this cannot read (Qt's own window options) waits for that application.
    QCoreApplication early(argc, argv);
    QCommandLineParser parser;
    Configure(parser);
    if (parser.parse(QCoreApplication::arguments())) {
      if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
      }
      if (parser.isSet(QStringLiteral("version"))) {
        std::fputs(qPrintable(VersionNotice("kestrel")), stdout);
        return 0;
      }
    }
  }

  // The icons live in the window's static library; its resources must be registered by hand.
  Q_INIT_RESOURCE(kestrel);
  QApplication app(argc, argv);
  // Ties the window to its desktop entry (icon and name in the task bar under Wayland).
  QGuiApplication::setDesktopFileName(QStringLiteral(KESTREL_APP_ID));
  QCommandLineParser parser;
  Configure(parser);
  parser.process(app);
  const QStringList files = parser.positionalArguments();
  if (files.size() > 1) parser.showHelp(2);
  QString file;
  if (!files.isEmpty()) {
    const QFileInfo info(files.constFirst());
    if (!info.isFile()) {
      std::fprintf(stderr, "kestrel: no such file: %s\n", qPrintable(files.constFirst()));
      return 2;
    }
    // The dialog hands over the full path, and so does the command line.
    file = info.absoluteFilePath();
  }

  QIcon icon;
  icon.addFile(QStringLiteral(":/icons/kestrel-32.png"), QSize(32, 32));
  icon.addFile(QStringLiteral(":/icons/kestrel-16.png"), QSize(16, 16));
  QApplication::setWindowIcon(icon);
  MainForm form;
  // SIGTERM, SIGHUP and Ctrl-C leave the Pod out of program mode and the port free, as a close
  // does.
  StopSignal stop;
  QObject::connect(&stop, &StopSignal::Requested, &form, &MainForm::EndBySignal);
  if (!file.isEmpty()) form.ChooseFile(file);
  form.show();
  return QApplication::exec();
}
