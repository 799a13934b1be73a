#include "ComFolder.h"

#include "ComName.h"
#include "ComNumber.h"
#include "DeviceExclusion.h"
#include "WritePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSerialPortInfo>
#include <QStandardPaths>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr int kFirstAdapterNumber = 3;
constexpr int kLastNumber = ComNumber::Last;

QString EnvironmentPath(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

// A link, dangling or not, or any other file: the number is taken.
bool Taken(const QString& path) {
  const QFileInfo info(path);
  return info.isSymLink() || info.exists();
}

QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Why a folder QDir could not make cannot be made: the system's answer for its first missing
// part. QDir says nothing, and what errno holds after it may come from a later check.
QString MakeError(const QString& path) {
  // Climbs until the parent exists: for /a/b/c with only /a present, part ends as /a/b, and mkdir
  // on that yields the real reason. If mkdir succeeds after all, there is no errno to report and a
  // general text is returned.
  QString part = QDir::cleanPath(path);
  for (QString parent = QFileInfo(part).path(); parent != part && !QFileInfo::exists(parent);
       parent = QFileInfo(part).path())
    part = parent;
  if (::mkdir(part.toLocal8Bit().constData(), 0777) != 0) return SystemError(errno);
  return QStringLiteral("it cannot be made");
}

QString Unwritable(const QString& folder, const QString& why) {
  return QStringLiteral(
             "Adapters are left without a COM number: the COM folder %1 cannot be written (%2).")
      .arg(folder, why);
}

}  // namespace

QString ComFolder::DefaultPath() {
  const QString chosen = EnvironmentPath("KESTREL_COM_DIR");
  if (!chosen.isEmpty()) return chosen;
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/kestrel/com");
}

QString ComFolder::DefaultByIdPath() {
  const QString test = EnvironmentPath("KESTREL_TEST_BY_ID_DIR");
  return test.isEmpty() ? QStringLiteral("/dev/serial/by-id") : test;
}

ComFolder::ComFolder() : ComFolder(DefaultPath(), DefaultByIdPath()) {}

ComFolder::ComFolder(const QString& path, const QString& byIdPath)
    : m_path(path), m_byIdPath(byIdPath) {}

// With the ports handed in, the table counts as filled even when the list is empty, so SystemPorts
// does not scan the machine.
ComFolder::ComFolder(const QString& path, const QString& byIdPath,
                     const QList<SystemPort>& systemPorts)
    : m_path(path), m_byIdPath(byIdPath), m_systemPorts(QHash<QString, SystemPort>()) {
  for (const SystemPort& port : systemPorts) m_systemPorts->insert(port.Device, port);
}

QString ComFolder::LinkOf(int number) const {
  return m_path + QStringLiteral("/COM%1").arg(number);
}

// A link wins over the built-in port of the same number, even when it dangles. Without one, COM1
// falls back to /dev/ttyS0; 0 has no fallback and gives an empty path.
QString ComFolder::PathOf(int number) const {
  const QString link = LinkOf(number);
  if (Taken(link)) return link;
  if (number <= 0) return {};
  return QStringLiteral("/dev/ttyS%1").arg(number - 1);
}

QList<ComFolder::Link> ComFolder::Links() const {
  static const QRegularExpression name(QStringLiteral("^COM(0|[1-9][0-9]{0,2})$"));
  QList<Link> links;
  const QDir folder(m_path);
  // QDir::System makes the listing include dangling links, whose numbers count as taken.
  for (const QString& entry :
       folder.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    const auto match = name.match(entry);
    if (!match.hasMatch()) continue;
    const int number = match.captured(1).toInt();
    if (number > kLastNumber) continue;
    const QFileInfo info(LinkOf(number));
    links << Link{number, info.isSymLink() ? info.symLinkTarget() : QString(),
                  info.canonicalFilePath()};
  }
  // The folder is listed by name, where COM10 precedes COM2; Listed relies on ascending numbers to
  // meet the lowest one first.
  std::sort(links.begin(), links.end(),
            [](const Link& a, const Link& b) { return a.Number < b.Number; });
  return links;
}

QList<int> ComFolder::LinkedNumbers() const {
  QList<int> numbers;
  for (const Link& link : Links()) numbers << link.Number;
  return numbers;
}

const QHash<QString, ComFolder::SystemPort>& ComFolder::SystemPorts() const {
  // The first call scans and later calls get the same table, so a device plugged in afterwards is
  // missing from it.
  if (!m_systemPorts) {
    m_systemPorts.emplace();
    // Matched by the device's path: QSerialPortInfo(name) looks for a port name (ttyUSB0) and
    // would scan every tty again for each device asked about.
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
      m_systemPorts->insert(
          info.systemLocation(),
          {info.systemLocation(), {info.manufacturer(), info.description(), info.serialNumber()}});
  }
  return *m_systemPorts;
}

QList<int> ComFolder::BuiltInNumbers() const {
  static const QRegularExpression name(QStringLiteral("^/dev/ttyS([0-9]+)$"));
  QList<int> numbers;
  for (const SystemPort& port : SystemPorts()) {
    const auto match = name.match(port.Device);
    if (!match.hasMatch()) continue;
    // ttyS counts from 0 and COM from 1: /dev/ttyS3 is COM4.
    const int number = match.captured(1).toInt() + 1;
    if (number <= kLastNumber) numbers << number;
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

QList<ComFolder::Adapter> ComFolder::Listed() const {
  // Ours point to the by-id path; a user's may point to the device itself. The lowest number
  // that names an adapter either way is its number.
  QHash<QString, int> byTarget;
  QHash<QString, int> byDevice;
  for (const Link& link : Links()) {
    if (!link.Target.isEmpty() && !byTarget.contains(link.Target))
      byTarget.insert(link.Target, link.Number);
    if (!link.Device.isEmpty() && !byDevice.contains(link.Device))
      byDevice.insert(link.Device, link.Number);
  }
  QList<Adapter> adapters;
  const QDir byId(m_byIdPath);
  for (const QFileInfo& entry :
       byId.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
    const QString device = entry.canonicalFilePath();
    if (device.isEmpty()) continue;  // a link left behind by an adapter just unplugged
    Adapter adapter{entry.fileName(), entry.absoluteFilePath(), device, 0, {}};
    const int asTarget = byTarget.value(adapter.ById);
    const int asDevice = byDevice.value(device);
    // An absent key gives 0, which stands for no number. With 7 by target and 4 by device the
    // result is 4; with 7 and 0 the larger, 7, is taken.
    adapter.Number =
        asTarget > 0 && asDevice > 0 ? std::min(asTarget, asDevice) : std::max(asTarget, asDevice);
    adapters << adapter;
  }
  return adapters;
}

QList<ComFolder::Adapter> ComFolder::Adapters() const {
  QList<Adapter> adapters = Listed();
  for (Adapter& adapter : adapters) adapter.Known = FactsOf(adapter.Device);
  return adapters;
}

QString ComFolder::ByIdUnreadable() const {
  DIR* folder = ::opendir(m_byIdPath.toLocal8Bit().constData());
  if (folder != nullptr) {
    ::closedir(folder);
    return {};
  }
  // A missing by-id folder is the normal state with no adapter plugged in. Other failures are
  // reported, because QDir would show them as an empty folder too.
  if (errno == ENOENT) return {};
  return QStringLiteral("The adapters cannot be listed: %1 cannot be read (%2).")
      .arg(m_byIdPath, SystemError(errno));
}

// Works from Listed, not Adapters: the facts are not needed here and could cost a scan of the
// ports.
QList<ComFolder::Adapter> ComFolder::Unnumbered() const {
  QList<Adapter> unnumbered;
  for (const Adapter& adapter : Listed())
    if (adapter.Number == 0) unnumbered << adapter;
  return unnumbered;
}

QString ComFolder::NumberAdapters() const {
  if (Unnumbered().isEmpty()) return ByIdUnreadable();
  if (!QDir().mkpath(m_path)) return Unwritable(m_path, MakeError(m_path));
  // Every program that numbers waits here for the one numbering now, then sees its links:
  // without it two programs starting together give one adapter two numbers. The lock and the
  // links are made in the folder as reached under the link rule, never through a link.
  const WritePath numbering(m_path + QStringLiteral("/.numbering"), false);
  if (!numbering.Refusal().isEmpty()) return Unwritable(m_path, numbering.Refusal());
  const int lock = numbering.Open(O_RDWR | O_CREAT | O_NONBLOCK, 0666);
  if (lock < 0) return Unwritable(m_path, SystemError(errno));
  const auto closeLock = qScopeGuard([lock] { ::close(lock); });
  int locked;
  do locked = ::flock(lock, LOCK_EX);
  while (locked != 0 && errno == EINTR);
  if (locked != 0) return Unwritable(m_path, SystemError(errno));
  const QList<Adapter> unnumbered = Unnumbered();
  if (unnumbered.isEmpty()) return {};
  const QList<int> builtIn = BuiltInNumbers();
  int number = kFirstAdapterNumber;
  for (const Adapter& adapter : unnumbered) {
    // A user's link made meanwhile takes a number first: the link fails, and the next number
    // is tried. A link that fails with its number still free is the folder refusing it.
    for (; number <= kLastNumber; ++number) {
      if (builtIn.contains(number) || Taken(LinkOf(number))) continue;
      if (::symlinkat(QFile::encodeName(adapter.ById).constData(), numbering.Folder(),
                      QFile::encodeName(QFileInfo(LinkOf(number)).fileName()).constData()) == 0)
        break;
      const int error = errno;
      if (!Taken(LinkOf(number))) return Unwritable(m_path, SystemError(error));
    }
    if (number > kLastNumber)
      return QStringLiteral("Adapters are left without a COM number: %1 to %2 are all taken.")
          .arg(ComName(kFirstAdapterNumber), ComName(kLastNumber));
  }
  return {};
}

QList<ComFolder::Port> ComFolder::Ports() const {
  QList<int> numbers = LinkedNumbers();
  for (const int number : BuiltInNumbers())
    if (!numbers.contains(number)) numbers << number;
  std::sort(numbers.begin(), numbers.end());
  QList<Port> ports;
  for (const int number : numbers) {
    Port port;
    port.Number = number;
    port.Path = PathOf(number);
    const QFileInfo info(port.Path);
    port.Names = info.isSymLink() ? info.symLinkTarget() : port.Path;
    // For a dangling link the number, path and target are still reported, but the device fields
    // keep their defaults.
    if (info.exists()) {
      port.Device = DeviceExclusion::Resolved(port.Path);
      port.SerialPort = !IsNoSerialPort(port.Device);
      port.Known = FactsOf(port.Device);
      port.Holder = DeviceExclusion::LockHolder(port.Device);
    }
    ports << port;
  }
  return ports;
}

// Linux can have /dev/ttyS nodes with no port behind them; these match the name but are absent
// from the table of system ports.
bool ComFolder::IsPlaceholder(const QString& device) const {
  static const QRegularExpression name(QStringLiteral("^/dev/ttyS[0-9]+$"));
  return name.match(device).hasMatch() && !SystemPorts().contains(device);
}

bool ComFolder::IsNoSerialPort(const QString& device) {
  struct stat node {};
  if (::stat(device.toLocal8Bit().constData(), &node) != 0) return false;
  if (!S_ISCHR(node.st_mode)) return true;
  // The pseudo-terminal multiplexer (/dev/ptmx, /dev/pts/ptmx) is a tty that makes terminals:
  // a run on it would wait for a far end that nobody holds.
  if (major(node.st_rdev) == 5 && minor(node.st_rdev) == 2) return true;
  const QFileInfo subsystem(QStringLiteral("/sys/dev/char/%1:%2/subsystem")
                                .arg(major(node.st_rdev))
                                .arg(minor(node.st_rdev)));
  return subsystem.exists() &&
         QFileInfo(subsystem.symLinkTarget()).fileName() != QLatin1String("tty");
}

ComFolder::Facts ComFolder::FactsOf(const QString& device) const {
  // An unlisted device yields empty facts. The key is the device's own path, so a link to it finds
  // nothing.
  return SystemPorts().value(device).Known;
}

// Maker One, product Two and serial 42 give One Two (42); with neither maker nor product, the
// by-id file name stands in for them.
QString ComFolder::Describe(const Adapter& adapter) {
  QStringList words;
  for (const QString& word : {adapter.Known.Maker, adapter.Known.Product})
    if (!word.isEmpty()) words << word;
  if (words.isEmpty()) words << adapter.Name;
  if (!adapter.Known.Serial.isEmpty()) words << QLatin1Char('(') + adapter.Known.Serial + ')';
  return words.join(QLatin1Char(' '));
}
