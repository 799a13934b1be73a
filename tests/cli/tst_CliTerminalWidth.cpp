// kestrel-cli's bars on a real terminal of a given width, against a simulated Pod: every row fits
// the width, the bar is redrawn in place on one row, and a window that shrinks under a run gets
// a line that fits it.

#include "CliBench.h"

#include <QSocketNotifier>
#include <QTest>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <cstdlib>

namespace {

const QByteArray kData = ":0400000001020304F2";
const QByteArray kEnd = ":00000001FF";

// A terminal window of columns that kestrel-cli writes its progress to, as a shell in it starts
// it: its own session, the terminal its controlling one, so that a resize reaches it.
class TerminalWindow {
 public:
  explicit TerminalWindow(int columns) : m_master(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK)) {
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) return;
    m_slave = ::ptsname(m_master);
    Resize(columns);
    m_output = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
    QObject::connect(m_output.get(), &QSocketNotifier::activated, [this] { Read(); });
  }
  ~TerminalWindow() {
    m_output.reset();
    if (m_master >= 0) ::close(m_master);
  }

  bool IsValid() const { return !m_slave.isEmpty(); }
  void Resize(int columns) {
    struct winsize size {};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(m_master, TIOCSWINSZ, &size);
  }
  // Standard error on the terminal; standard output stays the bench's.
  std::function<void()> Attach() const {
    return [slave = m_slave] {
      ::setsid();
      const int terminal = ::open(slave.constData(), O_RDWR);
      ::ioctl(terminal, TIOCSCTTY, 0);
      ::dup2(terminal, STDERR_FILENO);
    };
  }
  QByteArray Screen() {
    Read();
    return m_screen;
  }

 private:
  void Read() {
    char buffer[4096];
    for (ssize_t n; (n = ::read(m_master, buffer, sizeof buffer)) > 0;) m_screen.append(buffer, n);
  }

  int m_master;
  QByteArray m_slave;
  QByteArray m_screen;
  std::unique_ptr<QSocketNotifier> m_output;
};

// The rows the terminal shows, each as the pieces drawn over one another by carriage returns.
QList<QByteArrayList> Rows(const QByteArray& screen) {
  QList<QByteArrayList> rows;
  for (const QByteArray& row : screen.split('\n')) {
    QByteArrayList draws;
    for (const QByteArray& draw : row.split('\r'))
      if (!draw.isEmpty()) draws << draw;
    if (!draws.isEmpty()) rows << draws;
  }
  return rows;
}

QByteArrayList FileOf(int records) {
  QByteArrayList lines;
  for (int i = 0; i < records; ++i) lines << kData;
  return lines << kEnd;
}

}  // namespace

class CliTerminalWidthTest : public QObject {
  Q_OBJECT

 private slots:
  // A whole burn at each width: one row of bars redrawn in place, no draw as wide as the
  // window, and the rate below it broken to fit.
  void burnFitsTheWindow_data() {
    QTest::addColumn<int>("columns");
    QTest::addColumn<QByteArray>("shown");  // what the last bar shows at this width
    QTest::newRow("80 columns") << 80 << QByteArray("Upload [##############] 100%");
    QTest::newRow("40 columns") << 40 << QByteArray("Burn [################] 100%");
    QTest::newRow("20 columns") << 20 << QByteArray("Burn 100%");
  }
  void burnFitsTheWindow() {
    QFETCH(int, columns);
    QFETCH(QByteArray, shown);
    CliBench bench;
    bench.AddPod(5, With(DotsEvery(5), [](PodBehaviour& pod) {
                   pod.version.answer = "30";
                   pod.burn.dots = 20;
                 }));
    TerminalWindow window(columns);
    QVERIFY(window.IsValid());
    bench.childSetup = window.Attach();
    const CliResult result =
        bench.Run({"program", "--port", "5", bench.WriteFile("a.hex", FileOf(12))});
    QCOMPARE(result.status, 0);
    const QByteArray screen = window.Screen();
    const QList<QByteArrayList> rows = Rows(screen);
    QVERIFY2(!rows.isEmpty(), screen.constData());
    for (const QByteArrayList& row : rows)
      for (const QByteArray& draw : row) QVERIFY2(draw.size() < columns, draw.constData());
    qsizetype barRows = 0;
    for (const QByteArrayList& row : rows) barRows += row.first().contains("Upload") ? 1 : 0;
    QCOMPARE(barRows, 1);
    QVERIFY2(rows.first().size() > 10, screen.constData());
    QVERIFY2(rows.first().last().contains(shown), rows.first().last().constData());
    QVERIFY2(rows.last().last().contains("bytes/s)"), screen.constData());
  }

  // The window shrinks from 80 to 40 columns while the records go out: the line is drawn again
  // to fit the new width and stays within it to the end.
  void shrinkingWindowRedraws() {
    CliBench bench;
    PodSimulator& pod = bench.AddPod(5, With(DotsEvery(5), [](PodBehaviour& pod) {
                                       pod.version.answer = "30";
                                       pod.burn.dots = 20;
                                     }));
    TerminalWindow window(80);
    QVERIFY(window.IsValid());
    bench.childSetup = window.Attach();
    bool resized = false;
    const CliResult result =
        bench.Run({"program", "--port", "5", bench.WriteFile("a.hex", FileOf(12))}, [&](QProcess&) {
          if (resized || pod.Received().count(kData) < 3) return;
          window.Resize(40);
          resized = true;
        });
    QCOMPARE(result.status, 0);
    QVERIFY(resized);
    const QByteArray screen = window.Screen();
    const QList<QByteArrayList> rows = Rows(screen);
    QVERIFY2(!rows.isEmpty(), screen.constData());
    const QByteArrayList& bars = rows.first();
    QVERIFY2(bars.first().size() > 40, bars.first().constData());
    QVERIFY2(bars.last().size() < 40, bars.last().constData());
    QVERIFY2(bars.last().startsWith("Burn ["), bars.last().constData());
  }
};

QTEST_GUILESS_MAIN(CliTerminalWidthTest)
#include "tst_CliTerminalWidth.moc"
