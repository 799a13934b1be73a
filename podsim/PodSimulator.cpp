/*
 * Connects the protocol to a terminal's master descriptor. Bytes read there go to the transcript,
 * the BytesReceived signal and then the protocol; replies pass through the chaos stage to the
 * pacer, and its callback records what was written. A read or write error, or a vanish, stops the
 * simulator before its signal is emitted.
 */
#include "PodSimulator.h"

#include "PseudoTerminal.h"

#include <unistd.h>
#include <cerrno>
#include <cstring>

PodSimulator::PodSimulator(int masterFd, const PodBehaviour& behaviour, QObject* parent)
    : QObject(parent),
      m_fd(masterFd),
      m_pacer(masterFd),
      m_chaos(m_pacer),
      m_protocol(behaviour, m_chaos) {
  m_pacer.Configure(behaviour.output);
  m_chaos.Configure(behaviour.chaos);
  m_chaos.OnAction = [this](ChaosOutput::Action action, const QByteArray&) {
    emit ChaosAction(ChaosOutput::Name(action));
  };
  m_chaos.OnVanish = [this] {
    Stop();
    emit Vanished();
  };
  m_pacer.OnWritten = [this](const QByteArray& bytes) {
    m_transcript.AddSent(bytes);
    emit BytesSent(bytes);
  };
  m_pacer.OnError = [this](const QString& text) {
    Stop();
    emit Failed(text);
  };
  // Without a descriptor no notifier is made, so nothing is ever read.
  if (m_fd < 0) return;
  m_readable = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
  connect(m_readable.get(), &QSocketNotifier::activated, this, &PodSimulator::ReadAvailable);
}

PodSimulator::PodSimulator(const PseudoTerminal& pty, const PodBehaviour& behaviour,
                           QObject* parent)
    : PodSimulator(pty.MasterFd(), behaviour, parent) {}

PodSimulator::~PodSimulator() = default;

void PodSimulator::SetBehaviour(const PodBehaviour& behaviour) {
  // Replies queued under the old behaviour go before the new settings apply.
  m_pacer.Drop();
  m_pacer.Configure(behaviour.output);
  m_chaos.Configure(behaviour.chaos);
  m_protocol.Reset(behaviour);
}

void PodSimulator::Stop() {
  // Stop may run inside the notifier's own activation: it goes once control is back.
  if (m_readable) {
    m_readable->setEnabled(false);
    m_readable.release()->deleteLater();
  }
  m_pacer.Detach();
  // ReadAvailable tests this after feeding the protocol, to leave its loop once stopped.
  m_fd = -1;
}

void PodSimulator::ReadAvailable() {
  char buffer[4096];
  // Reads until nothing is left, which needs a non-blocking descriptor: otherwise the last read
  // would wait.
  for (;;) {
    const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
    if (n > 0) {
      const QByteArray bytes(buffer, n);
      m_transcript.AddReceived(bytes);
      emit BytesReceived(bytes);
      m_protocol.Feed(bytes);
      if (m_fd < 0) return;  // a slot stopped the simulator
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n < 0 && errno == EINTR) continue;
    // End of file or EIO: no slave side is open any more. Stop rather than spin on it.
    const QString text =
        n == 0 ? QStringLiteral("read: end of file")
               : QStringLiteral("read: %1").arg(QString::fromLocal8Bit(strerror(errno)));
    // Comes after the text is built, since calls made while stopping may change errno.
    Stop();
    emit Failed(text);
    return;
  }
}
