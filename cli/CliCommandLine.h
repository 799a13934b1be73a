#pragma once

#include "PortArgument.h"
#include "SerialLink.h"

#include <QList>
#include <QString>
#include <QStringList>

// kestrel-cli's command line: a command (program, check, ports) and its options, long (--port 5,
// --port=5) or short (-p 5, -p5), in any order; "--" ends the options.
struct CliCommandLine {
  enum class Command { None, Program, Check, Ports };

  Command Action = Command::None;
  QString File;
  QList<PortArgument> Ports;
  qint32 Baud = SerialLink::OpeningRate;
  QString LogFile;
  QString History;
  bool Json = false;
  bool SendAsIs = false;  // program: send a file even when the check finds a record the Pod
                          // cannot take
  QString PodCopy;        // check: the file to write the Pod's copy of the firmware into
  bool Help = false;      // the help of Action, or the whole page without a command
  bool Version = false;

  // False with error for a command line that asks for nothing sound.
  static bool Read(const QStringList& arguments, CliCommandLine& line, QString& error);
  // The --help text of a command, or the whole page (every command, exit statuses included)
  // for None.
  static QString HelpText(Command command = Command::None);
  // "program", "check", "ports"; empty for None.
  static QString NameOf(Command command);
  // What a usage error ends with: "Try 'kestrel-cli program --help'.".
  static QString HelpHint(Command command);
};
