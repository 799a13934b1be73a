#include "ComFolder.h"
#include "MasterReader.h"
#include "OpenFailure.h"
#include "PseudoTerminal.h"
#include "SerialLink.h"

#include <QTest>

#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <new>
#include <random>
#include <thread>

namespace {

constexpr int kPort = 5;

void WriteMaster(const PseudoTerminal& pty, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const auto n = ::write(pty.MasterFd(), bytes.constData() + done, bytes.size() - done);
    if (n > 0)
      done += n;
    else
      QTest::qWait(1);
  }
}

// A far end that sends the pattern without pause, as fast as the pseudo-terminal takes it,
// until it is stopped.
class Flood {
 public:
  Flood(int fd, const QByteArray& pattern)
      : m_thread([this, fd, chunk = pattern.repeated(4096 / pattern.size())] {
          while (!m_stop) {
            if (::write(fd, chunk.constData(), chunk.size()) < 0)
              std::this_thread::sleep_for(std::chrono::microseconds(100));
          }
        }) {}
  ~Flood() {
    m_stop = true;
    m_thread.join();
  }

 private:
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// The lock file that Qt SerialPort and the UUCP tools keep for a device.
QString LockFilePath(const QString& device) {
  return "/var/lock/LCK.." + device.mid(QStringLiteral("/dev/").size()).replace('/', '_');
}

}  // namespace

class SerialLinkTest : public QObject {
  Q_OBJECT

  std::unique_ptr<PseudoTerminal> pty;
  std::unique_ptr<SerialLink> com;
  QList<QByteArray> lines;
  std::unique_ptr<QTemporaryDir> byId;  // stands in for /dev/serial/by-id

 private slots:
  void init() {
    pty = std::make_unique<PseudoTerminal>(kPort);
    QVERIFY2(pty->IsValid(), qPrintable(pty->ErrorText()));
    qputenv("KESTREL_COM_DIR", pty->ComDir().toLocal8Bit());
    byId = std::make_unique<QTemporaryDir>();
    qputenv("KESTREL_TEST_BY_ID_DIR", byId->path().toLocal8Bit());
    com = std::make_unique<SerialLink>();
    lines.clear();
    com->OnLine = [this](const QByteArray& line) { lines << line; };
  }
  void cleanup() {
    com.reset();
    pty.reset();
  }

  void linesSplitAtCrOnly_data() {
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QList<QByteArray>>("expected");
    QTest::addColumn<QByteArray>("left");
    QTest::newRow("CR LF keeps the LF")
        << QByteArray("AB\r\nCD\r") << QList<QByteArray>{"AB", "\nCD"} << QByteArray();
    QTest::newRow("two CRs") << QByteArray("\r\r") << QList<QByteArray>{"", ""} << QByteArray();
    QTest::newRow("NUL bytes survive")
        << QByteArray("a\0b\r\0", 5) << QList<QByteArray>{QByteArray("a\0b", 3)}
        << QByteArray(1, '\0');
    QTest::newRow("no CR waits") << QByteArray("partial\n") << QList<QByteArray>{}
                                 << QByteArray("partial\n");
  }
  void linesSplitAtCrOnly() {
    QFETCH(QByteArray, received);
    QFETCH(QList<QByteArray>, expected);
    QFETCH(QByteArray, left);
    QVERIFY(com->Open(kPort));
    WriteMaster(*pty, received);
    QTRY_COMPARE(lines, expected);
    // Everything has arrived once the buffer holds what no line took, however late on a loaded
    // machine; then no later tick may make a line of it.
    QTRY_COMPARE(com->LineBuffer(), left);
    QTest::qWait(60);
    QCOMPARE(lines, expected);
    QCOMPARE(com->LineBuffer(), left);
  }

  void unfinishedLineWaitsAcrossCloseAndOpen() {
    QVERIFY(com->Open(kPort));
    WriteMaster(*pty, "HEL");
    QTest::qWait(80);
    com->Close();
    QVERIFY(!com->IsOpen());
    QVERIFY(lines.isEmpty());
    QVERIFY(com->Open(kPort));
    WriteMaster(*pty, "LO\r");
    QTRY_COMPARE(lines, QList<QByteArray>{"HELLO"});
  }

  void rawSinkGetsEveryByteBeforeTheLines() {
    QByteArray sink;
    com->RawSink = &sink;
    QByteArray seenAtFirstLine;
    com->OnLine = [&](const QByteArray& line) {
      if (lines.isEmpty()) seenAtFirstLine = sink;
      lines << line;
    };
    QVERIFY(com->Open(kPort));
    const QByteArray burst("one\r\ntwo\rthree", 14);
    WriteMaster(*pty, burst);
    QTRY_COMPARE(lines.size(), 2);
    QCOMPARE(seenAtFirstLine, burst);
    QCOMPARE(sink, burst);
  }

  // The far end writes pieces from another thread while the event loop runs here.
  void readEndsAfterAGapOfMoreThanFiveMs_data() {
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<bool>("onePiece");
    QTest::newRow("1 ms apart") << 1 << true;
    QTest::newRow("30 ms apart") << 30 << false;
  }
  void readEndsAfterAGapOfMoreThanFiveMs() {
    QFETCH(int, gapMs);
    QFETCH(bool, onePiece);
    QByteArray sink;
    com->RawSink = &sink;
    QVERIFY(com->Open(kPort));
    QSet<qsizetype> sizesSeen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { sizesSeen << sink.size(); });
    watch.start(1);
    const int fd = pty->MasterFd();
    std::thread writer([fd, gapMs] {
      for (const char* piece : {"(1", "2", "3", "4"}) {
        (void)::write(fd, piece, strlen(piece));
        std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
      }
    });
    QTRY_COMPARE(sink, QByteArray("(1234"));
    writer.join();
    sizesSeen.remove(0);
    sizesSeen.remove(5);
    QCOMPARE(sizesSeen.isEmpty(), onePiece);
  }

  void floodOfRandomBytesArrivesWholeAndInOrder() {
    QByteArray sink;
    com->RawSink = &sink;
    QVERIFY(com->Open(kPort));
    QByteArray flood(200000, Qt::Uninitialized);
    std::mt19937 random(7);
    for (auto& byte : flood) byte = static_cast<char>(random());
    const int fd = pty->MasterFd();
    std::thread writer([fd, &flood] {
      qsizetype done = 0;
      while (done < flood.size()) {
        const auto n = ::write(fd, flood.constData() + done, flood.size() - done);
        if (n > 0)
          done += n;
        else
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    QTRY_COMPARE_WITH_TIMEOUT(sink.size(), flood.size(), 20000);
    writer.join();
    QCOMPARE(sink, flood);
    QTRY_VERIFY(!com->LineBuffer().contains('\r'));
    QCOMPARE(lines.size(), flood.count('\r'));
  }

  // A port that names nothing says what it named and which adapters are there instead.
  void missingDeviceNamesTheAdaptersHere_data() {
    QTest::addColumn<QString>("port");      // a number, or a path
    QTest::addColumn<bool>("adapter");      // one plugged in under by-id
    QTest::addColumn<QString>("expected");  // with {by-id} and {device}
    const QString adapter = " Adapters here: COM3 usb-Kestrel_Bench_A1-if00 on {device}.";
    const QString none = " No USB serial adapter is plugged in.";
    QTest::newRow("COM0") << "0" << false << "COM0 names no device." + none;
    QTest::newRow("no link") << "200" << false
                             << "COM200 names /dev/ttyS199, which does not exist." + none;
    QTest::newRow("no link, an adapter here")
        << "200" << true << "COM200 names /dev/ttyS199, which does not exist." + adapter;
    QTest::newRow("unplugged") << "8" << true
                               << "COM8 names {by-id}/usb-gone, which does not exist." + adapter;
    QTest::newRow("a device path")
        << "/dev/ttyUSB99" << false << "/dev/ttyUSB99 does not exist." + none;
  }
  void missingDeviceNamesTheAdaptersHere() {
    QFETCH(QString, port);
    QFETCH(bool, adapter);
    QFETCH(QString, expected);
    QVERIFY(QFile::link(byId->filePath("usb-gone"), pty->ComDir() + "/COM8"));
    std::unique_ptr<PseudoTerminal> plugged;
    if (adapter) {
      plugged = std::make_unique<PseudoTerminal>(1);
      QVERIFY(QFile::link(plugged->SlavePath(), byId->filePath("usb-Kestrel_Bench_A1-if00")));
    }
    const bool opened = port.startsWith('/') ? com->Open(port) : com->Open(quint8(port.toInt()));
    QVERIFY(!opened);
    QVERIFY(!com->IsOpen());
    expected.replace("{by-id}", byId->path());
    if (plugged) expected.replace("{device}", plugged->SlavePath());
    QCOMPARE(com->LastError(), expected);
    QFile::remove(pty->ComDir() + "/COM3");
  }

  // The kernel makes /dev/ttyS nodes for ports a machine may not have; such a node fails to open.
  void placeholderPortIsNoPort() {
    QVERIFY(ComFolder().IsPlaceholder("/dev/ttyS199"));
    QVERIFY(!ComFolder().IsPlaceholder(pty->SlavePath()));
    QCOMPARE(OpenFailure::NoPort("COM5", "/dev/ttyS4", {}),
             QString("COM5 names /dev/ttyS4, which is no serial port on this machine. No USB "
                     "serial adapter is plugged in."));
  }

  // The device refuses this user: the text names the group to join only where that group may
  // read and write it and is not root; otherwise who may open it.
  void permissionDeniedSaysWhoMayOpen_data() {
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("group");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("expected");  // after "COM5 ({device}): permission denied"
    const QString join =
        ". Only members of the group tty may open it: join it once (sudo adduser $USER tty), then "
        "log out and in again.";
    QTest::newRow("group may") << "root"
                               << "tty" << 0660 << join;
    QTest::newRow("root:root 0600") << "root"
                                    << "root" << 0600 << "; only root may open it.";
    QTest::newRow("root:root 0660") << "root"
                                    << "root" << 0660 << "; only root may open it.";
    QTest::newRow("group may only write") << "root"
                                          << "tty" << 0620 << "; only root may open it.";
    QTest::newRow("a user's own") << "nobody"
                                  << "nogroup" << 0600
                                  << "; only the user nobody and root may open it.";
  }
  void permissionDeniedSaysWhoMayOpen() {
    QFETCH(QString, owner);
    QFETCH(QString, group);
    QFETCH(int, mode);
    QFETCH(QString, expected);
    if (::geteuid() != 0) QSKIP("needs root to give the device its owner");
    QTemporaryDir folder;
    const QString device = folder.filePath("ttyUSB0");
    QFile node(device);
    QVERIFY(node.open(QIODevice::WriteOnly));
    node.close();
    const passwd* user = ::getpwnam(owner.toLocal8Bit().constData());
    const struct group* members = ::getgrnam(group.toLocal8Bit().constData());
    if (!user || !members) QSKIP("no such user or group here");
    QCOMPARE(::chown(device.toLocal8Bit().constData(), user->pw_uid, members->gr_gid), 0);
    QCOMPARE(::chmod(device.toLocal8Bit().constData(), mode_t(mode)), 0);
    QCOMPARE(OpenFailure::PermissionDenied("COM5", device),
             "COM5 (" + device + "): permission denied" + expected);
  }

  // An earlier program (a killed run) left the line with IGNPAR and CLOCAL set: the open sets
  // what it needs all the same.
  void lineLeftWithIgnparAndClocalOpens() {
    const int fd = ::open(pty->SlavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    QVERIFY(fd >= 0);
    termios settings{};
    QCOMPARE(::tcgetattr(fd, &settings), 0);
    settings.c_iflag |= IGNPAR;
    settings.c_cflag |= CLOCAL;
    QCOMPARE(::tcsetattr(fd, TCSANOW, &settings), 0);
    ::close(fd);
    QVERIFY2(com->Open(kPort), qPrintable(com->LastError()));
    QCOMPARE(pty->SlaveBaud(), 9600);
    com->SendLine("H");
    QCOMPARE(ReadFromMaster(*pty, 100), QByteArray("H\r"));
    WriteMaster(*pty, "OK\r");
    QTRY_COMPARE(lines, QList<QByteArray>{"OK"});
  }

  // A lock file left by a process that no longer exists is stale: the open takes it over.
  void staleLockIsTakenOver() {
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    QVERIFY(gone > 0);
    ::waitpid(gone, nullptr, 0);
    const QString lock = LockFilePath(pty->SlavePath());
    QFile file(lock);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::number(gone) + "\nkestrel\n" + QSysInfo::machineHostName().toUtf8() +
               '\n');
    file.close();
    QVERIFY2(com->Open(kPort), qPrintable(com->LastError()));
    QFile taken(lock);
    QVERIFY(taken.open(QIODevice::ReadOnly));
    QCOMPARE(taken.readLine().trimmed().toLongLong(), QCoreApplication::applicationPid());
  }

  void heldPortCannotBeOpenedTwice() {
    QVERIFY(com->Open(kPort));
    SerialLink second;
    QVERIFY(!second.Open(kPort));
    QVERIFY(!second.IsOpen());
    // Named as typed with its device, not by the link in the COM folder.
    QCOMPARE(second.LastError(), QString("COM%1 (%2): in use by %3 (process %4)")
                                     .arg(kPort)
                                     .arg(pty->SlavePath(), QCoreApplication::applicationName())
                                     .arg(QCoreApplication::applicationPid()));
    QVERIFY(!com->Open(kPort));  // an open link refuses a second Open
    QVERIFY(com->IsOpen());
  }

  void comDirMapping() {
    QCOMPARE(ComFolder().PathOf(kPort), pty->LinkPath());
    QCOMPARE(ComFolder().PathOf(12), QString("/dev/ttyS11"));
    qunsetenv("KESTREL_COM_DIR");
    QCOMPARE(ComFolder().PathOf(1), QString("/dev/ttyS0"));
    QCOMPARE(ComFolder().PathOf(5), QString("/dev/ttyS4"));
  }

  void baudAppliesOnlyWhileOpen() {
    QVERIFY(!com->SetBaud(19200));
    QVERIFY(com->Open(kPort));
    QCOMPARE(pty->SlaveBaud(), 9600);
    QVERIFY(com->SetBaud(14400));
    QCOMPARE(pty->SlaveBaud(), 14400);
    // A refused rate is answered, and the port keeps the rate it had.
    QVERIFY(!com->SetBaud(0));
    QVERIFY(!com->SetBaud(-9600));
    QCOMPARE(pty->SlaveBaud(), 14400);
    com->Close();
    QVERIFY(com->Open(kPort));
    QCOMPARE(pty->SlaveBaud(), 9600);
  }

  void sendsGoOutInOrderAndOnlyWhileOpen() {
    com->Send("lost");
    QVERIFY(com->Open(kPort));
    com->SendLine("");
    com->Send("");
    com->Send("A");
    com->SendLine("BC");
    com->Send(QByteArray("\0\x1b", 2));
    QCOMPARE(ReadFromMaster(*pty, 100), QByteArray("\rABC\r\0\x1b", 7));
    com->Close();
    com->Close();
    com->Send("after");
    QCOMPARE(ReadFromMaster(*pty, 50), QByteArray());
  }

  void farEndHangingUpStopsTheLink() {
    QVERIFY(com->Open(kPort));
    pty->HangUp();
    QTRY_VERIFY(!com->IsOpen());
    com->Send("nothing");
    com->Close();
  }

  // The system's text for a line gone from under an open port names an ioctl, not the cause.
  void lostLineSaysTheLineWentAway() {
    QStringList stops;
    QObject::connect(com.get(), &SerialLink::Stopped,
                     [&](const QString& reason) { stops << reason; });
    QVERIFY(com->Open(kPort));
    pty->HangUp();
    QTRY_VERIFY(!com->IsOpen());
    const QString expected =
        QStringLiteral("%1 (%2): the line went away (adapter unplugged or far end closed)")
            .arg(pty->LinkPath(), pty->SlavePath());
    QCOMPARE(stops, QStringList{expected});
    QCOMPARE(com->StopReason(), expected);
  }

  void throwingLineHandlerKeepsTheLineAndReports() {
    QStringList errors;
    com->OnError = [&](const QString& text) { errors << text; };
    int calls = 0;
    com->OnLine = [&](const QByteArray& line) {
      if (++calls == 1) throw std::runtime_error("handler failed");
      lines << line;
    };
    QVERIFY(com->Open(kPort));
    WriteMaster(*pty, "X\r");
    QTRY_COMPARE(lines, QList<QByteArray>{"X"});
    QCOMPARE(errors, QStringList{"handler failed"});
  }

  // The handler closes the link while the port is still inside the readyRead of one 300-byte
  // read, whose first 255 bytes finish at once and complete a line. A port deleted there is
  // written to after its end; valgrind runs this case to see it (Qt is not instrumented).
  void closingFromALineHandlerInsideTheReadIsSafe() {
    int calls = 0;
    com->OnLine = [&](const QByteArray& line) {
      ++calls;
      lines << line;
      com->Close();
    };
    QVERIFY(com->Open(kPort));
    QByteArray burst(300, 'x');
    burst[10] = '\r';
    WriteMaster(*pty, burst);
    QTRY_VERIFY(!com->IsOpen());
    QCOMPARE(calls, 1);
    QCOMPARE(lines, QList<QByteArray>{QByteArray(10, 'x')});
    QVERIFY2(com->Open(kPort), qPrintable(com->LastError()));
  }

  void linesWithoutHandlerAreDropped() {
    com->OnLine = nullptr;
    QVERIFY(com->Open(kPort));
    WriteMaster(*pty, "gone\rkept");
    QTRY_COMPARE(com->LineBuffer(), QByteArray("kept"));
  }

  // The link keeps at most ReceiveLimit bytes for a taker that has not taken them in; past it,
  // it stops once, says why and lets the port go, instead of growing until memory runs out.
  void floodStopsTheLinkAtTheLimit_data() {
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<bool>("sinkSet");
    QTest::newRow("no line end: the line buffer") << QByteArray("#") << false;
    QTest::newRow("lines nobody clears: the run's reply") << QByteArray("0010\r") << true;
  }
  void floodStopsTheLinkAtTheLimit() {
    QFETCH(QByteArray, pattern);
    QFETCH(bool, sinkSet);
    QByteArray sink;
    if (sinkSet) com->RawSink = &sink;
    QStringList stops;
    QObject::connect(com.get(), &SerialLink::Stopped,
                     [&](const QString& reason) { stops << reason; });
    QVERIFY(com->Open(kPort));
    {
      Flood flood(pty->MasterFd(), pattern);
      QTRY_VERIFY_WITH_TIMEOUT(!com->IsOpen(), 30000);
    }
    QCOMPARE(stops.size(), 1);
    QVERIFY2(stops[0].contains(pty->SlavePath()) &&
                 stops[0].contains(QString::number(SerialLink::ReceiveLimit)),
             qPrintable(stops[0]));
    QVERIFY(com->LineBuffer().size() <= SerialLink::ReceiveLimit);
    QVERIFY(sink.size() <= SerialLink::ReceiveLimit);
    QVERIFY(sink.size() > SerialLink::ReceiveLimit - 255 || !sinkSet);
    SerialLink next;
    QVERIFY2(next.Open(kPort), qPrintable(next.LastError()));
  }

  void allocationFailureStopsTheLinkAndLetsThePortGo() {
    QStringList stops, errors;
    QObject::connect(com.get(), &SerialLink::Stopped,
                     [&](const QString& reason) { stops << reason; });
    com->OnError = [&](const QString& text) { errors << text; };
    com->OnLine = [](const QByteArray&) { throw std::bad_alloc(); };
    QVERIFY(com->Open(kPort));
    WriteMaster(*pty, "X\r");
    QTRY_VERIFY(!com->IsOpen());
    QCOMPARE(stops.size(), 1);
    QVERIFY2(stops[0].contains("out of memory"), qPrintable(stops[0]));
    QVERIFY(errors.isEmpty());
    SerialLink next;
    QVERIFY2(next.Open(kPort), qPrintable(next.LastError()));
  }

  // The lock is taken under the device's name, not the COM link's, and the device itself is
  // kept from later opens (root passes TIOCEXCL, so the flag is read instead).
  void openHoldsTheDeviceBehindTheLink() {
    QVERIFY(com->Open(kPort));
    const QString device = pty->SlavePath();
    QVERIFY2(QFile::exists(LockFilePath(device)), qPrintable(LockFilePath(device)));
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
      QCOMPARE(errno, EBUSY);
      return;
    }
    int exclusive = 0;
    QCOMPARE(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
    QCOMPARE(exclusive, 1);
    com->Close();
    QCOMPARE(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
    QCOMPARE(exclusive, 0);
    QVERIFY(!QFile::exists(LockFilePath(device)));
    ::close(fd);
  }

  // Another program holds the device: by its lock file, or by a lock on the device itself.
  // The port is reported in use by that program, named as typed with its device, and opens once
  // it is let go.
  void portHeldByAnotherProgramIsInUse_data() {
    QTest::addColumn<bool>("byLockFile");
    QTest::newRow("lock file") << true;
    QTest::newRow("lock on the device") << false;
  }
  void portHeldByAnotherProgramIsInUse() {
    QFETCH(bool, byLockFile);
    const QString device = pty->SlavePath();
    QLockFile lockFile(LockFilePath(device));
    int fd = -1;
    if (byLockFile) {
      QVERIFY(lockFile.tryLock(0));
    } else {
      fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
      QVERIFY(fd >= 0);
      QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    }
    QVERIFY(!com->Open(kPort));
    QVERIFY(!com->IsOpen());
    QCOMPARE(com->LastError(), QString("COM%1 (%2): in use by %3 (process %4)")
                                   .arg(kPort)
                                   .arg(device, QCoreApplication::applicationName())
                                   .arg(QCoreApplication::applicationPid()));
    if (byLockFile)
      lockFile.unlock();
    else
      ::close(fd);
    QVERIFY2(com->Open(kPort), qPrintable(com->LastError()));
  }

  void destroyingANeverOpenedLinkIsHarmless() { SerialLink idle; }
};

QTEST_GUILESS_MAIN(SerialLinkTest)
#include "tst_SerialLink.moc"
