// kestrel-podsim: a simulated Pod on a pseudo-terminal, or on a terminal that exists already,
// for rehearsing a run without hardware.

#include "ByteNames.h"
#include "PodCommandLine.h"
#include "PodSimulator.h"
#include "PseudoTerminal.h"
#include "RawTerminal.h"
#include "StopSignal.h"
#include "Transcript.h"
#include "VersionNotice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <memory>

namespace {

// Flushes after each line, so that a reader behind a pipe gets the export line and the trace at
// once rather than when the buffer fills.
void Print(const QString& line) {
  std::fputs(line.toLocal8Bit().constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void PrintError(const QString& line) {
  std::fputs(("kestrel-podsim: " + line + '\n').toLocal8Bit().constData(), stderr);
}

// A path as one word for the shell.
QString ShellWord(const QString& text) {
  static const QString plain =
      QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+=:,@%");
  // Empty text needs quotes to remain a word at all; a character outside the plain list, such as a
  // space or a tilde, needs them to be taken literally.
  bool quote = text.isEmpty();
  for (QChar c : text) quote = quote || !plain.contains(c);
  if (!quote) return text;
  QString quoted = text;
  // Single quotes allow no escape inside them, so each quote in the text closes the word, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

}  // namespace

// Checks the command line before touching a terminal. Exit status 2 means a wrong argument, 1 a
// terminal that could not be opened or that failed later, and 0 a normal stop, which includes a
// vanished Pod.
int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("kestrel-podsim"));
  QCoreApplication::setApplicationVersion(QStringLiteral(KESTREL_VERSION));

  QCommandLineParser parser;
  parser.setApplicationDescription(PodCommandLine::Description());
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption portOption(QStringLiteral("port"),
                                      QStringLiteral("COM port number n (1-255)."),
                                      QStringLiteral("n"), QStringLiteral("5"));
  const QCommandLineOption dirOption(
      QStringLiteral("dir"),
      QStringLiteral("Folder for the COM<n> link (created if missing; default: a "
                     "fresh folder under the temporary folder, removed at exit)."),
      QStringLiteral("path"));
  const QCommandLineOption quietOption(QStringLiteral("quiet"),
                                       QStringLiteral("Do not print the traffic."));
  const QCommandLineOption ttyOption(
      QStringLiteral("tty"),
      QStringLiteral("Speak on this terminal, which exists already (the host side of an "
                     "emulated serial adapter, a serial port), instead of a new pseudo-terminal "
                     "linked as COM<n>."),
      QStringLiteral("path"));
  parser.addOptions({portOption, dirOption, quietOption, ttyOption});
  PodCommandLine::AddOptions(parser);
  // Qt's own --version names no licence.
  if (parser.parse(app.arguments()) && parser.isSet(QStringLiteral("version"))) {
    std::fputs(qPrintable(VersionNotice("kestrel-podsim")), stdout);
    return 0;
  }
  // Unlike parse, process ends the program itself, for --help or for an option it does not know.
  parser.process(app);

  PodBehaviour behaviour;
  QString error;
  if (!PodCommandLine::Read(parser, behaviour, error)) {
    PrintError(error);
    return 2;
  }
  bool portOk = false;
  const int port = parser.value(portOption).toInt(&portOk);
  if (!portOk || port < 1 || port > 255) {
    PrintError(QStringLiteral("--port: expected a number from 1 to 255"));
    return 2;
  }
  // Only options given on the command line count as set, so the default port of 5 does not clash
  // with --tty.
  if (parser.isSet(ttyOption) && (parser.isSet(portOption) || parser.isSet(dirOption))) {
    PrintError(
        QStringLiteral("--tty: --port and --dir name a pseudo-terminal's link; give one "
                       "or the other"));
    return 2;
  }
  if (!parser.positionalArguments().isEmpty()) {
    PrintError(QStringLiteral("unexpected argument: ") + parser.positionalArguments().first());
    return 2;
  }

  // SIGINT, SIGTERM and SIGHUP end the event loop, so that the link is removed.
  StopSignal stop;
  QObject::connect(&stop, &StopSignal::Requested, &app, &QCoreApplication::quit);
  StopSignal::IgnoreBrokenPipe();

  // One of the two is filled and owns fd. Both are declared before the simulator, so the simulator
  // is destroyed first, as its contract about the descriptor requires.
  std::unique_ptr<PseudoTerminal> pty;
  std::unique_ptr<RawTerminal> tty;
  int fd = -1;
  if (parser.isSet(ttyOption)) {
    tty = std::make_unique<RawTerminal>(parser.value(ttyOption));
    if (!tty->IsValid()) {
      PrintError(tty->ErrorText());
      return 1;
    }
    fd = tty->Fd();
  } else {
    pty = std::make_unique<PseudoTerminal>(port, parser.value(dirOption));
    // A pair whose link could not be made is still valid, but the other program could not find it,
    // so the error text is checked too.
    if (!pty->IsValid() || !pty->ErrorText().isEmpty()) {
      PrintError(pty->ErrorText());
      return 1;
    }
    fd = pty->MasterFd();
  }
  PodSimulator pod(fd, behaviour);

  if (pty) {
    Print(QStringLiteral("export KESTREL_COM_DIR=") + ShellWord(pty->ComDir()));
    // The first arg call fills both places marked %1.
    Print(QStringLiteral("# COM%1 -> %2; connect Kestrel to port %1. Stop with Ctrl+C.")
              .arg(port)
              .arg(pty->SlavePath()));
  } else {
    Print(QStringLiteral("# On %1. Stop with Ctrl+C.").arg(parser.value(ttyOption)));
  }

  const bool quiet = parser.isSet(quietOption);
  QElapsedTimer clock;
  clock.start();
  const auto trace = [&clock](const char* direction, const QByteArray& bytes) {
    // Seconds since the start, right-aligned in ten columns: 1234 ms prints as 1.234. The last two
    // texts go in through one arg call, so a percent sign in the bytes is not read as a place
    // marker.
    Print(QStringLiteral("%1 %2 %3")
              .arg(clock.elapsed() / 1000.0, 10, 'f', 3)
              .arg(QLatin1String(direction), QString::fromLatin1(ByteNames(bytes))));
  };
  if (!quiet) {
    QObject::connect(&pod, &PodSimulator::BytesReceived,
                     [&](const QByteArray& bytes) { trace("recv", bytes); });
    QObject::connect(&pod, &PodSimulator::BytesSent,
                     [&](const QByteArray& bytes) { trace("send", bytes); });
  }
  if (!quiet)
    QObject::connect(&pod, &PodSimulator::ChaosAction,
                     [&](const QString& action) { Print("# chaos: " + action); });
  // Connected even with --quiet. The descriptor may be closed here because the simulator has
  // already stopped; HangUp and Close both set it to -1, so the owner's destructor does not close
  // it a second time.
  QObject::connect(&pod, &PodSimulator::Vanished, [&] {
    Print(QStringLiteral("# chaos: the Pod vanished from the line"));
    if (pty)
      pty->HangUp();
    else
      tty->Close();
    QCoreApplication::quit();
  });
  // quit makes exec return 0, so a failure reaches the exit status through this variable instead.
  int status = 0;
  QObject::connect(&pod, &PodSimulator::Failed, [&](const QString& text) {
    PrintError(text);
    status = 1;
    QCoreApplication::quit();
  });

  app.exec();
  if (!quiet) Print(QStringLiteral("# stopped"));
  return status;
}
