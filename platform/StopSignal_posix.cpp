#include "StopSignal.h"

#include <QSocketNotifier>

#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

int g_pipe[2] = {-1, -1};
pid_t g_program = 0;  // the process that made the StopSignal, parent of the children it starts
volatile sig_atomic_t g_requested = 0;
volatile sig_atomic_t g_arrivals = 0;
// The children a second Ctrl-C ends: read by the signal handler, so plain lock-free atomics.
std::atomic<std::atomic<int>*> g_children{nullptr};
std::atomic<qsizetype> g_childCount{0};

// Async-signal-safe. The first request goes into the pipe as one byte, the signal's number; a
// Ctrl-C after it ends the followed children and the program at once, even while the event
// loop is held up.
void OnSignal(int signal) {
  if (signal == SIGINT && g_requested) {
    std::atomic<int>* children = g_children.load();
    const qsizetype count = g_childCount.load();
    for (qsizetype i = 0; children && i < count; ++i)
      if (const int pid = children[i].load(); pid > 0) ::kill(pid, SIGKILL);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGINT, &fallback, nullptr);
    ::raise(SIGINT);  // delivered once the handler returns
    return;
  }
  g_requested = 1;
  g_arrivals = g_arrivals + 1;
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
  for (const int other : kSignals) sigaddset(&action.sa_mask, other);
  action.sa_flags = SA_RESTART;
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
  g_program = ::getpid();
  g_requested = 0;
  m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, &StopSignal::Take);
  for (const int signal : kSignals)
    if (!Ignored(signal)) Catch(signal);
}

StopSignal::~StopSignal() {
  for (const int signal : kSignals) Release(signal);
  g_children = nullptr;
  g_childCount = 0;
  delete m_notifier;
  for (int& fd : g_pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void StopSignal::ForChild() {
  std::signal(SIGINT, SIG_IGN);
  // Until exec the parent's handlers would write into the parent's pipe.
  Release(SIGTERM);
  Release(SIGHUP);
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  // A parent that ended before the line above sends nothing: the child has nobody to run for.
  if (g_program != 0 && ::getppid() != g_program) ::_exit(128 + SIGTERM);
}

QString StopSignal::PassedOnAs(const QString& name) {
  return Number(name) == SIGINT ? Name(SIGTERM) : name;
}

void StopSignal::Send(qint64 pid, const QString& name) {
  if (pid > 0) ::kill(pid_t(pid), Number(name));
}

QString StopSignal::Described(int signal) {
  const char* name = ::sigabbrev_np(signal);
  return name ? QStringLiteral("ended by SIG%1").arg(QLatin1String(name))
              : QStringLiteral("ended by signal %1").arg(signal);
}

void StopSignal::IgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

void StopSignal::Follow(std::shared_ptr<std::atomic<int>[]> children, qsizetype count) {
  g_children = nullptr;
  m_children = std::move(children);
  g_childCount = count;
  g_children = m_children.get();
}

int StopSignal::Arrivals() { return g_arrivals; }

void StopSignal::EndAsRequested() const {
  if (m_requested == 0) return;
  std::signal(m_requested, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, m_requested);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(m_requested);
}

void StopSignal::Take() {
  unsigned char bytes[8];
  ssize_t count = 0;
  int first = 0;
  while ((count = ::read(g_pipe[0], bytes, sizeof bytes)) > 0)
    if (first == 0) first = bytes[0];
  if (m_requested != 0 || first == 0) return;
  m_requested = first;
  emit Requested(Name(first));
}
