/*
 * Runs the simulator as a child process and turns what it prints into state: Read cuts standard
 * output at line ends, notes when the line is held and sorts traffic into m_received and m_sent.
 * This needs a running event loop, which Ready provides while it waits.
 */
#include "PodOnLine.h"

#include <QTest>

#include <sys/prctl.h>
#include <csignal>

PodOnLine::PodOnLine(const QString& tty, const QStringList& behaviour) {
  QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { Read(); });
  m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
  m_process.start(QStringLiteral(KESTREL_PODSIM_PATH),
                  QStringList{QStringLiteral("--tty"), tty} + behaviour);
}

PodOnLine::~PodOnLine() {
  m_process.terminate();
  if (!m_process.waitForFinished(5000)) m_process.kill();
  m_process.waitForFinished();
}

bool PodOnLine::Ready() {
  if (!QTest::qWaitFor([this] { return m_onLine || m_process.state() == QProcess::NotRunning; },
                       20000) ||
      !m_onLine)
    return false;
  // 1.5 s spans at least one of QEMU's looks at the line.
  QTest::qWait(1500);
  return m_process.state() == QProcess::Running;
}

void PodOnLine::Read() {
  m_pending += m_process.readAllStandardOutput();
  for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
    const QByteArray line = m_pending.left(end);
    m_pending.remove(0, end + 1);
    if (line.startsWith("# On ")) m_onLine = true;
    // "   12.345 recv NAMES" / "   12.345 send NAMES"
    const QList<QByteArray> words = line.simplified().split(' ');
    if (words.size() < 3) continue;
    // In "   12.345 recv |V" the direction starts at index 10, and 5 more skip it and its space,
    // leaving "|V". Cutting the untouched line keeps any spaces within the names.
    const QByteArray names = line.mid(line.indexOf(words[1]) + 5);
    if (words[1] == "recv") m_received += names;
    if (words[1] == "send") m_sent += names;
    if (OnTraffic && (words[1] == "recv" || words[1] == "send")) OnTraffic();
  }
}
