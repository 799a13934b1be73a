#include "Terminal.h"

#include <QSocketNotifier>

#include <csignal>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

bool IsTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

int TerminalColumns(std::FILE* stream) {
  struct winsize size {};
  if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

namespace {

int g_resizePipe[2] = {-1, -1};
struct sigaction g_previous {};

// Async-signal-safe: one byte into the pipe.
void OnResize(int) {
  const char byte = 0;
  (void)!::write(g_resizePipe[1], &byte, 1);
}

}  // namespace

TerminalResizeWatch::TerminalResizeWatch(QObject* parent) : QObject(parent) {
  if (::pipe2(g_resizePipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  m_notifier = new QSocketNotifier(g_resizePipe[0], QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, &TerminalResizeWatch::Take);
  struct sigaction action {};
  action.sa_handler = OnResize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &action, &g_previous);
}

TerminalResizeWatch::~TerminalResizeWatch() {
  if (m_notifier == nullptr) return;
  ::sigaction(SIGWINCH, &g_previous, nullptr);
  delete m_notifier;
  for (int& fd : g_resizePipe) {
    ::close(fd);
    fd = -1;
  }
}

void TerminalResizeWatch::Take() {
  char bytes[16];
  while (::read(g_resizePipe[0], bytes, sizeof bytes) > 0) {
  }
  emit Resized();
}
