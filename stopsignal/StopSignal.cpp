/*
 * Turns signals into an event-loop call by way of a pipe: OnSignal writes the signal's number,
 * m_notifier sees the read end become readable, and Take emits Requested for the first one. The
 * pipe is global because a handler is given no object, and it does not block, so neither a full
 * pipe in the handler nor an empty one in Take can hold the program up.
 */
#include "StopSignal.h"

#include <QSocketNotifier>

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

int g_pipe[2] = {-1, -1};

// Async-signal-safe: one byte, the signal's number, into the pipe.
void OnSignal(int signal) {
  const auto byte = static_cast<unsigned char>(signal);
  (void)!::write(g_pipe[1], &byte, 1);
}

bool Ignored(int signal) {
  struct sigaction current {};
  ::sigaction(signal, nullptr, &current);
  return current.sa_handler == SIG_IGN;
}

void Catch(int signal) {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // A second Ctrl-C must end the program even while its event loop is held up.
  action.sa_flags = SA_RESTART | (signal == SIGINT ? SA_RESETHAND : 0);
  ::sigaction(signal, &action, nullptr);
}

void Release(int signal) {
  struct sigaction current {};
  ::sigaction(signal, nullptr, &current);
  if (current.sa_handler == OnSignal) std::signal(signal, SIG_DFL);
}

QString Name(int signal) {
  switch (signal) {
    case SIGINT:
      return QStringLiteral("SIGINT");
    case SIGTERM:
      return QStringLiteral("SIGTERM");
    default:
      return QStringLiteral("SIGHUP");
  }
}

int Number(const QString& name) {
  for (const int signal : kSignals)
    if (Name(signal) == name) return signal;
  return SIGTERM;
}

}  // namespace

StopSignal::StopSignal(QObject* parent) : QObject(parent) {
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, &StopSignal::Take);
  for (const int signal : kSignals)
    if (!Ignored(signal)) Catch(signal);
}

StopSignal::~StopSignal() {
  // The handlers go before the pipe does, so that none writes to a closed or reused descriptor.
  for (const int signal : kSignals) Release(signal);
  delete m_notifier;
  for (int& fd : g_pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void StopSignal::IgnoreInterrupt() { std::signal(SIGINT, SIG_IGN); }

QString StopSignal::PassedOnAs(const QString& name) {
  return Number(name) == SIGINT ? Name(SIGTERM) : name;
}

void StopSignal::Send(qint64 pid, const QString& name) {
  // kill takes 0 and negative numbers for groups of processes, hence the test.
  if (pid > 0) ::kill(pid_t(pid), Number(name));
}

void StopSignal::IgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

void StopSignal::Take() {
  unsigned char bytes[8];
  ssize_t count = 0;
  int first = 0;
  // Empties the pipe, else the notifier would fire again for the bytes left in it.
  while ((count = ::read(g_pipe[0], bytes, sizeof bytes)) > 0)
    if (first == 0) first = bytes[0];
  if (m_requested || first == 0) return;
  m_requested = true;
  // After SIGTERM or SIGHUP, SIGINT still has its handler; after SIGINT itself, SA_RESETHAND has
  // already removed it.
  Release(SIGINT);
  emit Requested(Name(first));
}
