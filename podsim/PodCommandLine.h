#pragma once

#include "PodBehaviour.h"

#include <QByteArray>
#include <QString>

class QCommandLineParser;

// The behaviour options of kestrel-podsim, so that the program and its tests share them.
namespace PodCommandLine {

// What the program's --help says before the options.
QString Description();

// Adds one option for every behaviour of PodBehaviour.
void AddOptions(QCommandLineParser& parser);

// Reads the options added by AddOptions into behaviour (starting from its defaults). On a bad
// value returns false with error naming the option.
bool Read(const QCommandLineParser& parser, PodBehaviour& behaviour, QString& error);

// Text given on the command line as bytes: \r \n \t \e (ESC) \0 \\ and \xNN are decoded.
bool DecodeEscapes(const QString& text, QByteArray& bytes);

// A fault as written for --fault: KIND@RECORD[.BYTE][=CODE], e.g. "byte-report@0.2=3C".
bool ParseFault(const QString& text, PodFault& fault);

}  // namespace PodCommandLine
