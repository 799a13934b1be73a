#include "HistoryFile.h"

#include "DeviceExclusion.h"
#include "StopSignal.h"
#include "TickCounter.h"
#include "VisibleControls.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QTimer>

#include <cstdio>

namespace {
// How often the lock is tried again while another program keeps it.
constexpr int kRetryMs = 50;
}  // namespace

HistoryFile::HistoryFile()
    : OnWaiting([](const QString& note) {
        std::fprintf(stderr, "%s\n", qPrintable(note));
        std::fflush(stderr);
      }) {}

bool HistoryFile::Open(const QString& path, QString& error) {
  m_path = path;
  QString reason;
  if (m_file.Open(path, OutputFile::Mode::Append, reason)) return true;
  error = QStringLiteral("cannot append to the history \"%1\": %2").arg(path, reason);
  return false;
}

bool HistoryFile::Append(const QJsonObject& record, QString& error) {
  const QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
  const quint32 start = TickCounter::Now();
  // A stop that asked for the run's end came before: only one that comes while waiting ends it.
  const int stops = StopSignal::Arrivals();
  QString holder;  // named once, when the wait begins
  while (true) {
    QString reason;
    switch (m_file.AppendLine(line, reason)) {
      case OutputFile::Appended::Whole:
        return true;
      case OutputFile::Appended::Failed:
        error = QStringLiteral("the run's line in the history \"%1\" was not written whole: %2")
                    .arg(m_path, reason);
        return false;
      case OutputFile::Appended::LockHeld:
        break;
    }
    if (holder.isEmpty()) {
      holder = DeviceExclusion::FlockHolder(m_path);
      if (holder.isEmpty()) holder = QStringLiteral("another program");
      OnWaiting(QStringLiteral("kestrel-cli: the history \"%1\" is locked by %2; waiting up to "
                               "%3 s for it")
                    .arg(VisibleControls(m_path), holder)
                    .arg(LockWaitMs / 1000));
    }
    if (StopSignal::Arrivals() != stops) {
      error = QStringLiteral(
                  "the run's line was not written to the history \"%1\": it was locked by %2, "
                  "and the wait was stopped")
                  .arg(m_path, holder);
      return false;
    }
    if (TickCounter::ElapsedSince(start) > LockWaitMs) {
      error = QStringLiteral(
                  "the run's line was not written to the history \"%1\": it stayed locked by %2 "
                  "for %3 s")
                  .arg(m_path, holder)
                  .arg(LockWaitMs / 1000);
      return false;
    }
    // Waits in the event loop, so that a stop signal is taken in meanwhile.
    QEventLoop pause;
    QTimer::singleShot(kRetryMs, &pause, &QEventLoop::quit);
    pause.exec();
  }
}
