#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

// kestrel-podsim speaking on the host side of the adapter's line, its traffic gathered from what
// it prints (bytes as ByteNames writes them).
class PodOnLine {
 public:
  PodOnLine(const QString& tty, const QStringList& behaviour);
  ~PodOnLine();
  PodOnLine(const PodOnLine&) = delete;
  PodOnLine& operator=(const PodOnLine&) = delete;

  // Whether it holds the line, and QEMU has seen it there (QEMU looks once a second and drops
  // whatever comes while nobody holds the line).
  bool Ready();
  QByteArray Received() const { return m_received; }
  QByteArray Sent() const { return m_sent; }
  QString Errors() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }
  // Called after each line of traffic.
  std::function<void()> OnTraffic;

 private:
  void Read();

  QProcess m_process;
  QByteArray m_pending;
  QByteArray m_received;
  QByteArray m_sent;
  bool m_onLine = false;
};
