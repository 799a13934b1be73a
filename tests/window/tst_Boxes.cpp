#include "SerialLink.h"
#include "TemporaryFile.h"
#include "WindowOnLine.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QTest>

// The window's message boxes: what they show, and when the window may go.
class BoxesTest : public WindowOnLine {
  Q_OBJECT

  void Choose(const QString& path) {
    closer->fileToChoose = path;
    window->click("FileButton");
    QCOMPARE(window->get<QLabel>("PathPanel")->text(), path);
  }

 private slots:
  void init() { OpenLine(PodBehaviour()); }
  void cleanup() { CloseLine(); }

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
      // COM5 names a device that is gone, in a folder whose name markup would change.
      QVERIFY(QDir().mkpath(folder.filePath(odd)));
      QVERIFY(QFile::link(folder.filePath(odd + "/gone"), folder.filePath(odd + "/COM5")));
      qputenv("KESTREL_COM_DIR", folder.filePath(odd).toLocal8Bit());
    } else {
      window->click("ConnectButton");
      QVERIFY(window->form().Com().IsOpen());
    }
    if (action == "no commands") {
      Choose(WriteFile(folder, odd, "; nothing\r\n"));
    } else if (action == "unreadable") {
      const QString path = WriteFile(folder, odd, ":00000001FF\r\n");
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

  // The file dialog lists each type once, by its description, and shows the files of a type
  // whatever the case of their names; the type of the last choice comes back with the dialog.
  void fileTypes() {
    const QTemporaryDir files;
    for (const char* name : {"upper.HEX", "lower.hex", "pod.QRA", "notes.txt", "noext"})
      WriteFile(files, QLatin1String(name), {});
    // The last type listed is the one that the file is chosen with.
    const QList<int> typesToList{0, 3, 1};
    const QList<QStringList> expected{{"lower.hex", "upper.HEX"},
                                      {"lower.hex", "noext", "notes.txt", "pod.QRA", "upper.HEX"},
                                      {"pod.QRA"}};
    QStringList types;
    QStringList typeAtOpening;
    QList<QStringList> listed;
    QPointer<QFileDialog> seen;
    int looks = 0;
    closer->whileDialogOpen = [&](QFileDialog& dialog) {
      auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
      auto* view = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
      if (!combo || !view) return true;
      if (seen != &dialog) {
        seen = &dialog;
        typeAtOpening << combo->currentText();
        if (!types.isEmpty()) return true;
        for (int index = 0; index < combo->count(); ++index) types << combo->itemText(index);
        dialog.setDirectory(files.path());
        listed << QStringList();
      }
      const qsizetype step = listed.size() - 1;
      if (combo->currentIndex() != typesToList[step]) {
        combo->setCurrentIndex(typesToList[step]);
        emit combo->activated(typesToList[step]);
      }
      // The folder is read in the background: look again until it shows, or give up.
      QStringList& names = listed.last();
      names.clear();
      const QModelIndex root = view->rootIndex();
      for (int row = 0; row < view->model()->rowCount(root); ++row)
        names << view->model()->index(row, 0, root).data().toString();
      names.sort();
      if (names != expected[step]) {
        if (++looks < 1000) return false;
        closer->fileToChoose.clear();  // given up: cancelled
        return true;
      }
      if (listed.size() == typesToList.size()) {
        // The file name box takes the chosen file only while it has no focus.
        combo->setFocus();
        return true;
      }
      listed << QStringList();
      return false;
    };
    closer->fileToChoose = files.filePath("pod.QRA");
    window->click("FileButton");
    QCOMPARE(types,
             (QStringList{"Intel Hex Firmware Files (*.HEX)", "QUARRA Firmware Files (*.QRA)",
                          "Pellomar Firmware Files (*.PLM)", "All Files (*.*)"}));
    QCOMPARE(listed, expected);
    QCOMPARE(window->get<QLabel>("PathPanel")->text(), files.filePath("pod.QRA"));
    closer->fileToChoose.clear();
    window->click("FileButton");
    QCOMPARE(typeAtOpening,
             (QStringList{"Intel Hex Firmware Files (*.HEX)", "QUARRA Firmware Files (*.QRA)"}));
  }

  // The report of a run that ends in an error is answered while the window is still there; the
  // close that was asked for during the run comes after it.
  void closingDuringARunThatEndsInAnError() {
    // A version answer that does not convert ends the run with an error.
    PodBehaviour behaviour;
    behaviour.version.answer = "ZZ";
    pod.reset();
    pod = std::make_unique<PodSimulator>(*pty, behaviour);
    window->click("ConnectButton");
    Choose(WriteFile(folder, "fw.hex", ":020100001234B7\r\n:00000001FF\r\n"));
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
