/*
 * Feeds a queue of delayed byte segments to a descriptor without blocking the event loop. Send and
 * Hold append segments and Kick starts Run, which works on the head of the queue until it must
 * wait, then leaves a timer or the write notifier to call it again. At most one of these waits for
 * the head at a time, and Kick relies on that to keep the order. Drop empties the queue and
 * cancels both.
 */
#include "OutputPacer.h"

#include <unistd.h>
#include <cerrno>
#include <cstring>

using namespace std::chrono;

OutputPacer::OutputPacer(int fd) : m_fd(fd) {
  m_timer.setSingleShot(true);
  m_timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&m_timer, &QTimer::timeout, [this] { Run(); });
  if (m_fd >= 0) {
    m_writable = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Write);
    m_writable->setEnabled(false);
    QObject::connect(m_writable.get(), &QSocketNotifier::activated, [this] {
      m_writable->setEnabled(false);
      Run();
    });
  }
}

OutputPacer::~OutputPacer() = default;

void OutputPacer::Configure(const OutputOptions& options) { m_options = options; }

void OutputPacer::Send(const QByteArray& bytes) {
  if (bytes.isEmpty() || m_fd < 0) return;
  const qsizetype piece = m_options.pieceSize > 0 ? m_options.pieceSize : bytes.size();
  // Ten bytes in pieces of 4 become segments of 4, 4 and 2; only the later ones carry the gap, so
  // the reply itself starts without delay.
  for (qsizetype at = 0; at < bytes.size(); at += piece) {
    Segment segment;
    segment.delayMs = at == 0 ? 0 : m_options.pieceGapMs;
    segment.bytes = bytes.mid(at, piece);
    m_queue.append(segment);
  }
  Kick();
}

void OutputPacer::Hold(int ms) {
  if (ms <= 0 || m_fd < 0) return;
  Segment silence;
  silence.delayMs = ms;
  m_queue.append(silence);
  Kick();
}

void OutputPacer::Kick() {
  // A timer or the write notifier already waits for the head of the queue, or Run is under way.
  if (m_running || m_timer.isActive() || (m_writable && m_writable->isEnabled())) return;
  Run();
}

void OutputPacer::Drop() {
  m_queue.clear();
  m_timer.stop();
  if (m_writable) m_writable->setEnabled(false);
}

void OutputPacer::Detach() {
  Drop();
  // Detach may run inside the write notifier's own activation: it goes once control is back.
  if (m_writable) m_writable.release()->deleteLater();
  m_fd = -1;
}

OutputPacer::Clock::duration OutputPacer::CharTime() const {
  // At 9600 baud this is 1,041,666 ns. The rate must not be 0, so Run calls this only when pacing
  // is on.
  return duration_cast<Clock::duration>(nanoseconds(10'000'000'000LL / m_options.baud));
}

void OutputPacer::WakeAt(OutputPacer::Clock::time_point when) {
  // Rounded up, as a timer firing before the due time would only make Run wait again.
  const auto wait = ceil<milliseconds>(when - Clock::now());
  m_timer.start(int(qMax<milliseconds::rep>(wait.count(), 0)));
}

void OutputPacer::Run() {
  m_timer.stop();
  m_running = true;
  // Clears m_running on every way out of Run; left set, it would make Kick ignore all later
  // output.
  struct Done {
    bool& running;
    ~Done() { running = false; }
  } done{m_running};
  while (!m_queue.isEmpty() && m_fd >= 0) {
    Segment& segment = m_queue.front();
    const auto now = Clock::now();
    // The delay counts from the moment the segment reaches the head, not from when it was queued,
    // so successive holds add up.
    if (!segment.ready) {
      segment.ready = true;
      segment.readyAt = now + milliseconds(segment.delayMs);
    }
    if (now < segment.readyAt) return WakeAt(segment.readyAt);
    // A hold has no bytes and is finished here as soon as its delay is over.
    if (segment.done == segment.bytes.size()) {
      m_queue.removeFirst();
      continue;
    }

    qsizetype due = segment.bytes.size() - segment.done;
    if (m_options.baud > 0) {
      // Character i of the segment arrives at lineStart + (i + 1) character times.
      if (segment.done == 0) segment.lineStart = qMax(segment.readyAt, m_lineFreeAt);
      const auto arrived = (now - segment.lineStart) / CharTime();
      // With 5 character times gone and 3 bytes written, 2 are due; with none due, the timer waits
      // for the next character's arrival.
      due = qMin<qsizetype>(due, qsizetype(arrived) - segment.done);
      if (due <= 0) return WakeAt(segment.lineStart + (segment.done + 1) * CharTime());
    }

    const ssize_t n = ::write(m_fd, segment.bytes.constData() + segment.done, size_t(due));
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        if (m_writable) m_writable->setEnabled(true);
        return;
      }
      // The error text is taken before Drop, whose calls could change errno.
      const QString text = QStringLiteral("write: %1").arg(QString::fromLocal8Bit(strerror(errno)));
      Drop();
      if (OnError) OnError(text);
      return;
    }
    const QByteArray written = segment.bytes.mid(segment.done, n);
    segment.done += n;
    if (m_options.baud > 0) m_lineFreeAt = segment.lineStart + segment.done * CharTime();
    if (OnWritten) OnWritten(written);  // may not touch the queue
    if (n < due) {
      if (m_writable) m_writable->setEnabled(true);
      return;
    }
  }
}
