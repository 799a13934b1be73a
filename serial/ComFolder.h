#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// Where COM numbers name devices: a folder of COM<n> links, and the USB serial adapters that
// get a number of their own there, as the system gives one on the platform Kestrel comes from.
// A link is the adapter's by-id path, so the number follows the adapter across sockets and
// reboots. Two adapters that by-id cannot tell apart (no serial number) share one by-id name:
// the one that name points to now is the one numbered.
// A ComFolder is one pass over the folder: it reads the system's list of serial ports at most
// once, when first needed, since each reading scans every tty the system has.
class ComFolder {
 public:
  // What the system knows of a device; empty where it knows nothing (a pseudo-terminal).
  struct Facts {
    QString Maker;
    QString Product;
    QString Serial;
  };
  // An adapter the system lists under by-id, with the number it has here (0 when none yet).
  struct Adapter {
    QString Name;    // its by-id name
    QString ById;    // its by-id path
    QString Device;  // the device that path resolves to
    int Number = 0;
    Facts Known;
  };
  // A COM number Kestrel knows: a link in the folder, or a real /dev/ttyS port.
  struct Port {
    int Number = 0;
    QString Path;             // the link, or /dev/ttyS<n-1>
    QString Names;            // what the link points to; the path itself for a built-in port
    QString Device;           // the device it resolves to; empty when absent
    bool SerialPort = false;  // present, and no other kind of file or device
    Facts Known;
    QString Holder;  // "program (process n)" when another program holds it
  };
  // A serial port as the system lists it: its device and what the system knows of it.
  struct SystemPort {
    QString Device;
    Facts Known;
  };

  // $KESTREL_COM_DIR when set, otherwise $XDG_CONFIG_HOME/kestrel/com (~/.config/kestrel/com):
  // a program started from the desktop menu finds the same links as one started from a shell.
  static QString DefaultPath();
  // /dev/serial/by-id. KESTREL_TEST_BY_ID_DIR stands in for it in the tests; it is no option
  // for users.
  static QString DefaultByIdPath();

  ComFolder();
  ComFolder(const QString& path, const QString& byIdPath);
  // With the system's list given instead of read, for the tests.
  ComFolder(const QString& path, const QString& byIdPath, const QList<SystemPort>& systemPorts);

  QString Path() const { return m_path; }

  // The link COM<n> in the folder, which need not exist.
  QString LinkOf(int number) const;
  // What port n opens: its link when there is one, otherwise /dev/ttyS<n-1>; empty for a port
  // 0 without a link, which names no device.
  QString PathOf(int number) const;
  // Links each adapter that no link names yet as the lowest free number from 3 (COM1 and COM2
  // stay the built-in ports; a number whose /dev/ttyS port is real is not free either). A link
  // already there is never changed. Programs numbering at once take turns on a lock on a file in
  // the folder, so that each adapter gets one number and each number one adapter.
  void NumberAdapters() const;
  // The adapters present now, by by-id name; none when the by-id folder is absent or unreadable.
  QList<Adapter> Adapters() const;
  // The numbers of the links in the folder, in order.
  QList<int> LinkedNumbers() const;
  // The numbers of the /dev/ttyS ports that are real ports, in order.
  QList<int> BuiltInNumbers() const;
  // Every COM number known, in order: the links, and the real /dev/ttyS ports no link hides.
  QList<Port> Ports() const;

  // A /dev/ttyS node of a port this machine does not have (the kernel makes them in advance).
  bool IsPlaceholder(const QString& device) const;
  // A device the system says is no serial port: no character device (a file, a folder), or one
  // of another kind (/dev/null). Pseudo-terminals, which the system does not list, are ports.
  static bool IsNoSerialPort(const QString& device);
  // Maker, product and serial number of a device, as far as the system says.
  Facts FactsOf(const QString& device) const;
  // "FTDI FT232R USB UART (A10K3ZQ)", or the by-id name where the system says nothing.
  static QString Describe(const Adapter& adapter);

 private:
  // A link in the folder: what it points to, and the device that resolves to (empty when none).
  struct Link {
    int Number = 0;
    QString Target;
    QString Device;
  };
  QList<Link> Links() const;
  // The adapters under by-id with their numbers, without what the system knows of them.
  QList<Adapter> Listed() const;
  QList<Adapter> Unnumbered() const;
  // The system's serial ports by device, read on first use.
  const QHash<QString, SystemPort>& SystemPorts() const;

  QString m_path;
  QString m_byIdPath;
  mutable std::optional<QHash<QString, SystemPort>> m_systemPorts;
};
