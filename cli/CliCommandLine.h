#pragma once

#include "PortArgument.h"
#include "SerialLink.h"

#include <QList>
#include <QString>
#include <QStringList>

// kestrel-cli's command line, read by QCommandLineParser.
struct CliCommandLine {
  enum class Command { Program, Check, Ports };

  Command Action = Command::Program;
  QString File;
  QList<PortArgument> Ports;
  qint32 Baud = SerialLink::OpeningRate;
  QString LogFile;
  QString History;
  bool Json = false;
  bool SendAsIs = false;  // program: send a file even when the check finds a record the Pod
                          // cannot take
  QString PodCopy;        // check: the file to write the Pod's copy of the firmware into
  bool Help = false;
  bool Version = false;

  // False with error for a command line that asks for nothing sound.
  static bool Read(const QStringList& arguments, CliCommandLine& line, QString& error);
  // The --help text, exit statuses included.
  static QString HelpText();
};
