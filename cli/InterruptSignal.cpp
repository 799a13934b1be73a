/*
 * Turns the first SIGINT or SIGTERM into a Qt signal by way of a non-blocking pipe. The handler
 * writes one byte; the notifier, run by the event loop, drains the pipe, gives both signals back
 * their default action and emits Interrupted.
 */
#include "InterruptSignal.h"

#include <QSocketNotifier>

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};

// Runs in signal context, where Qt must not be called; write is async-signal-safe.
void OnSignal(int) {
  const char byte = 1;
  (void)!::write(g_pipe[1], &byte, 1);
}

void Catch(int signal) {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESETHAND restores the default as the handler is entered, so a repeat of the signal ends
  // the program even while the event loop is blocked.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  ::sigaction(signal, &action, nullptr);
}

bool Ignored(int signal) {
  struct sigaction current {};
  ::sigaction(signal, nullptr, &current);
  return current.sa_handler == SIG_IGN;
}

void Release(int signal) {
  struct sigaction current {};
  ::sigaction(signal, nullptr, &current);
  // A SIGINT that is ignored stays so: only the handler set here is replaced.
  if (current.sa_handler == OnSignal) std::signal(signal, SIG_DFL);
}

}  // namespace

InterruptSignal::InterruptSignal(QObject* parent) : QObject(parent) {
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, [this] {
    char bytes[8];
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    // Both signals end the program from now on.
    Release(SIGINT);
    Release(SIGTERM);
    emit Interrupted();
  });
  if (!Ignored(SIGINT)) Catch(SIGINT);
  Catch(SIGTERM);
}

InterruptSignal::~InterruptSignal() {
  // The handlers go before the pipe closes, so that none writes to a closed descriptor.
  Release(SIGINT);
  Release(SIGTERM);
  delete m_notifier;
  for (int& fd : g_pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void InterruptSignal::IgnoreInterrupt() { std::signal(SIGINT, SIG_IGN); }
