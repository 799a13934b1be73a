// Kestrel through Linux's own USB serial driver: ftdi_sio on QEMU's emulated FT232, in a small
// guest that runs this machine's kernel and root file system, with kestrel-podsim on the host
// end of the line. One guest serves every case. Where QEMU cannot run here the test says why
// and ends with status 77, which ctest reports as skipped.

#include "GuestMachine.h"
#include "PodOnLine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

const QString kById = QStringLiteral("/dev/serial/by-id/usb-QEMU_QEMU_USB_SERIAL_%1-if00-port0")
                          .arg(QLatin1String(GuestMachine::Serial));

// Sixteen records of sixteen bytes: long enough for an unplug to land among the records.
QByteArrayList LongFile() {
  QByteArrayList lines;
  for (int record = 0; record < 16; ++record) {
    QByteArray line =
        ":10" + QByteArray::number(record * 16, 16).toUpper().rightJustified(4, '0') + "00";
    quint8 sum = 0x10 + quint8(record * 16);
    for (int k = 0; k < 16; ++k) {
      const quint8 value = quint8(record + k);
      line += QByteArray::number(value, 16).toUpper().rightJustified(2, '0');
      sum += value;
    }
    line += QByteArray::number(quint8(-sum), 16).toUpper().rightJustified(2, '0');
    lines << line;
  }
  return lines << ":00000001FF";
}

// How soon after the unplug a run must have said so and ended: at once, against 10 s and more
// that it would have waited in a phase outside the records. Each case prints its figures (0.2 to
// 0.85 s to the report on a host with a load of 2); the bound is wider because the guest's clock
// runs on while a loaded host keeps its one virtual CPU waiting (up to 2.3 s measured with a
// load of 195).
constexpr double kLostLimitS = 5.0;
// The CPU time a run may use from the unplug to its end (0.8 s measured for the window).
constexpr double kCpuSinceLostLimitS = 2.0;

// A run in the guest on a loaded host (software emulation): a few seconds on a quiet one.
constexpr int kCommandLimitMs = 120000;

struct Measured {
  int status = -1;
  QString out;
  QString err;
  double real = -1;
  double cpu = -1;           // user + system
  double lost = -1;          // from the node's going to the program's end; -1: it did not go
  double cpuSinceLost = -1;  // the program's CPU time (user + system) from then to its end
  double unplugged = -1;     // the guest's uptime at the unplug
};

}  // namespace

class AdapterTest : public QObject {
  Q_OBJECT

 public:
  explicit AdapterTest(GuestMachine& guest) : m_guest(guest) {}

 private:
  GuestMachine& m_guest;
  std::unique_ptr<PodOnLine> m_pod;
  QString m_shortFile;
  QString m_longFile;
  int m_case = 0;
  bool m_unplugged = false;

  bool Unplug() {
    m_unplugged = m_guest.Unplug();
    return m_unplugged;
  }
  // Plugs the adapter back and waits until it is numbered and linked at node.
  bool Replug(const QString& node = QStringLiteral("/dev/ttyUSB0")) {
    if (!m_guest.Plug()) {
      qWarning("%s", qPrintable(m_guest.Error()));
      return false;
    }
    m_unplugged = false;
    return AdapterUp(node);
  }

  QString Write(const QString& name, const QByteArrayList& lines) {
    const QString path = m_guest.Folder() + '/' + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(lines.join("\r\n") + "\r\n");
    return path;
  }

  bool StartPod(const QStringList& behaviour) {
    m_pod.reset();
    m_pod = std::make_unique<PodOnLine>(m_guest.HostPty(), behaviour);
    return m_pod->Ready();
  }

  // The command line of a program in the guest, with the test's COM folder.
  QString Guest(const QString& program, const QStringList& arguments) const {
    QString line = QStringLiteral("KESTREL_COM_DIR=%1/com QT_QPA_PLATFORM=offscreen %2")
                       .arg(m_guest.Folder(), program);
    for (const QString& argument : arguments) line += ' ' + argument;
    return line;
  }
  QString Cli(const QStringList& arguments) const {
    return Guest(QStringLiteral(KESTREL_CLI_PATH), arguments);
  }

  // Starts a measured run in the guest; Finish collects it.
  int StartMeasured(const QString& command) {
    const QString out = QStringLiteral("%1/case%2").arg(m_guest.Folder()).arg(++m_case);
    return m_guest.Start(QStringLiteral("%1/guest-run.sh %2 env %3")
                             .arg(QStringLiteral(KESTREL_ADAPTER_DIR), out, command));
  }
  Measured Finish(int id) {
    Measured m;
    const int ended = m_guest.Wait(id, kCommandLimitMs);
    if (ended != 0) {
      m.err = ended < 0 ? QStringLiteral("the guest's command did not end within %1 s")
                              .arg(kCommandLimitMs / 1000)
                        : QStringLiteral("the guest's command failed with status %1").arg(ended);
      return m;
    }
    const QString out = QStringLiteral("%1/case%2").arg(m_guest.Folder()).arg(m_case);
    const auto read = [&out](const char* what) {
      QFile file(out + '.' + what);
      return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    };
    m.status = read("status").trimmed().toInt();
    m.out = read("out");
    m.err = read("err");
    const QStringList times = read("times").split(' ', Qt::SkipEmptyParts);
    if (times.size() == 2) {
      m.real = times[0].toDouble();
      m.cpu = times[1].toDouble();
    }
    if (!read("lost").isEmpty()) m.lost = read("lost").toDouble();
    if (!read("cpu-lost").isEmpty()) m.cpuSinceLost = read("cpu-lost").toDouble();
    if (!read("unplugged").isEmpty()) m.unplugged = read("unplugged").toDouble();
    return m;
  }

  // The adapter is back, numbered and linked: its by-id link names a node.
  bool AdapterUp(const QString& node = QStringLiteral("/dev/ttyUSB0")) {
    return m_guest.Run(QStringLiteral("udevadm settle --timeout=30; for i in $(seq 300); do "
                                      "[ \"$(readlink -f %1)\" = %2 ] && exit 0; sleep 0.1; "
                                      "done; exit 1")
                           .arg(kById, node)) == 0;
  }

  struct Said {
    int status = -1;
    QString text;  // standard output and error
  };
  Said Say(const QString& command) {
    const int id = m_guest.Start(command);
    const int status = m_guest.Wait(id);
    return {status, QString::fromLocal8Bit(m_guest.Console(id))};
  }

  QString ComLink() const {
    return QFile::symLinkTarget(m_guest.Folder() + QStringLiteral("/com/COM3"));
  }

 private slots:
  void initTestCase() {
    m_shortFile = Write(QStringLiteral("short.hex"), {":020100001234B7", ":00000001FF"});
    m_longFile = Write(QStringLiteral("long.hex"), LongFile());
    QVERIFY(AdapterUp());
  }
  // A case that failed half-way leaves the adapter plugged in for the next.
  void cleanup() {
    m_pod.reset();
    if (m_unplugged) QVERIFY(Replug());
  }

  // The adapter gets COM3, and the list names its maker, product and serial number.
  void ports() {
    const Said table = Say(Cli({"ports"}));
    QCOMPARE(table.status, 0);
    static const QRegularExpression row(
        QStringLiteral("^COM3 +/dev/ttyUSB0 +QEMU +QEMU USB SERIAL +%1 +yes +-$")
            .arg(QLatin1String(GuestMachine::Serial)),
        QRegularExpression::MultilineOption);
    QVERIFY2(row.match(table.text).hasMatch(), qPrintable(table.text));
    const Said json = Say(Cli({"ports", "--json"}));
    QCOMPARE(json.status, 0);
    QJsonObject port;
    for (const QJsonValue& listed :
         QJsonDocument::fromJson(json.text.toUtf8()).object()[QStringLiteral("ports")].toArray())
      if (listed.toObject()["port"].toInt() == 3) port = listed.toObject();
    QVERIFY2(!port.isEmpty(), qPrintable(json.text));
    QCOMPARE(port["device"].toString(), QString("/dev/ttyUSB0"));
    QCOMPARE(port["maker"].toString(), QString("QEMU"));
    QCOMPARE(port["product"].toString(), QString("QEMU USB SERIAL"));
    QCOMPARE(port["serial"].toString(), QString(GuestMachine::Serial));
    QCOMPARE(port["present"].toBool(), true);
    QCOMPARE(ComLink(), kById);
  }

  // A whole run through the driver: the Pod receives what it receives on a pseudo-terminal,
  // and the driver is told 7E1 at 9600 baud for the run.
  void burn_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<QStringList>("pod");
    QTest::addColumn<QByteArray>("transcript");
    const QByteArray lines = "|V:020100001234B7B7<CR>:00000001FF/0000<CR>";
    const QByteArray bytes = "|V:020100001234B7<CR>:00000001FF/0000<CR>";
    const QStringList wholeLinePod{"--version-answer", "31"};
    QTest::newRow("whole lines, by COM3") << "COM3" << wholeLinePod << lines;
    QTest::newRow("whole lines, by its by-id path") << kById << wholeLinePod << lines;
    QTest::newRow("byte mode, by COM3") << "COM3" << QStringList() << bytes;
    QTest::newRow("byte mode, by its by-id path") << kById << QStringList() << bytes;
  }
  void burn() {
    QFETCH(QString, port);
    QFETCH(QStringList, pod);
    QFETCH(QByteArray, transcript);
    QVERIFY(StartPod(pod + QStringList{"--dots", "2", "--dot-interval", "50"}));
    m_guest.TakeTrace();
    const Measured run = Finish(StartMeasured(Cli({"program", "--port", port, m_shortFile})));
    QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
    QVERIFY2(run.out.contains("Burn Successful"), qPrintable(run.out));
    QTRY_COMPARE(m_pod->Received(), transcript);
    const QString trace = QString::fromLocal8Bit(m_guest.TakeTrace());
    QVERIFY2(trace.contains("parity E, data bits 7, stop bits 1"), qPrintable(trace));
    static const QRegularExpression baud(QStringLiteral("baud rate (\\d+)"));
    QStringList rates;
    for (auto match = baud.globalMatch(trace); match.hasNext();) rates << match.next().captured(1);
    QVERIFY2(!rates.isEmpty() && rates.count("9600") == rates.size(), qPrintable(trace));
  }

  // The adapter goes in each phase of a run: the run says the line was lost, at once and
  // without spinning, and never blames the Pod; the window shows "Connection Lost" and the
  // not-connected state. Plugged back, the adapter keeps its COM number.
  void unplug_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("pod");
    QTest::addColumn<QByteArray>("heard");  // unplugged once the Pod has received this ...
    QTest::addColumn<QByteArray>("said");   // ... or sent this
    struct Phase {
      const char* name;
      QStringList pod;
      QByteArray heard;
      QByteArray said;
    };
    const Phase phases[] = {
        {"handshake", {"--handshake", "never"}, "|", {}},
        {"version query", {"--no-version-answer"}, "V", {}},
        {"records, whole lines", {"--version-answer", "31"}, ":10001000", {}},
        {"records, byte mode", {"--baud", "9600"}, ":10001000", {}},
        {"checksum wait",
         {"--version-answer", "31", "--checksum-delay", "10000"},
         ":00000001FF",
         {}},
        {"burn",
         {"--version-answer", "31", "--dots", "50", "--dot-interval", "300"},
         {},
         "PROGRAMMING."},
    };
    for (const char* program : {"kestrel-cli", "window"})
      for (const Phase& phase : phases)
        QTest::addRow("%s, %s", program, phase.name)
            << program << phase.pod << phase.heard << phase.said;
  }
  void unplug() {
    QFETCH(QString, program);
    QFETCH(QStringList, pod);
    QFETCH(QByteArray, heard);
    QFETCH(QByteArray, said);
    QVERIFY(StartPod(pod));
    bool pulled = false;
    bool unplugged = false;
    m_pod->OnTraffic = [&] {
      if (pulled ||
          !(heard.isEmpty() ? m_pod->Sent().contains(said) : m_pod->Received().contains(heard)))
        return;
      pulled = true;
      QTimer::singleShot(0, [&] { unplugged = Unplug(); });
    };
    const QString command =
        program == "window" ? Guest(QStringLiteral(KESTREL_ADAPTER_WINDOW_PATH), {"3", m_longFile})
                            : Cli({"program", "--port", "COM3", m_longFile});
    const Measured run = Finish(StartMeasured(command));
    m_pod->OnTraffic = nullptr;
    QVERIFY2(unplugged, qPrintable(m_guest.Error()));
    // The window says it in its box, then closes; the command line says it as it ends.
    double reported = run.lost;
    if (program == "window") {
      static const QRegularExpression at(QStringLiteral("^at: (\\S+)$"),
                                         QRegularExpression::MultilineOption);
      const auto seen = at.match(run.out);
      reported =
          seen.hasMatch() && run.unplugged >= 0 ? seen.captured(1).toDouble() - run.unplugged : -1;
    }
    std::printf(
        "    %s: reported %.3f s and ended %.3f s after the unplug, %.2f s CPU since; %.2f s "
        "CPU in %.2f s\n",
        QTest::currentDataTag(), reported, run.lost, run.cpuSinceLost, run.cpu, run.real);
    std::fflush(stdout);
    if (program == "window") {
      QCOMPARE(run.status, 0);
      QStringList boxes;
      for (const QString& line : run.out.split('\n'))
        if (line.startsWith("box: ")) boxes << line.section('|', 0, 0);
      QVERIFY2(boxes == QStringList{"box: Connection Lost"}, qPrintable(run.out));
      QVERIFY2(run.out.contains("box: Connection Lost|The connection on COM3 was lost: "),
               qPrintable(run.out));
      QVERIFY2(run.out.endsWith("state: Not Connected|Connect|0\n"), qPrintable(run.out));
    } else {
      QVERIFY2(run.status == 6, qPrintable(QString::number(run.status) + '\n' + run.err));
      QVERIFY2(run.err.contains("kestrel-cli: the line was lost: "), qPrintable(run.err));
      QVERIFY2(run.err.contains("\nKestrel\nThe line to the Pod was lost after Kestrel sent "),
               qPrintable(run.err));
    }
    QVERIFY2(reported >= 0 && run.lost >= reported && run.lost <= kLostLimitS,
             qPrintable(QStringLiteral("%1 %2").arg(reported).arg(run.lost)));
    // A process that spun on the dead line would burn the guest's core until a limit of the run
    // (10 s and more); the window paints and closes its box in that time.
    QVERIFY2(run.cpuSinceLost >= 0 && run.cpuSinceLost <= kCpuSinceLostLimitS,
             qPrintable(QString::number(run.cpuSinceLost)));

    QVERIFY(Replug());
    QCOMPARE(ComLink(), kById);
  }

  // The Pod was left in program mode in the middle of a record; after the replug the next run
  // brings it back through the handshake's ESC and burns.
  void replugThenBurn() {
    QVERIFY(StartPod({"--baud", "9600", "--dots", "1", "--dot-interval", "10"}));
    bool pulled = false;
    m_pod->OnTraffic = [&] {
      if (pulled || !m_pod->Received().contains(":10001000")) return;
      pulled = true;
      QTimer::singleShot(0, [this] { Unplug(); });
    };
    const Measured lost = Finish(StartMeasured(Cli({"program", "--port", "COM3", m_longFile})));
    m_pod->OnTraffic = nullptr;
    QCOMPARE(lost.status, 6);
    QVERIFY(Replug());
    const qsizetype before = m_pod->Received().size();
    const Measured run = Finish(StartMeasured(Cli({"program", "--port", "COM3", m_shortFile})));
    QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
    QVERIFY2(run.out.contains("Burn Successful"), qPrintable(run.out));
    QTRY_VERIFY(m_pod->Received().endsWith("/0000<CR>"));
    QVERIFY2(m_pod->Received().mid(before).startsWith("|<ESC>|"),
             m_pod->Received().mid(before).constData());
  }

  // A program still holds the old node when the adapter comes back: the kernel gives it a new
  // node, and COM3 follows it through the by-id link.
  void replugWhileHeld() {
    QVERIFY(StartPod({"--version-answer", "31", "--dots", "1", "--dot-interval", "10"}));
    // The holder opens the node in the background: the adapter goes only once it holds it.
    const QString holder = m_guest.Folder() + QStringLiteral("/holder.pid");
    QCOMPARE(
        m_guest.Run(QStringLiteral("stty -F /dev/ttyUSB0 clocal && { sleep 600 <>/dev/ttyUSB0 "
                                   ">/dev/null 2>&1 & echo $! >%1; } && for i in $(seq 300); "
                                   "do [ \"$(readlink /proc/$(cat %1)/fd/0)\" = /dev/ttyUSB0 ] "
                                   "&& exit 0; sleep 0.1; done; exit 1")
                        .arg(holder)),
        0);
    QVERIFY2(Unplug(), qPrintable(m_guest.Error()));
    // The kernel has seen the adapter go before it comes back.
    QCOMPARE(m_guest.Run(QStringLiteral("for i in $(seq 300); do [ -e /dev/ttyUSB0 ] || exit 0; "
                                        "sleep 0.1; done; exit 1")),
             0);
    QVERIFY(Replug(QStringLiteral("/dev/ttyUSB1")));
    // Still held: the new adapter could not have had the old node's number.
    QCOMPARE(m_guest.Run(QStringLiteral("kill -0 $(cat %1)").arg(holder)), 0);
    QCOMPARE(ComLink(), kById);
    const Said table = Say(Cli({"ports"}));
    QVERIFY2(table.text.contains(QRegularExpression(QStringLiteral("^COM3 +/dev/ttyUSB1 "),
                                                    QRegularExpression::MultilineOption)),
             qPrintable(table.text));
    const Measured run = Finish(StartMeasured(Cli({"program", "--port", "COM3", m_shortFile})));
    QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
    QCOMPARE(m_guest.Run(QStringLiteral("kill $(cat %1)").arg(holder)), 0);
  }
};

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const QString unavailable = GuestMachine::Unavailable();
  if (!unavailable.isEmpty()) {
    std::printf("SKIPPED: %s\n", qPrintable(unavailable));
    return 77;
  }
  GuestMachine guest;
  if (!guest.Boot()) {
    std::printf("%s: %s\n", guest.DidNotStart() ? "SKIPPED: QEMU cannot run here" : "FAIL",
                qPrintable(guest.Error()));
    return guest.DidNotStart() ? 77 : 1;
  }
  std::printf(
      "The guest was up after %.1f s (accelerator %s); the adapter's line is %s on the "
      "host.\n",
      guest.BootMs() / 1000.0, GuestMachine::Accelerator, qPrintable(guest.HostPty()));
  std::fflush(stdout);
  AdapterTest test(guest);
  return QTest::qExec(&test, argc, argv);
}

#include "tst_Adapter.moc"
