// The Debian package made by CPack from the build tree: its contents and permissions, the
// dependencies found from the programs, lintian, the AppStream metainfo, the documentation and
// licence, and the man pages.

#include "RunToEnd.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every tool the tests start goes through here and so shares the one limit of 300000. The default
// environment is read afresh at each call; a caller that needs a variable set passes its own copy.
Ran Run(const QString& program, const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
  return RunToEnd(program, arguments, environment, 300000);
}

}  // namespace

// initTestCase builds and unpacks the package once, and the tests after it only read m_package and
// m_root, so they depend on it but not on each other. Qt Test runs none of them when initTestCase
// fails. The package and its unpacked tree lie in m_dir and are deleted with it.
class PackageTest : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;
  QString m_package;
  QString m_root;  // the package unpacked

 private slots:
  void initTestCase() {
    QVERIFY(m_dir.isValid());
    // -B puts the package in the fresh temporary folder, so a package left in the build tree by an
    // earlier run cannot be taken for this one.
    const Ran cpack =
        Run(CPACK_COMMAND_PATH, {"-G", "DEB", "--config", CPACK_CONFIG_PATH, "-B", m_dir.path()});
    QVERIFY2(cpack.status == 0, cpack.out + cpack.err);
    // The underscore right after the version pins it: for version 1.2 the pattern takes
    // kestrel_1.2_amd64.deb but neither kestrel_1.2.1_amd64.deb nor kestrel_1.2-1_amd64.deb.
    const QStringList packages =
        QDir(m_dir.path()).entryList({"kestrel_" KESTREL_VERSION_TEXT "_*.deb"}, QDir::Files);
    // This also guards constFirst below, which needs a list that is not empty.
    QCOMPARE(packages.size(), 1);
    m_package = m_dir.filePath(packages.constFirst());
    m_root = m_dir.filePath("root");
    QCOMPARE(Run("dpkg-deb", {"-x", m_package, m_root}).status, 0);
  }

  // Paths are relative to /usr, and modes are spelled as dpkg-deb lists them, type character
  // included, so a link or a folder in a file's place does not match.
  void contents_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("mode");
    const QString program = "-rwxr-xr-x";
    const QString data = "-rw-r--r--";
    for (const char* path : {"bin/kestrel", "bin/kestrel-cli", "bin/kestrel-podsim"})
      QTest::newRow(path) << QString(path) << program;
    for (const char* path :
         {"share/applications/" KESTREL_APP_ID ".desktop",
          "share/metainfo/" KESTREL_APP_ID ".metainfo.xml", "share/mime/packages/kestrel.xml",
          "share/icons/hicolor/16x16/apps/kestrel.png",
          "share/icons/hicolor/32x32/apps/kestrel.png",
          "share/icons/hicolor/scalable/apps/kestrel.svg", "share/man/man1/kestrel.1.gz",
          "share/man/man1/kestrel-cli.1.gz", "share/man/man1/kestrel-podsim.1.gz",
          "share/doc/kestrel/copyright", "share/doc/kestrel/changelog.gz",
          "share/doc/kestrel/README.md.gz", "share/doc/kestrel/user-guide.md.gz",
          "share/doc/kestrel/connected.png", "share/doc/kestrel/details.png",
          "share/doc/kestrel/burned.png", "share/doc/kestrel/refused.png"})
      QTest::newRow(path) << QString(path) << data;
  }
  // Owned by root, with the modes Debian expects, under /usr.
  void contents() {
    QFETCH(QString, path);
    QFETCH(QString, mode);
    // The listing comes from the archive, not from m_root: files unpacked by an ordinary user
    // belong to that user, so only the archive shows root/root.
    const Ran listing = Run("dpkg-deb", {"-c", m_package});
    QCOMPARE(listing.status, 0);
    // One listing line reads mode, owner, size, date, time, path. The size must begin with 1 to 9,
    // so an empty file fails. The multiline option ties ^ and $ to each line, and $ keeps
    // bin/kestrel from being satisfied by bin/kestrel-cli.
    const QRegularExpression line('^' + QRegularExpression::escape(mode) +
                                      R"( root/root +[1-9]\d* \S+ \S+ \./usr/)" +
                                      QRegularExpression::escape(path) + '$',
                                  QRegularExpression::MultilineOption);
    QVERIFY2(line.match(QString::fromUtf8(listing.out)).hasMatch(), listing.out.constData());
  }

  void programsAreStripped() {
    for (const char* program : {"kestrel", "kestrel-cli", "kestrel-podsim"}) {
      const Ran file = Run("file", {m_root + "/usr/bin/" + program});
      // The comma matters: file says ", not stripped" for a program with its symbols, which
      // contains "stripped" but not ", stripped".
      QVERIFY2(file.out.contains(", stripped"), file.out.constData());
    }
  }

  // The libraries come from the programs themselves, with their lowest versions.
  void dependsAreComputed() {
    const Ran depends = Run("dpkg-deb", {"-f", m_package, "Depends"});
    QCOMPARE(depends.status, 0);
    // Each name ends in an opened lower bound, so a dependency listed without a version fails as
    // well as a missing one.
    for (const char* library : {"libc6 (>= ", "libqt6core6 (>= ", "libqt6widgets6 (>= ",
                                "libqt6serialport6 (>= ", "libstdc++6 (>= "})
      QVERIFY2(depends.out.contains(library), depends.out.constData());
  }

  void lintianFindsNoError() {
    const Ran lintian = Run("lintian", {"--color", "never", m_package});
    // Only errors fail the test; a warning, marked "W: ", is not looked for. Colour is off so that
    // no escape codes mix with the text searched.
    QVERIFY2(lintian.status == 0 && !lintian.out.contains("E: "), lintian.out.constData());
  }

  void metainfoValidates() {
    // --no-net keeps the result independent of whether the addresses in the metainfo can be
    // reached.
    const Ran validate = Run(
        "appstreamcli",
        {"validate", "--no-net", m_root + "/usr/share/metainfo/" KESTREL_APP_ID ".metainfo.xml"});
    QVERIFY2(validate.status == 0, validate.out.constData());
  }

  // The changelog and the metainfo name the version the package carries.
  void versionsAgree() {
    const Ran changelog = Run("zcat", {m_root + "/usr/share/doc/kestrel/changelog.gz"});
    // Being at the start, this is the changelog's topmost entry. The closing bracket makes the
    // match exact: 1.2 does not pass for 1.2.1, as the closing quote ensures for the metainfo
    // below.
    QVERIFY(changelog.out.startsWith("kestrel (" KESTREL_VERSION_TEXT ") "));
    QFile metainfo(m_root + "/usr/share/metainfo/" KESTREL_APP_ID ".metainfo.xml");
    QVERIFY(metainfo.open(QIODevice::ReadOnly));
    QVERIFY(metainfo.readAll().contains("<release version=\"" KESTREL_VERSION_TEXT "\""));
  }

  // The README and the user guide as Debian keeps documentation; the copyright file names the
  // licence in DEP-5's words and points at its text, and the metainfo names it by its SPDX id.
  void documentationAndLicence() {
    const Ran readme = Run("zcat", {m_root + "/usr/share/doc/kestrel/README.md.gz"});
    QCOMPARE(readme.status, 0);
    QFile source(KESTREL_README_PATH);
    QVERIFY(source.open(QIODevice::ReadOnly));
    QCOMPARE(readme.out, source.readAll());
    const Ran guide = Run("zcat", {m_root + "/usr/share/doc/kestrel/user-guide.md.gz"});
    QCOMPARE(guide.status, 0);
    QFile guideSource(KESTREL_USER_GUIDE_PATH);
    QVERIFY(guideSource.open(QIODevice::ReadOnly));
    QCOMPARE(guide.out, guideSource.readAll());
    QFile copyright(m_root + "/usr/share/doc/kestrel/copyright");
    QVERIFY(copyright.open(QIODevice::ReadOnly));
    const QByteArray text = copyright.readAll();
    QVERIFY(text.startsWith(
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
    QVERIFY2(text.contains("\nFiles: *\n") && text.contains("\nLicense: GPL-3+\n") &&
                 text.contains("either version 3 of the License, or\n (at your option) any later"
                               " version.") &&
                 text.contains("/usr/share/common-licenses/GPL-3"),
             text.constData());
    QFile metainfo(m_root + "/usr/share/metainfo/" KESTREL_APP_ID ".metainfo.xml");
    QVERIFY(metainfo.open(QIODevice::ReadOnly));
    QVERIFY(metainfo.readAll().contains("<project_license>GPL-3.0-or-later</project_license>"));
  }

  void manPagesRender_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("synopsis");
    QTest::addColumn<QStringList>("sections");  // beyond NAME, SYNOPSIS and DESCRIPTION
    // The three leading spaces mark a subsection as man indents it. Headings are matched as whole
    // lines, so the indent must stay, and the order here must be the page's.
    QTest::newRow("kestrel") << "kestrel" << QStringList{"kestrel [options] [FILE]"}
                             << QStringList{"   A run",
                                            "   COM port numbers",
                                            "   Permission to open a port",
                                            "OPTIONS",
                                            "ENVIRONMENT",
                                            "FILES",
                                            "COPYRIGHT",
                                            "SEE ALSO"};
    QTest::newRow("kestrel-cli") << "kestrel-cli"
                                 << QStringList{"kestrel-cli program --port N",
                                                "kestrel-cli check [--json] [--pod-copy OUT] FILE",
                                                "kestrel-cli ports [--json]"}
                                 << QStringList{"OPTIONS",  "EXIT STATUS", "FILES",
                                                "EXAMPLES", "COPYRIGHT",   "SEE ALSO"};
    QTest::newRow("kestrel-podsim") << "kestrel-podsim" << QStringList{"kestrel-podsim [options]"}
                                    << QStringList{"OPTIONS", "EXAMPLES", "COPYRIGHT", "SEE ALSO"};
  }
  // No warning from groff, each form of the command on a line of its own, and the sections
  // that teach beyond --help, in order.
  void manPagesRender() {
    QFETCH(QString, program);
    QFETCH(QStringList, synopsis);
    QFETCH(QStringList, sections);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // At a usual width a long synopsis would wrap, and its second line would be counted as another
    // form of the command.
    environment.insert("MANWIDTH", "200");
    const Ran man =
        Run("man", {"--warnings", "-l", m_root + "/usr/share/man/man1/" + program + ".1.gz"},
            environment);
    QCOMPARE(man.status, 0);
    QVERIFY2(man.err.isEmpty(), man.err.constData());
    const QString text = QString::fromUtf8(man.out);
    const qsizetype start = text.indexOf("\nSYNOPSIS\n");
    const qsizetype end = text.indexOf("\nDESCRIPTION\n");
    QVERIFY(start >= 0 && end > start);
    // The slice begins with the SYNOPSIS heading itself, which removeFirst drops once the empty
    // lines are gone. For kestrel-cli three lines must remain, one for each form.
    QStringList lines = text.mid(start, end - start).split('\n', Qt::SkipEmptyParts);
    lines.removeFirst();
    QCOMPARE(lines.size(), synopsis.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
      QVERIFY2(lines[i].simplified().startsWith(synopsis[i]), qPrintable(lines[i]));
    // Each search starts where the last heading was found, so a section that exists but stands too
    // early is reported as missing.
    qsizetype at = end;
    for (const QString& section : sections) {
      at = text.indexOf('\n' + section + '\n', at);
      QVERIFY2(at >= 0, qPrintable(section));
    }
  }

  // Each man page points to the user guide where the package put it.
  void manPagesNameTheUserGuide() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A path broken over two lines would not be found, hence the wide page.
    environment.insert("MANWIDTH", "200");
    for (const char* program : {"kestrel", "kestrel-cli", "kestrel-podsim"}) {
      const Ran man =
          Run("man", {"-l", m_root + "/usr/share/man/man1/" + program + ".1.gz"}, environment);
      QVERIFY2(man.out.contains("/usr/share/doc/kestrel/user-guide.md.gz"), program);
    }
  }

  // The user guide's table of exit statuses says what the packaged --help prints, row by row.
  void userGuideListsEveryExitStatus() {
    const QStringList help =
        QString::fromUtf8(Run(m_root + "/usr/bin/kestrel-cli", {"--help"}).out).split('\n');
    QStringList listed;
    // A missing heading gives -1 + 1 = 0, which ends the loop before it starts and leaves the list
    // empty for the check below. Two spaces begin a row and five or more continue the one before,
    // so "  2  Some text" and "     goes on" become "2 Some text goes on". The first line under
    // the heading must be a row, since last() needs one.
    for (qsizetype i = help.indexOf("Exit status of program:") + 1;
         i > 0 && i < help.size() && help[i].startsWith("  "); ++i) {
      if (help[i].startsWith("     "))
        listed.last() = (listed.last() + ' ' + help[i]).simplified();
      else
        listed << help[i].simplified();
    }
    QVERIFY(!listed.isEmpty());
    QFile guide(KESTREL_USER_GUIDE_PATH);
    QVERIFY(guide.open(QIODevice::ReadOnly));
    QStringList table;
    // The single digit skips the table's header and rule. "| 2 | Some `text` |" becomes "2 Some
    // text", the form the help rows have. Any other two-column row in the guide that starts with
    // one digit would be collected too.
    const QRegularExpression row(R"(^\| (\d) \| (.*) \|$)");
    for (const QString& line : QString::fromUtf8(guide.readAll()).split('\n')) {
      const QRegularExpressionMatch match = row.match(line);
      if (match.hasMatch())
        table << QString(match.captured(1) + ' ' + match.captured(2)).remove('`');
    }
    // Comparing whole lists checks the order and the number of rows as well as their words.
    QCOMPARE(table, listed);
  }

  // kestrel-cli's EXIT STATUS holds every status of the table --help prints.
  void exitStatusInTheManPage() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // simplified() undoes line breaks and padding, but not a word hyphenated at a line's end; the
    // wide page makes those rare.
    environment.insert("MANWIDTH", "300");
    const QString page =
        QString::fromUtf8(
            Run("man", {"-l", m_root + "/usr/share/man/man1/kestrel-cli.1.gz"}, environment).out)
            .simplified();
    const QString section = page.mid(page.indexOf("EXIT STATUS"));
    const QStringList help =
        QString::fromUtf8(Run(m_root + "/usr/bin/kestrel-cli", {"--help"}).out).split('\n');
    const qsizetype first = help.indexOf("Exit status of program:") + 1;
    QVERIFY(first > 0);
    QString row;
    // A row is complete only when the next one begins, so each is checked at that point, and the
    // last one after the loop.
    for (qsizetype i = first; i < help.size() && help[i].startsWith("  "); ++i) {
      if (!help[i].startsWith("     ") && !row.isEmpty()) {
        QVERIFY2(section.contains(row), qPrintable(row));
        row.clear();
      }
      row = (row + ' ' + help[i]).simplified();
    }
    QVERIFY2(section.contains(row), qPrintable(row));
  }
};

// The tests only run programs and read files, so a main without a GUI lets them run where there is
// no display.
QTEST_GUILESS_MAIN(PackageTest)
#include "tst_Package.moc"
