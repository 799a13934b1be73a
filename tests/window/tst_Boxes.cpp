#include "DialogCloser.h"
#include "PodSimulator.h"
#include "PseudoTerminal.h"
#include "SerialLink.h"
#include "WindowFixture.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QTest>

// The window's message boxes: what they show, and when the window may go.
class BoxesTest : public QObject {
  Q_OBJECT

  QTemporaryDir folder;
  std::unique_ptr<PseudoTerminal> pty;
  std::unique_ptr<PodSimulator> pod;
  std::unique_ptr<WindowFixture> window;
  std::unique_ptr<DialogCloser> closer;

  QString WriteFile(const QString& name, const QByteArray& content) {
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) return {};
    return path;
  }

  void Choose(const QString& path) {
    closer->fileToChoose = path;
    window->click("FileButton");
    QCOMPARE(window->get<QLabel>("PathPanel")->text(), path);
  }

 private slots:
  void init() {
    pty = std::make_unique<PseudoTerminal>(5, folder.path());
    QVERIFY(pty->IsValid());
    qputenv("KESTREL_COM_DIR", folder.path().toLocal8Bit());
    pod = std::make_unique<PodSimulator>(*pty);
    window = std::make_unique<WindowFixture>();
    closer = std::make_unique<DialogCloser>();
  }
  void cleanup() {
    closer.reset();
    window.reset();
    pod.reset();
    pty.reset();
  }

  // Every box shows its text as given: a file name or a path is never read as markup.
  void textsShownAsGiven_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("odd");  // a text that markup would change
    QTest::newRow("outcome box") << "no commands"
                                 << "fw<b>new.hex";
    QTest::newRow("error report") << "unreadable"
                                  << "a&lt;b  c.hex";
    QTest::newRow("connect failure") << "connect"
                                     << "<i>COM</i>  ports";
    QTest::newRow("conversion error") << "baud"
                                      << "<b>9600</b>";
  }
  void textsShownAsGiven() {
    QFETCH(QString, action);
    QFETCH(QString, odd);
    if (action == "connect") {
      qputenv("KESTREL_COM_DIR", folder.filePath(odd).toLocal8Bit());
    } else {
      window->click("ConnectButton");
      QVERIFY(window->form().Com().IsOpen());
    }
    if (action == "no commands") {
      Choose(WriteFile(odd, "; nothing\r\n"));
    } else if (action == "unreadable") {
      const QString path = WriteFile(odd, ":00000001FF\r\n");
      Choose(path);
      QVERIFY(QFile::remove(path));
    }
    if (action == "baud")
      window->get<QComboBox>("BaudCombo")->setEditText(odd);
    else
      window->click(action == "connect" ? "ConnectButton" : "DoProgramBtn");
    QTRY_COMPARE(closer->boxes.size(), 1);
    const QString text = closer->boxes[0].section('|', 1, -2);
    QVERIFY2(text.contains(odd), qPrintable(text));
    QCOMPARE(closer->shownTexts, QStringList{text});
  }

  // The report of a run that ends in an error is answered while the window is still there; the
  // close that was asked for during the run comes after it.
  void closingDuringARunThatEndsInAnError() {
    window->click("ConnectButton");
    Choose(WriteFile("fw.hex", ":020100001234B7\r\n"));  // no end record
    connect(pod.get(), &PodSimulator::BytesReceived, this, [this](const QByteArray& bytes) {
      if (bytes.contains('V')) window->form().close();
    });
    QList<bool> visibleUnderTheBox;
    closer->whileOpen = [&](const QString&) { visibleUnderTheBox << window->form().isVisible(); };
    window->click("DoProgramBtn");
    QTRY_COMPARE(closer->boxes.size(), 1);
    QVERIFY2(closer->boxes[0].startsWith("Kestrel|"), qPrintable(closer->boxes[0]));
    QCOMPARE(visibleUnderTheBox, QList<bool>{true});
    QTRY_VERIFY(!window->form().isVisible());
  }
};

QTEST_MAIN(BoxesTest)
#include "tst_Boxes.moc"
