// cmake --install into a temporary DESTDIR: programs, desktop entry, icons, man pages.

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Installs the build once into a temporary directory, then inspects the installed files and runs
// some of them. The install happens in initTestCase, which Qt Test calls first and which sets the
// prefix the other slots build their paths on. If it fails, Qt Test skips those slots.
class InstallTest : public QObject {
  Q_OBJECT

  QTemporaryDir destDir;
  QString prefix;

  // Returns the exit code, or -1 when the program cannot start, crashes or takes over two minutes.
  // Output is stored only if the program finished.
  int Run(const QString& program, const QStringList& arguments, QByteArray* out = nullptr) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // cmake puts DESTDIR in front of the install prefix, so /usr ends up below the temporary
    // directory and the real one is untouched.
    environment.insert(QStringLiteral("DESTDIR"), destDir.path());
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) return -1;
    if (out) *out = process.readAllStandardOutput();
    if (process.exitCode() != 0) qWarning() << process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }

 private slots:
  void initTestCase() {
    QVERIFY(destDir.isValid());
    QCOMPARE(Run(CMAKE_COMMAND_PATH, {"--install", KESTREL_BUILD_DIR, "--prefix", "/usr"}), 0);
    prefix = destDir.path() + "/usr";
  }

  void installedFiles_data() {
    QTest::addColumn<QString>("path");
    // The application ID is a string literal macro, joined to its neighbours at compile time.
    for (const char* path :
         {"bin/kestrel", "bin/kestrel-cli", "bin/kestrel-podsim",
          "share/applications/" KESTREL_APP_ID ".desktop",
          "share/metainfo/" KESTREL_APP_ID ".metainfo.xml", "share/mime/packages/kestrel.xml",
          "share/icons/hicolor/16x16/apps/kestrel.png",
          "share/icons/hicolor/32x32/apps/kestrel.png",
          "share/icons/hicolor/scalable/apps/kestrel.svg", "share/man/man1/kestrel.1",
          "share/man/man1/kestrel-cli.1", "share/man/man1/kestrel-podsim.1"})
      QTest::newRow(path) << QString(path);
  }
  void installedFiles() {
    QFETCH(QString, path);
    const QFileInfo info(prefix + '/' + path);
    QVERIFY2(info.isFile() && info.size() > 0, qPrintable(info.filePath()));
  }

  void manPagesComeFromTheHelp() {
    QFile page(prefix + "/share/man/man1/kestrel-cli.1");
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QByteArray text = page.readAll();
    // help2man names itself in the pages it generates, so this tells a generated page from a
    // handwritten one.
    QVERIFY(text.contains("help2man"));
    QVERIFY(text.contains("the port cannot be opened"));
  }

  void installedCliRuns() {
    QByteArray out;
    QCOMPARE(Run(prefix + "/bin/kestrel-cli", {"--version"}, &out), 0);
    // Only the first line is fixed; more text may follow it.
    QVERIFY2(out.startsWith("kestrel-cli " KESTREL_VERSION_TEXT "\n"), out.constData());
  }

  // Needs desktop-file-validate on the machine: if it cannot start, Run gives -1 and the test
  // fails.
  void desktopEntryValidates() {
    QCOMPARE(
        Run("desktop-file-validate", {prefix + "/share/applications/" KESTREL_APP_ID ".desktop"}),
        0);
  }
};

QTEST_GUILESS_MAIN(InstallTest)
#include "tst_Install.moc"
