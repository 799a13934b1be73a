#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A small QEMU guest that runs this machine's own kernel and, over 9p, its own root file system
// read-only under a tmpfs overlay, with an emulated FT232 (QEMU's usb-serial) on an xHCI
// controller. The host end of the adapter's line is a pseudo-terminal that QEMU makes; the
// guest runs the commands given to Run in the test's folder, which it shares read-write at the
// same path.
class GuestMachine {
 public:
  // The adapter's serial number, as udev and by-id see it.
  static constexpr char Serial[] = "KESTREL0001";
  // Software emulation alone: on some machines /dev/kvm opens but KVM runs no guest, and QEMU,
  // asked for KVM first, takes it and stays silent.
  static constexpr char Accelerator[] = "tcg";

  GuestMachine();
  ~GuestMachine();
  GuestMachine(const GuestMachine&) = delete;
  GuestMachine& operator=(const GuestMachine&) = delete;

  // Why no guest can run here (a missing package or program, too little memory); empty when
  // one can.
  static QString Unavailable();

  // Boots and waits until the adapter is up; false with the reason in Error().
  bool Boot();
  QString Error() const { return m_error; }
  // Whether QEMU itself could not start (as against a guest that failed on its way up).
  bool DidNotStart() const { return m_didNotStart; }

  // The shared folder, the same path inside and outside the guest.
  QString Folder() const { return m_folder.path(); }
  // The host side of the adapter's line.
  QString HostPty() const { return m_hostPty; }

  // Runs a shell command in the guest and returns its exit status, or -1 when it did not end
  // within timeoutMs. A command that starts a run returns while the test acts on the line:
  // call Wait for it then.
  int Run(const QString& command, int timeoutMs = 60000);
  int Start(const QString& command);
  int Wait(int id, int timeoutMs = 60000);
  // What the guest's console said for command id.
  QByteArray Console(int id) const;

  // The QEMU monitor: unplugs the adapter (returning once QEMU has let go of its line) and plugs
  // it back (same line, same serial number).
  bool Unplug();
  bool Plug();
  // Trace events of the adapter model (line settings the driver asked for) since the last call.
  QByteArray TakeTrace();

  qint64 BootMs() const { return m_bootMs; }

 private:
  bool WaitForConsole(const QByteArray& marker, int timeoutMs);
  // Runs command; returns why it could not, or else its answer (into answer when given).
  QString Monitor(const QString& command, QString* answer = nullptr);

  QTemporaryDir m_folder;
  QTemporaryDir m_private;  // the initramfs, the monitor's socket and the trace: not shared
  QProcess m_qemu;
  QByteArray m_console;
  QString m_hostPty;
  QString m_error;
  bool m_didNotStart = false;
  int m_nextId = 1;
  qint64 m_traceRead = 0;
  qint64 m_bootMs = 0;
};
