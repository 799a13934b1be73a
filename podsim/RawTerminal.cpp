/*
 * Opens an existing terminal and switches it to raw mode; a failure leaves the descriptor at -1
 * and the reason in the error text.
 */
#include "RawTerminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

RawTerminal::RawTerminal(const QString& path) {
  // O_NONBLOCK also keeps open from waiting for a carrier on a serial line.
  m_fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (m_fd < 0) {
    m_error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
    return;
  }
  ::termios raw{};
  if (::tcgetattr(m_fd, &raw) != 0) {
    m_error =
        QStringLiteral("%1: not a terminal: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
    Close();
    return;
  }
  cfmakeraw(&raw);
  ::tcsetattr(m_fd, TCSANOW, &raw);
}

RawTerminal::~RawTerminal() { Close(); }

void RawTerminal::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}
