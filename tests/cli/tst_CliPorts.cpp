// kestrel-cli ports, and --port as people type it: COM numbers from the COM folder, adapters
// numbered from a by-id folder of the test's making, device paths, and why a port will not open.

#include "CliBench.h"
#include "JsonSchema.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

const QByteArray kData = ":0400000001020304F2";
const QByteArray kEnd = ":00000001FF";
// What a failed Connect ends with when the port names no device.
const QString kPortsHint = "kestrel-cli ports lists every port with its device.";

// The lock file that Qt SerialPort keeps for a device.
QString LockFilePath(const QString& device) {
  return "/var/lock/LCK.." + device.mid(QStringLiteral("/dev/").size()).replace('/', '_');
}

QString Holder() {
  return QStringLiteral("%1 (process %2)")
      .arg(QCoreApplication::applicationName())
      .arg(QCoreApplication::applicationPid());
}

}  // namespace

class CliPortsTest : public QObject {
  Q_OBJECT

 private slots:
  // Without KESTREL_COM_DIR the COM folder is the user's configuration folder: its links, the
  // adapter numbered on the way, a link whose adapter is away, and who holds a port, by its
  // lock file or by a lock on the device itself.
  void portsFromTheConfigurationFolder() {
    CliBench bench;
    bench.AddPod(5, QuickPod());
    bench.AddPod(6, QuickPod());
    QTemporaryDir config;
    const QString comFolder = config.filePath("kestrel/com");
    QVERIFY(QDir().mkpath(comFolder));
    QVERIFY(QFile::link(bench.Device(5), comFolder + "/COM5"));
    QVERIFY(QFile::link(bench.Device(6), comFolder + "/COM6"));
    QFile device6(bench.Device(6));
    QVERIFY(device6.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
    QCOMPARE(::flock(device6.handle(), LOCK_EX | LOCK_NB), 0);
    QVERIFY(QFile::link("/no/such/adapter", comFolder + "/COM8"));
    PseudoTerminal adapter(1, config.filePath("ptys"));
    QVERIFY(QDir().mkpath(bench.ById()));
    QVERIFY(QFile::link(adapter.SlavePath(), bench.ById() + "/usb-Kestrel_Bench_A1-if00"));
    bench.Environment = {{"KESTREL_COM_DIR", ""}, {"XDG_CONFIG_HOME", config.path()}};
    QLockFile held(LockFilePath(bench.Device(5)));
    QVERIFY(held.tryLock(0));

    const CliResult table = bench.Run({"ports"});
    QCOMPARE(table.status, 0);
    QVERIFY(QFileInfo(comFolder + "/COM3").isSymLink());
    QStringList rows;
    for (const QByteArray& row : table.out.split('\n'))
      rows << QString::fromLocal8Bit(row).simplified();
    QCOMPARE(rows.first(), QString("Port Device Maker Product Serial Present Held by"));
    QVERIFY2(rows.contains("COM3 " + adapter.SlavePath() + " - - - yes -"), table.out.constData());
    QVERIFY2(rows.contains("COM5 " + bench.Device(5) + " - - - yes " + Holder()),
             table.out.constData());
    QVERIFY2(rows.contains("COM6 " + bench.Device(6) + " - - - yes " + Holder()),
             table.out.constData());
    QVERIFY2(rows.contains("COM8 /no/such/adapter - - - no -"), table.out.constData());
    QVERIFY(rows.contains("COM folder: " + comFolder));

    const CliResult json = bench.Run({"ports", "--json"});
    QCOMPARE(json.status, 0);
    QCOMPARE(json.out.count('\n'), 1);
    const QJsonObject report = QJsonDocument::fromJson(json.out).object();
    QCOMPARE(report.value("schema").toInt(), kJsonSchema);
    QCOMPARE(report.value("type").toString(), QString("ports"));
    QCOMPARE(report.value("com_folder").toString(), comFolder);
    QMap<int, QJsonObject> ports;
    for (const QJsonValue& port : report.value("ports").toArray())
      ports[port.toObject().value("port").toInt()] = port.toObject();
    QCOMPARE(ports[3].value("path").toString(), comFolder + "/COM3");
    QCOMPARE(ports[3].value("names").toString(), bench.ById() + "/usb-Kestrel_Bench_A1-if00");
    QCOMPARE(ports[3].value("device").toString(), adapter.SlavePath());
    QVERIFY(ports[3].value("present").toBool());
    QVERIFY(ports[3].value("held_by").isNull());
    QCOMPARE(ports[5].value("held_by").toString(), Holder());
    QVERIFY(ports[8].value("device").isNull());
    QVERIFY(!ports[8].value("present").toBool());
    for (const char* key : {"maker", "product", "serial"})
      QCOMPARE(ports[5].value(key).toString(), QString());
  }

  // Every form of --port reaches the same Pod; the report names the port as given and the
  // device behind it.
  void portAsTyped_data() {
    QTest::addColumn<QString>("port");  // {device}: the Pod's line, {by-id}: the by-id folder
    QTest::addColumn<int>("number");    // -1 for a device path
    QTest::newRow("5") << "5" << 5;
    QTest::newRow("COM5") << "COM5" << 5;
    QTest::newRow("com5") << "com5" << 5;
    QTest::newRow("device path") << "{device}" << -1;
    QTest::newRow("by-id path") << "{by-id}/usb-Kestrel_Pod-if00" << -1;
  }
  void portAsTyped() {
    QFETCH(QString, port);
    QFETCH(int, number);
    CliBench bench;
    bench.AddPod(5, QuickPod());
    QVERIFY(QDir().mkpath(bench.ById()));
    QVERIFY(QFile::link(bench.Device(5), bench.ById() + "/usb-Kestrel_Pod-if00"));
    port.replace("{device}", bench.Device(5)).replace("{by-id}", bench.ById());
    const QString file = bench.WriteFile("a.hex", {kData, kEnd});
    const CliResult result = bench.Run({"program", "--json", "--port", port, file});
    QVERIFY2(result.status == 0, result.err.constData());
    const QJsonObject run = QJsonDocument::fromJson(result.out).object();
    QCOMPARE(run.value("outcome").toString(), QString("Burned"));
    QCOMPARE(run.value("port_given").toString(), port);
    QCOMPARE(run.value("device").toString(), bench.Device(5));
    QCOMPARE(run.value("port").toInt(-1), number);
    QCOMPARE(run.value("port").isNull(), number < 0);
  }

  // A run given a device path, or a number whose link is there, opens it without numbering the
  // adapters (each child of a parallel run would otherwise read them all); a number without a
  // link numbers them first, as it may be one of them.
  void runNumbersAdaptersOnlyWhenItMust_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("numbered");
    QTest::newRow("device path") << "{device}" << false;
    QTest::newRow("a number with its link") << "5" << false;
    QTest::newRow("a number without a link") << "9" << true;
  }
  void runNumbersAdaptersOnlyWhenItMust() {
    QFETCH(QString, port);
    QFETCH(bool, numbered);
    CliBench bench;
    bench.AddPod(5, QuickPod());
    PseudoTerminal adapter(1, bench.Folder() + "/ptys");
    QVERIFY(QDir().mkpath(bench.ById()));
    QVERIFY(QFile::link(adapter.SlavePath(), bench.ById() + "/usb-Kestrel_Bench_A1-if00"));
    const QString file = bench.WriteFile("a.hex", {kData, kEnd});
    const CliResult result =
        bench.Run({"program", "--port", port.replace("{device}", bench.Device(5)), file});
    QCOMPARE(QFileInfo(bench.Folder() + "/COM3").isSymLink(), numbered);
    QCOMPARE(result.status, numbered ? 7 : 0);  // COM9 names /dev/ttyS8, which is absent
  }

  // The summary of several ports names each as given, and the device it reached.
  void summaryNamesPortAndDevice() {
    CliBench bench;
    bench.AddPod(5, QuickPod());
    bench.AddPod(6, QuickPod());
    const QString file = bench.WriteFile("a.hex", {kData, kEnd});
    const CliResult result = bench.Run({"program", "--port", "com5," + bench.Device(6), file});
    QCOMPARE(result.status, 0);
    // Each run's ending line comes first, then the table.
    const QByteArrayList rows = result.out.trimmed().split('\n').mid(2);
    QCOMPARE(rows.size(), 4);
    QVERIFY2(rows[0].simplified().startsWith("Port Outcome Seconds Device Message"),
             rows[0].constData());
    QVERIFY2(rows[1].startsWith("COM5 ") && rows[1].contains(" " + bench.Device(5).toLocal8Bit()),
             rows[1].constData());
    QVERIFY2(rows[2].simplified().startsWith(bench.Device(6).toLocal8Bit() + " Burned"),
             rows[2].constData());
    QVERIFY(result.err.contains(bench.Device(6).toLocal8Bit() + ": Upload 100%\n"));
  }

  // What kestrel-cli says when the port will not open: the window's caption and text.
  void portThatWillNotOpen_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("text");  // {device}: the Pod's line
    QTest::newRow("no device behind the number")
        << "200"
        << "COM200 names /dev/ttyS199, which does not exist. No USB serial adapter is plugged "
           "in. Ports in the COM folder: COM5. " +
               kPortsHint;
    QTest::newRow("no such device path")
        << "/dev/ttyUSB99"
        << "/dev/ttyUSB99 does not exist. No USB serial adapter is plugged in. Ports in the COM "
           "folder: COM5. " +
               kPortsHint;
    QTest::newRow("held by another program") << "5"
                                             << "COM5 ({device}): in use by " + Holder();
  }
  void portThatWillNotOpen() {
    QFETCH(QString, port);
    QFETCH(QString, text);
    CliBench bench;
    bench.AddPod(5, QuickPod());
    QLockFile held(LockFilePath(bench.Device(5)));
    QVERIFY(held.tryLock(0));
    text.replace("{device}", bench.Device(5));
    const CliResult result = bench.Run({"program", "--port", port, "a.hex"});
    QCOMPARE(result.status, 7);
    QCOMPARE(QString::fromLocal8Bit(result.err),
             "Can't Connect\nFailed to connect: " + text + '\n');
  }

  // A lock file keeps the line for its process while that runs, whatever its format and age,
  // for root and for a normal user alike, and the refusal names the holder; only a lock of a
  // process that has ended is stale, and then the run burns in its place.
  void lockFileOfALiveProcessKeepsTheLine_data() {
    QTest::addColumn<QByteArray>("content");  // {pid}: the holder's, {host}: this machine
    QTest::addColumn<int>("age");             // seconds since the lock was written
    QTest::addColumn<bool>("normalUser");
    QTest::addColumn<bool>("alive");
    const QList<std::pair<const char*, QByteArray>> formats{
        {"number only", "{pid10}\n"},
        {"minicom's line", "{pid10} minicom root\n"},
        {"Qt's lines", "{pid}\nsleep\n{host}\n"}};
    for (const auto& [format, content] : formats) {
      for (const int age : {0, 60}) {
        for (const bool normalUser : {false, true})
          QTest::addRow("%s, %d s old, %s", format, age, normalUser ? "normal user" : "root")
              << content << age << normalUser << true;
        QTest::addRow("%s, %d s old, process ended", format, age)
            << content << age << false << false;
      }
    }
  }
  void lockFileOfALiveProcessKeepsTheLine() {
    QFETCH(QByteArray, content);
    QFETCH(int, age);
    QFETCH(bool, normalUser);
    QFETCH(bool, alive);
    if (normalUser && ::geteuid() != 0) QSKIP("needs root to run as another user");
    CliBench bench;
    bench.AddPod(5, QuickPod());
    const QString file = bench.WriteFile("a.hex", {kData, kEnd});
    QProcess holder;
    holder.start("sleep", {"60"});
    QVERIFY(holder.waitForStarted());
    const qint64 pid = holder.processId();
    const auto endHolder = qScopeGuard([&] {
      holder.kill();
      holder.waitForFinished();
    });
    if (!alive) {
      holder.kill();
      QVERIFY(holder.waitForFinished());
    }
    content.replace("{pid10}", QByteArray::number(pid).rightJustified(10, ' '))
        .replace("{pid}", QByteArray::number(pid))
        .replace("{host}", QSysInfo::machineHostName().toUtf8());
    const QString lockPath = LockFilePath(bench.Device(5));
    QFile lock(lockPath);
    QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
    lock.write(content);
    lock.close();
    const auto removeLock = qScopeGuard([&] { QFile::remove(lockPath); });
    const time_t written = ::time(nullptr) - age;
    const utimbuf times{written, written};
    QCOMPARE(::utime(QFile::encodeName(lockPath).constData(), &times), 0);
    if (normalUser) {
      QCOMPARE(::chmod(QFile::encodeName(bench.Device(5)).constData(), 0666), 0);
      QCOMPARE(::chmod(QFile::encodeName(bench.Folder()).constData(), 0755), 0);
      bench.childSetup = [] {
        ::setgroups(0, nullptr);
        (void)!::setresgid(65534, 65534, 65534);
        (void)!::setresuid(65534, 65534, 65534);
      };
    }

    const CliResult result = bench.Run({"program", "--port", "5", file});
    if (!alive) {
      QCOMPARE(result.status, 0);
      QVERIFY(bench.Pod(5).Received().contains(kEnd));
      QVERIFY(!QFile::exists(lockPath));
      return;
    }
    const QString holderText = QStringLiteral("sleep (process %1)").arg(pid);
    QCOMPARE(result.status, 7);
    QCOMPARE(QString::fromLocal8Bit(result.err),
             QString("Can't Connect\nFailed to connect: COM5 (%1): in use by %2\n")
                 .arg(bench.Device(5), holderText));
    QVERIFY(bench.Pod(5).Received().isEmpty());
    QVERIFY(lock.open(QIODevice::ReadOnly));
    QCOMPARE(lock.readAll(), content);
    lock.close();
    const CliResult table = bench.Run({"ports"});
    QVERIFY2(table.out.contains(holderText.toLocal8Bit()), table.out.constData());
  }

  // A stale lock of root's in the shared lock folder, which a normal user may not take away:
  // the refusal says so and how to remove it, not that the port is in use.
  void staleLockThisUserMayNotRemove() {
    if (::geteuid() != 0) QSKIP("needs root to run as another user");
    CliBench bench;
    bench.AddPod(5, QuickPod());
    const QString file = bench.WriteFile("a.hex", {kData, kEnd});
    const QString lockPath = LockFilePath(bench.Device(5));
    QFile lock(lockPath);
    QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
    lock.write("2147483000\n");  // a process number no process has
    lock.close();
    const auto removeLock = qScopeGuard([&] { QFile::remove(lockPath); });
    QCOMPARE(::chmod(QFile::encodeName(bench.Device(5)).constData(), 0666), 0);
    QCOMPARE(::chmod(QFile::encodeName(bench.Folder()).constData(), 0755), 0);
    bench.childSetup = [] {
      ::setgroups(0, nullptr);
      (void)!::setresgid(65534, 65534, 65534);
      (void)!::setresuid(65534, 65534, 65534);
    };
    const CliResult result = bench.Run({"program", "--port", "5", file});
    QCOMPARE(result.status, 7);
    QCOMPARE(QString::fromLocal8Bit(result.err),
             QString("Can't Connect\nFailed to connect: COM5 (%1): its lock file %2 is left by "
                     "process 2147483000, which has ended, and only its owner or root may remove "
                     "it (sudo rm %2).\n")
                 .arg(bench.Device(5), lockPath));
    QVERIFY(bench.Pod(5).Received().isEmpty());
    QVERIFY(QFile::exists(lockPath));
  }

  // A device held by TIOCEXCL, which root's open passes through: the same refusal for root and
  // for a normal user.
  void exclusiveDeviceIsInUseForEveryone_data() {
    QTest::addColumn<bool>("normalUser");
    QTest::newRow("root") << false;
    QTest::newRow("normal user") << true;
  }
  void exclusiveDeviceIsInUseForEveryone() {
    QFETCH(bool, normalUser);
    if (normalUser && ::geteuid() != 0) QSKIP("needs root to run as another user");
    CliBench bench;
    bench.AddPod(5, QuickPod());
    const QString file = bench.WriteFile("a.hex", {kData, kEnd});
    QFile held(bench.Device(5));
    QVERIFY(held.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
    QCOMPARE(::ioctl(held.handle(), TIOCEXCL), 0);
    if (normalUser) {
      QCOMPARE(::chmod(QFile::encodeName(bench.Device(5)).constData(), 0666), 0);
      QCOMPARE(::chmod(QFile::encodeName(bench.Folder()).constData(), 0755), 0);
      bench.childSetup = [] {
        ::setgroups(0, nullptr);
        (void)!::setresgid(65534, 65534, 65534);
        (void)!::setresuid(65534, 65534, 65534);
      };
    }
    const CliResult result = bench.Run({"program", "--port", "5", file});
    ::ioctl(held.handle(), TIOCNXCL);
    QCOMPARE(result.status, 7);
    QCOMPARE(QString::fromLocal8Bit(result.err),
             QString("Can't Connect\nFailed to connect: COM5 (%1): in use by another program\n")
                 .arg(bench.Device(5)));
    QVERIFY(bench.Pod(5).Received().isEmpty());
  }

  // A device this user may not open: the text names the group that may. Run as a user other
  // than root (root opens any device), where the machine lets the test change user.
  void permissionDeniedNamesTheGroup() {
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    if (::geteuid() != 0 || setpriv.isEmpty())
      QSKIP("needs root and setpriv to run as another user");
    CliBench bench;
    bench.AddPod(5, QuickPod());
    const QByteArray device = bench.Device(5).toLocal8Bit();
    QCOMPARE(::chmod(device.constData(), 0660), 0);
    const QString group = QFileInfo(bench.Device(5)).group();
    QProcess process;
    process.start(setpriv, {"--reuid=65534", "--regid=65534", "--clear-groups", KESTREL_CLI_PATH,
                            "program", "--port", bench.Device(5), "a.hex"});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 7);
    // Root is no group to join.
    const QString who = group == "root"
                            ? QString("; only root may open it.")
                            : QString(
                                  ". Only members of the group %1 may open it: join it once "
                                  "(sudo adduser $USER %1), then log out and in again.")
                                  .arg(group);
    QCOMPARE(QString::fromLocal8Bit(process.readAllStandardError()),
             "Can't Connect\nFailed to connect: " + bench.Device(5) + ": permission denied" + who +
                 '\n');
  }

  // A link that names a file, a folder or /dev/null is no serial port: ports marks it so, and
  // a run on it says so, not "Inappropriate ioctl for device".
  void linkToNoSerialPort_data() {
    QTest::addColumn<QString>("target");  // {folder}: the bench's folder
    QTest::newRow("a regular file") << "{folder}/a.hex";
    QTest::newRow("/dev/null") << "/dev/null";
    QTest::newRow("a folder") << "{folder}";
    // Terminals' multiplexers, ttys that make terminals: a run on them would wait forever.
    QTest::newRow("/dev/ptmx") << "/dev/ptmx";
    QTest::newRow("/dev/pts/ptmx") << "/dev/pts/ptmx";
  }
  void linkToNoSerialPort() {
    QFETCH(QString, target);
    CliBench bench;
    const QString file = bench.WriteFile("a.hex", {kData, kEnd});
    target.replace("{folder}", bench.Folder());
    QVERIFY(QFile::link(target, bench.Folder() + "/COM7"));
    const CliResult table = bench.Run({"ports"});
    QVERIFY2(table.out.contains("\nCOM7  " + target.toLocal8Bit()) &&
                 table.out.contains(" no serial port "),
             table.out.constData());
    const CliResult json = bench.Run({"ports", "--json"});
    QJsonObject port;
    for (const QJsonValue& each :
         QJsonDocument::fromJson(json.out).object().value("ports").toArray())
      if (each.toObject().value("port").toInt() == 7) port = each.toObject();
    QCOMPARE(port.value("serial_port").toBool(true), false);
    const CliResult run = bench.Run({"program", "--port", "7", file});
    QCOMPARE(run.status, 7);
    QCOMPARE(QString::fromLocal8Bit(run.err),
             "Can't Connect\nFailed to connect: COM7 names " + target +
                 ", which is no serial port on this machine. No USB serial adapter is plugged "
                 "in. " +
                 kPortsHint + '\n');
  }

  // A COM link that leads back to itself is said to be a loop, not a device that is missing.
  void linkLoopIsSaid() {
    CliBench bench;
    const QString file = bench.WriteFile("a.hex", {kData, kEnd});
    QVERIFY(QFile::link(bench.Folder() + "/COM15", bench.Folder() + "/COM14"));
    QVERIFY(QFile::link(bench.Folder() + "/COM14", bench.Folder() + "/COM15"));
    const CliResult run = bench.Run({"program", "--port", "14", file});
    QCOMPARE(run.status, 7);
    QCOMPARE(QString::fromLocal8Bit(run.err),
             "Can't Connect\nFailed to connect: COM14 names " + bench.Folder() +
                 "/COM15, a loop of symbolic links that never reaches a device. No USB serial "
                 "adapter is plugged in. " +
                 kPortsHint + '\n');
  }

  // Two names of one device in --port are the same port given twice, refused before any port
  // opens, as 5,5 is.
  void oneDeviceNamedTwiceIsRefused_data() {
    QTest::addColumn<QString>("ports");
    QTest::addColumn<QString>("named");  // as the refusal names them
    QTest::newRow("number and device") << "5,{device}"
                                       << "COM5 and {device}";
    QTest::newRow("by-id link and number") << "{by-id},COM5"
                                           << "{by-id} and COM5";
  }
  void oneDeviceNamedTwiceIsRefused() {
    QFETCH(QString, ports);
    QFETCH(QString, named);
    CliBench bench;
    bench.AddPod(5, QuickPod());
    QVERIFY(QDir().mkpath(bench.ById()));
    const QString byId = bench.ById() + "/usb-Kestrel_Pod-if00";
    QVERIFY(QFile::link(bench.Device(5), byId));
    for (QString* text : {&ports, &named})
      text->replace("{device}", bench.Device(5)).replace("{by-id}", byId);
    const CliResult result = bench.Run({"program", "--port", ports, "a.hex"});
    QCOMPARE(result.status, 2);
    QCOMPARE(QString::fromLocal8Bit(result.err.split('\n').first()),
             QString("kestrel-cli: --port: %1 is named twice (%2)").arg(bench.Device(5), named));
    QVERIFY(bench.Pod(5).Received().isEmpty());
  }

  // What keeps adapters from their numbers is said where numbering is done, in ports and in a
  // failed Connect, not taken for "No USB serial adapter is plugged in": a by-id folder that
  // cannot be read, a COM folder that cannot be written (root writes anywhere, so a COM folder
  // inside a file stands for it), no COM number left.
  void numberingLeftUndoneIsSaid_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");  // {by-id}, {com}: the folders
    QTest::newRow("by-id folder unreadable")
        << "by-id"
        << "The adapters cannot be listed: {by-id} cannot be read (Not a directory).";
    QTest::newRow("COM folder unwritable")
        << "com"
        << "Adapters are left without a COM number: the COM folder {com} cannot be "
           "written (Not a directory).";
    QTest::newRow("no number left")
        << "full"
        << "Adapters are left without a COM number: COM3 to COM255 are all taken.";
  }
  void numberingLeftUndoneIsSaid() {
    QFETCH(QString, kind);
    QFETCH(QString, why);
    CliBench bench;
    const QString file = bench.WriteFile("a.hex", {kData, kEnd});
    PseudoTerminal adapter(1, bench.Folder() + "/ptys");
    QString com = bench.Folder();
    if (kind == "by-id") {
      QFile notAFolder(bench.ById());
      QVERIFY(notAFolder.open(QIODevice::WriteOnly));
    } else {
      QVERIFY(QDir().mkpath(bench.ById()));
      QVERIFY(QFile::link(adapter.SlavePath(), bench.ById() + "/usb-Kestrel_Bench_A1-if00"));
    }
    if (kind == "com") {
      com = file + "/com";
      bench.Environment = {{"KESTREL_COM_DIR", com}};
    }
    if (kind == "full")
      for (int number = 3; number <= 255; ++number)
        QVERIFY(QFile::link("/no/such/adapter", com + QString("/COM%1").arg(number)));
    why.replace("{by-id}", bench.ById()).replace("{com}", com);
    const QString left = kind == "by-id" ? QString()
                                         : "No COM number: usb-Kestrel_Bench_A1-if00 on " +
                                               adapter.SlavePath() + '\n';

    const CliResult table = bench.Run({"ports"});
    QCOMPARE(table.status, 0);
    const QString out = QString::fromLocal8Bit(table.out);
    const QString folderLine = "COM folder: " + com + '\n';
    QVERIFY2(out.contains(folderLine), table.out.constData());
    QCOMPARE(out.mid(out.indexOf(folderLine) + folderLine.size()), left + why + '\n');

    const QJsonObject report = QJsonDocument::fromJson(bench.Run({"ports", "--json"}).out).object();
    QCOMPARE(report.value("why").toString(), why);
    const QJsonArray unnumbered = report.value("unnumbered").toArray();
    QCOMPARE(unnumbered.size(), left.isEmpty() ? 0 : 1);
    if (!left.isEmpty()) {
      QCOMPARE(unnumbered[0].toObject().value("device").toString(), adapter.SlavePath());
      QCOMPARE(unnumbered[0].toObject().value("by_id").toString(),
               bench.ById() + "/usb-Kestrel_Bench_A1-if00");
    }

    const CliResult run = bench.Run({"program", "--port", "200", file});
    QCOMPARE(run.status, 7);
    const QString named = kind == "full" ? "/no/such/adapter" : "/dev/ttyS199";
    const QString here = left.isEmpty() ? QString()
                                        : "Adapters here: usb-Kestrel_Bench_A1-if00 on " +
                                              adapter.SlavePath() + ". ";
    QCOMPARE(QString::fromLocal8Bit(run.err), "Can't Connect\nFailed to connect: COM200 names " +
                                                  named + ", which does not exist. " + here + why +
                                                  ' ' + kPortsHint + '\n');
  }

  // A by-id name may hold a newline or other control characters: ports keeps one line per row
  // and a failed Connect one line of text, each control character shown as the logs show it.
  void controlCharactersInNamesAreShown() {
    CliBench bench;
    const QString file = bench.WriteFile("a.hex", {kData, kEnd});
    PseudoTerminal adapter(1, bench.Folder() + "/ptys");
    QVERIFY(QDir().mkpath(bench.ById()));
    QVERIFY(QFile::link(adapter.SlavePath(), bench.ById() + "/usb-Bad\nName\t\x1b-if00"));
    QVERIFY(QFile::link(bench.ById() + "/usb-gone\r\n", bench.Folder() + "/COM8"));

    const CliResult table = bench.Run({"ports"});
    QCOMPARE(table.status, 0);
    QStringList rows;
    for (const QByteArray& row : table.out.split('\n')) {
      rows << QString::fromLocal8Bit(row).simplified();
      QVERIFY2(row.isEmpty() || row.startsWith("Port ") || row.startsWith("COM"),
               table.out.constData());
    }
    QVERIFY2(rows.contains("COM3 " + adapter.SlavePath() + " - - - yes -"), table.out.constData());
    QVERIFY2(rows.contains("COM8 " + bench.ById() + "/usb-gone<CR><LF> - - - no -"),
             table.out.constData());

    const CliResult run = bench.Run({"program", "--port", "8", file});
    QCOMPARE(run.status, 7);
    QCOMPARE(QString::fromLocal8Bit(run.err),
             "Can't Connect\nFailed to connect: COM8 names " + bench.ById() +
                 "/usb-gone<CR><LF>, which does not exist. Adapters here: COM3 "
                 "usb-Bad<LF>Name<TAB><ESC>-if00 on " +
                 adapter.SlavePath() + ". " + kPortsHint + '\n');
  }

  void portsTakesNoFile() {
    CliBench bench;
    const CliResult result = bench.Run({"ports", "a.hex"});
    QCOMPARE(result.status, 2);
    QVERIFY(result.err.startsWith("kestrel-cli: ports takes no file and no option but --json"));
  }
};

QTEST_MAIN(CliPortsTest)
#include "tst_CliPorts.moc"
