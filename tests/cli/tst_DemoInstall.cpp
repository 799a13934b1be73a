// The README's two ways in, then cmake --install: a fresh build tree that holds only what
// scripts/demo.sh builds installs all three programs and their man pages.

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Ran {
  int status = -1;
  QByteArray output;
};

Ran Run(const QString& program, const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  // A build on a loaded machine: long enough for it, short of holding the suite for ever.
  if (!process.waitForFinished(600000)) return {};
  const Ran ran{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                process.readAll()};
  if (ran.status != 0) qWarning().noquote() << ran.output.right(4000);
  return ran;
}

// The targets of demo.sh's build command.
QStringList DemoTargets() {
  QFile script(KESTREL_SOURCE_DIR "/scripts/demo.sh");
  if (!script.open(QIODevice::ReadOnly)) return {};
  for (const QString& line : QString::fromUtf8(script.readAll()).split('\n')) {
    if (!line.startsWith(QLatin1String("cmake --build"))) continue;
    const QStringList words = line.split(' ', Qt::SkipEmptyParts);
    const qsizetype at = words.indexOf(QStringLiteral("--target"));
    if (at >= 0) return words.mid(at + 1);
  }
  return {};
}

}  // namespace

class DemoInstallTest : public QObject {
  Q_OBJECT

 private slots:
  void installAfterTheDemo() {
    const QStringList targets = DemoTargets();
    QVERIFY2(!targets.isEmpty(), "demo.sh builds no named target");
    QTemporaryDir build;
    QVERIFY(build.isValid());
    const Ran configure = Run(CMAKE_COMMAND_PATH, {"-S", KESTREL_SOURCE_DIR, "-B", build.path(),
                                                   "-DCMAKE_BUILD_TYPE=RelWithDebInfo"});
    QCOMPARE(configure.status, 0);
    const Ran made = Run(CMAKE_COMMAND_PATH,
                         QStringList{"--build", build.path(), "-j", "4", "--target"} + targets);
    QCOMPARE(made.status, 0);

    QTemporaryDir destination;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DESTDIR"), destination.path());
    const Ran installed =
        Run(CMAKE_COMMAND_PATH, {"--install", build.path(), "--prefix", "/usr"}, environment);
    QCOMPARE(installed.status, 0);
    for (const char* program : {"kestrel", "kestrel-cli", "kestrel-podsim"}) {
      const QFileInfo binary(destination.path() + "/usr/bin/" + program);
      QVERIFY2(binary.isExecutable(), qPrintable(binary.filePath()));
      const QFileInfo page(destination.path() + "/usr/share/man/man1/" + program + ".1");
      QVERIFY2(page.isFile() && page.size() > 0, qPrintable(page.filePath()));
    }
    // kestrel-cli's exit statuses stand once in its man page, in EXIT STATUS.
    QFile page(destination.path() + "/usr/share/man/man1/kestrel-cli.1");
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QByteArray roff = page.readAll();
    QCOMPARE(roff.count("Burned: the Pod burned the whole file"), 1);
    QVERIFY(roff.indexOf("Burned: the Pod burned") > roff.indexOf(".SH \"EXIT STATUS\""));
  }
};

QTEST_GUILESS_MAIN(DemoInstallTest)
#include "tst_DemoInstall.moc"
