/*
 * Makes a raw pseudo-terminal with openpty and publishes its slave side through a COM link that a
 * program can open. On failure the constructor fills in the error text. The destructor hangs up,
 * closes the slave and removes the link before the temporary folder goes.
 */
#include "PseudoTerminal.h"

#include "LineSpeed.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace {
QString SystemError(const char* call) {
  return QStringLiteral("%1: %2").arg(QLatin1String(call), QString::fromLocal8Bit(strerror(errno)));
}
}  // namespace

PseudoTerminal::PseudoTerminal(int portNumber, const QString& comDir) {
  if (comDir.isEmpty()) {
    m_tempDir = std::make_unique<QTemporaryDir>();
    m_comDir = m_tempDir->path();
  } else {
    m_comDir = comDir;
    QDir().mkpath(m_comDir);
  }
  char name[256] = {};
  ::termios raw{};
  cfmakeraw(&raw);
  if (::openpty(&m_master, &m_slave, name, &raw, nullptr) != 0) {
    m_error = SystemError("openpty");
    m_master = m_slave = -1;
    return;
  }
  ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
  ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
  ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
  m_slavePath = QString::fromLocal8Bit(name);
  m_linkPath = m_comDir + QStringLiteral("/COM%1").arg(portNumber);
  // QFile::link refuses an existing name, so a link left from an earlier run has to go first.
  QFile::remove(m_linkPath);
  // A failed link leaves the pair open: IsValid stays true and only ErrorText tells, so a caller
  // has to check both.
  if (!QFile::link(m_slavePath, m_linkPath)) m_error = QStringLiteral("cannot link ") + m_linkPath;
}

PseudoTerminal::~PseudoTerminal() {
  HangUp();
  if (m_slave >= 0) ::close(m_slave);
  if (!m_linkPath.isEmpty()) QFile::remove(m_linkPath);
}

void PseudoTerminal::HangUp() {
  if (m_master >= 0) ::close(m_master);
  m_master = -1;
}

int PseudoTerminal::SlaveBaud() const { return m_slave < 0 ? -1 : LineSpeed(m_slave); }
