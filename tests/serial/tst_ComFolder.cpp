// COM numbers for USB serial adapters: a by-id folder of the test's making, with links to
// pseudo-terminals, stands in for /dev/serial/by-id.

#include "ComFolder.h"
#include "OpenFailure.h"
#include "PseudoTerminal.h"
#include "SerialLink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPortInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/file.h>
#include <unistd.h>
#include <map>
#include <memory>

class ComFolderTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> root;
  std::map<QString, std::unique_ptr<PseudoTerminal>> plugged;  // by by-id name

  QString ById() const { return root->filePath("by-id"); }
  QString Com() const { return root->filePath("com"); }
  ComFolder Folder() const { return ComFolder(Com(), ById()); }

  // An adapter appears: a fresh pseudo-terminal and its by-id link.
  QString Plug(const QString& name) {
    auto pty = std::make_unique<PseudoTerminal>(1, root->filePath("ptys"));
    if (!pty->IsValid()) return {};
    QDir().mkpath(ById());
    QFile::link(pty->SlavePath(), ById() + '/' + name);
    const QString device = pty->SlavePath();
    plugged[name] = std::move(pty);
    return device;
  }
  void Unplug(const QString& name) {
    QFile::remove(ById() + '/' + name);
    plugged.erase(name);
  }
  QString Target(int number) const { return QFileInfo(Folder().LinkOf(number)).symLinkTarget(); }

 private slots:
  void initTestCase() {
    for (const int number : ComFolder().BuiltInNumbers())
      if (number >= 3 && number <= 8) QSKIP("a real /dev/ttyS port holds a number the cases use");
  }
  void init() {
    root = std::make_unique<QTemporaryDir>();
    QVERIFY(root->isValid());
  }
  void cleanup() {
    plugged.clear();
    root.reset();
  }

  // Each row: links made beforehand ("COM7>adapter B" names an adapter's device, "COM3>/x" a
  // path of its own), the adapters plugged, and the number each adapter has afterwards.
  void numbering_data() {
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QStringList>("adapters");
    QTest::addColumn<QList<int>>("numbers");
    QTest::newRow("the first adapter is COM3")
        << QStringList{} << QStringList{"usb-A"} << QList<int>{3};
    QTest::newRow("in by-id order")
        << QStringList{} << QStringList{"usb-B", "usb-A"} << QList<int>{4, 3};
    QTest::newRow("a user's COM3 is passed over")
        << QStringList{"COM3>/dev/null"} << QStringList{"usb-A"} << QList<int>{4};
    QTest::newRow("a dangling link keeps its number")
        << QStringList{"COM3>/no/such/adapter", "COM5>/no/such/adapter"}
        << QStringList{"usb-A", "usb-B"} << QList<int>{4, 6};
    QTest::newRow("a user's link to the device names it")
        << QStringList{"COM7>usb-A"} << QStringList{"usb-A", "usb-B"} << QList<int>{7, 3};
  }
  void numbering() {
    QFETCH(QStringList, links);
    QFETCH(QStringList, adapters);
    QFETCH(QList<int>, numbers);
    std::map<QString, QString> devices;
    for (const QString& name : adapters) devices[name] = Plug(name);
    QDir().mkpath(Com());
    std::map<int, QString> userLinks;
    for (const QString& link : links) {
      const int number = link.section('>', 0, 0).mid(3).toInt();
      QString target = link.section('>', 1);
      if (devices.count(target)) target = devices[target];
      QVERIFY(QFile::link(target, Folder().LinkOf(number)));
      userLinks[number] = target;
    }

    Folder().NumberAdapters();
    Folder().NumberAdapters();  // a second time changes nothing

    const QList<ComFolder::Adapter> found = Folder().Adapters();
    QCOMPARE(found.size(), adapters.size());
    for (qsizetype i = 0; i < adapters.size(); ++i) {
      const auto adapter = std::find_if(found.begin(), found.end(),
                                        [&](const auto& a) { return a.Name == adapters[i]; });
      QVERIFY(adapter != found.end());
      QCOMPARE(adapter->Number, numbers[i]);
      QCOMPARE(adapter->Device, devices[adapters[i]]);
      if (!userLinks.count(numbers[i])) QCOMPARE(Target(numbers[i]), ById() + '/' + adapters[i]);
      QCOMPARE(QFileInfo(Folder().PathOf(numbers[i])).canonicalFilePath(), devices[adapters[i]]);
    }
    for (const auto& [number, target] : userLinks) QCOMPARE(Target(number), target);
    QCOMPARE(
        Folder().LinkedNumbers().size(),
        qsizetype(userLinks.size()) + std::count_if(numbers.begin(), numbers.end(),
                                                    [&](int n) { return !userLinks.count(n); }));
  }

  // Unplugged, plugged into another socket (another pseudo-terminal), plugged back: the
  // number stays, and no one else takes it meanwhile.
  void replugKeepsTheNumber() {
    Plug("usb-A");
    Plug("usb-B");
    Folder().NumberAdapters();
    QCOMPARE(Target(3), ById() + "/usb-A");
    const QString before = QFileInfo(Folder().LinkOf(3)).canonicalFilePath();

    Unplug("usb-A");
    Plug("usb-C");
    Folder().NumberAdapters();
    QCOMPARE(Target(5), ById() + "/usb-C");
    QVERIFY(!QFileInfo(Folder().LinkOf(3)).exists());  // dangling, and still ours

    const QString after = Plug("usb-A");
    QVERIFY(after != before);
    Folder().NumberAdapters();
    QCOMPARE(Folder().LinkedNumbers(), (QList<int>{3, 4, 5}));
    QCOMPARE(QFileInfo(Folder().LinkOf(3)).canonicalFilePath(), after);

    // The link opens the adapter where it is now.
    qputenv("KESTREL_COM_DIR", Com().toLocal8Bit());
    qputenv("KESTREL_TEST_BY_ID_DIR", ById().toLocal8Bit());
    SerialLink link;
    QVERIFY2(link.Open(3), qPrintable(link.LastError()));
    QCOMPARE(link.Device(), after);
    qunsetenv("KESTREL_COM_DIR");
    qunsetenv("KESTREL_TEST_BY_ID_DIR");
  }

  // Fifty programs numbering at the same moment (the windows and kestrel-cli runs of a parallel
  // start) agree: each adapter gets one number, and no number names two adapters.
  void manyProgramsNumberingAtOnceAgree() {
    QStringList names;
    for (const char* name : {"usb-A", "usb-B", "usb-C", "usb-D", "usb-E", "usb-F"}) {
      QVERIFY(!Plug(name).isEmpty());
      names << name;
    }
    QFile barrier(root->filePath("barrier"));
    QVERIFY(barrier.open(QIODevice::WriteOnly));
    QCOMPARE(::flock(barrier.handle(), LOCK_EX), 0);
    std::vector<std::unique_ptr<QProcess>> children;
    for (int i = 0; i < 50; ++i) {
      children.push_back(std::make_unique<QProcess>());
      children.back()->start(NUMBERING_CHILD_PATH, {barrier.fileName(), Com(), ById()});
    }
    for (const auto& child : children) QVERIFY(child->waitForReadyRead(60000));
    QCOMPARE(::flock(barrier.handle(), LOCK_UN), 0);
    for (const auto& child : children) {
      QVERIFY(child->waitForFinished(60000));
      QCOMPARE(child->exitCode(), 0);
    }

    std::map<QString, QStringList> numbersOf;
    for (const int number : Folder().LinkedNumbers())
      numbersOf[QFileInfo(Target(number)).fileName()] << QString("COM%1").arg(number);
    for (const QString& name : names)
      QVERIFY2(numbersOf[name].size() == 1,
               qPrintable(name + " has " + numbersOf[name].join(", ")));
    QCOMPARE(Folder().LinkedNumbers(), (QList<int>{3, 4, 5, 6, 7, 8}));
  }

  // What the system knows of an adapter comes from its list of serial ports, matched by the
  // device an adapter's by-id link resolves to: in the adapter list, the port list and the texts.
  void adapterFactsFromTheSystemList() {
    const QString a = Plug("usb-FTDI_FT232R_USB_UART_A10K3ZQ-if00-port0");
    const QString b = Plug("usb-1a86_USB_Serial-if00-port0");
    const ComFolder::Facts ftdi{"FTDI", "FT232R USB UART", "A10K3ZQ"};
    const ComFolder folder(Com(), ById(),
                           {{"/dev/ttyUSB7", {"QEMU", "QEMU USB SERIAL", "1"}}, {a, ftdi}});
    folder.NumberAdapters();
    const QList<ComFolder::Adapter> adapters = folder.Adapters();
    QCOMPARE(adapters.size(), 2);
    QCOMPARE(adapters[0].Device, b);
    QCOMPARE(adapters[0].Known.Maker, QString());
    QCOMPARE(adapters[1].Device, a);
    QCOMPARE(adapters[1].Known.Product, ftdi.Product);
    QCOMPARE(OpenFailure::AdaptersHere(adapters),
             QString("Adapters here: COM3 usb-1a86_USB_Serial-if00-port0 on %1, COM4 FTDI FT232R "
                     "USB UART (A10K3ZQ) on %2.")
                 .arg(b, a));
    const QList<ComFolder::Port> ports = folder.Ports();
    QCOMPARE(ports.size(), 2);
    QCOMPARE(ports[1].Number, 4);
    QCOMPARE(ports[1].Known.Serial, ftdi.Serial);

    // The system's own list, read here: every port in it has its own facts.
    const ComFolder system(Com(), ById());
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
      const ComFolder::Facts known = system.FactsOf(info.systemLocation());
      QCOMPARE(known.Maker, info.manufacturer());
      QCOMPARE(known.Product, info.description());
      QCOMPARE(known.Serial, info.serialNumber());
    }
  }

  // Without a by-id folder to read, nothing is numbered and the COM folder is left alone.
  void byIdFolderAbsentOrUnreadable_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("absent") << "absent";
    QTest::newRow("a file, not a folder") << "file";
    if (::geteuid() != 0) QTest::newRow("unreadable") << "unreadable";
  }
  void byIdFolderAbsentOrUnreadable() {
    QFETCH(QString, kind);
    if (kind != "absent") {
      Plug("usb-A");
      if (kind == "file") {
        QDir(ById()).removeRecursively();
        QFile file(ById());
        QVERIFY(file.open(QIODevice::WriteOnly));
      } else {
        QVERIFY(QFile::setPermissions(ById(), QFileDevice::Permissions()));
      }
    }
    Folder().NumberAdapters();
    QVERIFY(Folder().Adapters().isEmpty());
    QVERIFY(!QFileInfo::exists(Com()));
    QFile::setPermissions(ById(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }

  // Links in the way of what numbering writes: .numbering is never opened through a link,
  // whoever made it, and a link on the way to the COM folder is followed only when it is the
  // runner's or root's. What is refused leaves no file and no COM link behind.
  void linksInTheWayOfNumbering_data() {
    QTest::addColumn<QString>("link");  // "numbering" or "folder"
    QTest::addColumn<int>("owner");
    QTest::addColumn<QString>("refusal");  // empty: numbering is done
    QTest::newRow(".numbering, the runner's link")
        << "numbering" << int(::geteuid()) << "is a symbolic link, and it is never written through";
    QTest::newRow(".numbering, another user's link")
        << "numbering" << 65534 << "is a symbolic link, and it is never written through";
    QTest::newRow("COM folder, another user's link")
        << "folder" << 65534 << "is a symbolic link of user nobody (65534)";
    QTest::newRow("COM folder, the runner's link") << "folder" << int(::geteuid()) << QString();
  }
  void linksInTheWayOfNumbering() {
    QFETCH(QString, link);
    QFETCH(int, owner);
    QFETCH(QString, refusal);
    if (owner != int(::geteuid()) && ::geteuid() != 0) QSKIP("another user's link is made by root");
    Plug("usb-A");
    const QString elsewhere = root->filePath("elsewhere");
    QVERIFY(QDir().mkpath(elsewhere));
    const QString victim = elsewhere + "/victim";
    const QString planted = link == "numbering" ? Com() + "/.numbering" : Com();
    if (link == "numbering") QVERIFY(QDir().mkpath(Com()));
    QVERIFY(QFile::link(link == "numbering" ? victim : elsewhere, planted));
    QCOMPARE(::lchown(QFile::encodeName(planted).constData(), uid_t(owner), gid_t(owner)), 0);

    const QString trouble = Folder().NumberAdapters();
    if (refusal.isEmpty()) {
      QCOMPARE(trouble, QString());
      QVERIFY(QFileInfo(elsewhere + "/COM3").isSymLink());
      return;
    }
    QVERIFY2(trouble.contains('"' + planted + "\" " + refusal), qPrintable(trouble));
    QVERIFY(!QFileInfo::exists(victim));
    QVERIFY(!QFileInfo(elsewhere + "/COM3").isSymLink());
    QVERIFY(!QFileInfo(Com() + "/COM3").isSymLink());
  }

  // The folder: KESTREL_COM_DIR wins; otherwise the user's configuration folder, so that a
  // program started from the desktop menu finds it. Without a link, /dev/ttyS<n-1>.
  void folderAndPaths() {
    qunsetenv("KESTREL_COM_DIR");
    qputenv("XDG_CONFIG_HOME", root->filePath("config").toLocal8Bit());
    QCOMPARE(ComFolder::DefaultPath(), root->filePath("config/kestrel/com"));
    const QByteArray home = qgetenv("HOME");
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("HOME", root->path().toLocal8Bit());
    QCOMPARE(ComFolder::DefaultPath(), root->filePath(".config/kestrel/com"));
    qputenv("HOME", home);
    qputenv("KESTREL_COM_DIR", Com().toLocal8Bit());
    QCOMPARE(ComFolder::DefaultPath(), Com());
    qunsetenv("KESTREL_COM_DIR");

    QCOMPARE(Folder().PathOf(1), QString("/dev/ttyS0"));
    QCOMPARE(Folder().PathOf(12), QString("/dev/ttyS11"));
    QCOMPARE(Folder().PathOf(0), QString());
    QDir().mkpath(Com());
    QVERIFY(QFile::link("/no/such/device", Folder().LinkOf(12)));
    QCOMPARE(Folder().PathOf(12), Folder().LinkOf(12));
  }
};

QTEST_GUILESS_MAIN(ComFolderTest)
#include "tst_ComFolder.moc"
