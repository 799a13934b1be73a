/*
 * Holds the main form to a table of places at three window sizes, and checks the splitter's drag
 * and snap, the note hidden beneath the logs and the way a long path is shown. init makes and
 * shows a new form for each data row, so a dragged bar or a hidden panel does not reach the next
 * test. PlaceOf reads the actual place of a control by its name, and the table kPlacements serves
 * both the resizing test and the one that hides the details area and brings it back.
 */
#include "PathLabel.h"
#include "SnapSplitter.h"
#include "fixture/LayoutForm.h"

#include <QTest>

namespace {

constexpr int kGrowth = 100;
// Each of the two sizes changes one direction only, so a control that follows the wrong edge shows
// up in the matching row.
constexpr QSize kWider = LayoutForm::kDesignSize + QSize(kGrowth, 0);
constexpr QSize kTaller = LayoutForm::kDesignSize + QSize(0, kGrowth);

// Place and size of every control, relative to its parent: at the layout's size, with the window
// 100 pixels wider, and with it 100 pixels taller.
struct Placement {
  // The object name by which the form finds the control; it also labels the data rows.
  const char* name;
  QRect design;
  QRect wider;
  QRect taller;
};

// As places are relative to the parent, a control inside a moving or growing group shows only its
// own change. FileGroup widens from 305 to 405, and FileButton in it moves from 224 to 324. Of the
// two logs only the received one takes extra width, 375 to 475, while SentPanel stays at 185; both
// take extra height.
const Placement kPlacements[] = {
    {"BtnDetails", {448, 144, 107, 25}, {548, 144, 107, 25}, {448, 144, 107, 25}},
    {"DetailsPanel", {0, 173, 564, 238}, {0, 173, 664, 238}, {0, 173, 564, 338}},
    {"SyncLabel", {8, 221, 729, 17}, {8, 221, 729, 17}, {8, 321, 729, 17}},
    {"ComGroup", {8, 8, 233, 73}, {8, 8, 233, 73}, {8, 8, 233, 73}},
    {"BaudLabel", {8, 16, 51, 21}, {8, 16, 51, 21}, {8, 16, 51, 21}},
    {"PortLabel", {8, 40, 49, 21}, {8, 40, 49, 21}, {8, 40, 49, 21}},
    {"ConnectButton", {120, 40, 73, 25}, {120, 40, 73, 25}, {120, 40, 73, 25}},
    {"BaudStatic", {64, 18, 49, 17}, {64, 18, 49, 17}, {64, 18, 49, 17}},
    {"PortEdit", {64, 40, 33, 21}, {64, 40, 33, 21}, {64, 40, 33, 21}},
    {"BaudCombo", {120, 16, 105, 21}, {120, 16, 105, 21}, {120, 16, 105, 21}},
    {"FileGroup", {248, 8, 305, 73}, {248, 8, 405, 73}, {248, 8, 305, 73}},
    {"FileButton", {224, 24, 73, 25}, {324, 24, 73, 25}, {224, 24, 73, 25}},
    {"PathPanel", {8, 24, 209, 25}, {8, 24, 309, 25}, {8, 24, 209, 25}},
    {"TransmissionGroup", {8, 88, 548, 49}, {8, 88, 648, 49}, {8, 88, 548, 49}},
    {"GreetButton", {307, 16, 105, 25}, {407, 16, 105, 25}, {307, 16, 105, 25}},
    {"FirmButton", {435, 16, 105, 25}, {535, 16, 105, 25}, {435, 16, 105, 25}},
    {"SendEdit", {128, 16, 156, 25}, {128, 16, 256, 25}, {128, 16, 156, 25}},
    {"SendButton", {8, 16, 105, 25}, {8, 16, 105, 25}, {8, 16, 105, 25}},
    {"DoProgramBtn", {15, 144, 105, 25}, {15, 144, 105, 25}, {15, 144, 105, 25}},
    {"StatusBar", {0, 411, 564, 22}, {0, 411, 664, 22}, {0, 511, 564, 22}},
    {"StopProgramBtn", {135, 144, 105, 25}, {135, 144, 105, 25}, {135, 144, 105, 25}},
    {"UploadBar", {256, 140, 177, 13}, {256, 140, 277, 13}, {256, 140, 177, 13}},
    {"BurnBar", {256, 157, 177, 13}, {256, 157, 277, 13}, {256, 157, 177, 13}},
    {"Splitter1", {185, 0, 4, 238}, {185, 0, 4, 238}, {185, 0, 4, 338}},
    {"ReceivedPanel", {189, 0, 375, 238}, {189, 0, 475, 238}, {189, 0, 375, 338}},
    {"ReceivedMemo", {0, 23, 375, 215}, {0, 23, 475, 215}, {0, 23, 375, 315}},
    {"ReceivedLabel", {0, 0, 375, 23}, {0, 0, 475, 23}, {0, 0, 375, 23}},
    {"SentPanel", {0, 0, 185, 238}, {0, 0, 185, 238}, {0, 0, 185, 338}},
    {"SentLabel", {0, 0, 185, 25}, {0, 0, 185, 25}, {0, 0, 185, 25}},
    {"SentMemo", {0, 25, 185, 213}, {0, 25, 185, 213}, {0, 25, 185, 313}},
};

// Splitter1 is the bar between the logs: the splitter's handle, in the splitter that fills the
// details area from its top-left corner.
QRect PlaceOf(LayoutForm& form, const QString& name) {
  // handle(0) lies before the first widget and is never shown; handle(1) is the bar between the
  // two logs.
  if (name == u"Splitter1") return form.Find<SnapSplitter>(name)->handle(1)->geometry();
  return form.Find(name)->geometry();
}

}  // namespace

class MainFormLayoutTest : public QObject {
  Q_OBJECT

  std::unique_ptr<LayoutForm> form;

 private slots:
  void init() {
    form = std::make_unique<LayoutForm>();
    QVERIFY(form->Show());
  }
  void cleanup() { form.reset(); }

  void placeFollowsWindowSize_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("windowSize");
    QTest::addColumn<QRect>("expected");
    for (const Placement& control : kPlacements) {
      const QString name = QString::fromLatin1(control.name);
      QTest::addRow("%s at the layout's size", control.name)
          << name << LayoutForm::kDesignSize << control.design;
      QTest::addRow("%s, window wider", control.name) << name << kWider << control.wider;
      QTest::addRow("%s, window taller", control.name) << name << kTaller << control.taller;
    }
  }
  void placeFollowsWindowSize() {
    QFETCH(QString, name);
    QFETCH(QSize, windowSize);
    QFETCH(QRect, expected);
    // The window must really have reached the size, or the comparison would say nothing about the
    // layout.
    QVERIFY(form->ResizeTo(windowSize));
    QCOMPARE(PlaceOf(*form, name), expected);
  }

  // The details toggle hides the details area and shrinks the window below the area's top; the
  // places must come back exactly when the window grows again.
  void compactHeightAndBackRestoresEveryPlace() {
    form->ui.DetailsPanel->hide();
    // In the table the status bar ends at 411 + 22 = 433. A height of 193 is 240 less, more than
    // the 238 of the details area, so its height would fall below 0. A layout that worked from the
    // current size instead of the designed one would lose the place here.
    QVERIFY(form->ResizeTo({LayoutForm::kDesignSize.width(), 193}));
    // The window grows past the designed size while the area is hidden, so the area comes back at
    // a size other than the one it was hidden at.
    QVERIFY(form->ResizeTo(kWider + QSize(0, kGrowth)));
    form->ui.DetailsPanel->show();
    QVERIFY(form->ResizeTo(LayoutForm::kDesignSize));
    for (const Placement& control : kPlacements) {
      QCOMPARE(PlaceOf(*form, QString::fromLatin1(control.name)), control.design);
    }
  }

  // Drags the bar between the logs through the given positions of its left edge, in one drag.
  void splitterDrag_data() {
    QTest::addColumn<QList<int>>("path");
    QTest::addColumn<int>("sentWidth");
    QTest::newRow("wider Sent log") << QList<int>{300} << 300;
    QTest::newRow("narrower Sent log") << QList<int>{100} << 100;
    QTest::newRow("just above the snap size") << QList<int>{31} << 31;
    // The snap size itself belongs to the snap: 30 shuts the Sent log, 31 does not.
    QTest::newRow("at the snap size, snaps shut") << QList<int>{30} << 0;
    QTest::newRow("inside the snap size, snaps shut") << QList<int>{12} << 0;
    // Both positions belong to one drag: the log snaps shut at 10 and opens again at 60 without a
    // new press.
    QTest::newRow("out of the snap again") << QList<int>{10, 60} << 60;
    QTest::newRow("Received log keeps 30 pixels") << QList<int>{530} << 530;
    // The form is 564 wide; less the bar's 4 and the 30 kept for the Received log, the bar can go
    // no further than 530.
    QTest::newRow("stops 30 pixels before the right edge") << QList<int>{560} << 530;
  }
  void splitterDrag() {
    QFETCH(QList<int>, path);
    QFETCH(int, sentWidth);
    QWidget& window = form->Window();
    auto* splitter = form->Find<SnapSplitter>(u"Splitter1"_qs);
    QSplitterHandle* bar = splitter->handle(1);
    // The bar is held at its middle in every step, so the mouse stands at the same offset from the
    // left edge asked for.
    const QPoint grip(bar->width() / 2, bar->height() / 2);
    const auto barAt = [&](int left) { return splitter->mapTo(&window, grip + QPoint(left, 0)); };

    // The events go to the window, as those of a real mouse do: Qt finds the bar under the press
    // and keeps sending it the moves until the release, even when the mouse is ahead of the bar.
    QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, barAt(bar->x()));
    for (int left : path) QTest::mouseMove(window.windowHandle(), barAt(left));
    QCOMPARE(form->ui.SentPanel->width(), sentWidth);  // live, before the button is released
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, barAt(path.last()));

    QCOMPARE(form->ui.SentPanel->width(), sentWidth);
    QCOMPARE(bar->x(), sentWidth);
    // The logs share 564 - 4 = 560 pixels. With the bar at 300 the Received log starts at 304 and
    // is 260 wide; with the Sent log shut it starts at 4 and has all 560.
    QCOMPARE(form->ui.ReceivedPanel->geometry(), QRect(sentWidth + 4, 0, 560 - sentWidth, 238));
    QCOMPARE(form->ui.SentMemo->width(), sentWidth);
    QCOMPARE(form->ui.ReceivedMemo->width(), 560 - sentWidth);
  }

  // The note about the ellipses lies beneath the logs and the bar between them, which hide it.
  void syncLabelStaysCovered() {
    QWidget* details = form->ui.DetailsPanel;
    // grab() draws the panel with its children, so one visible pixel of the note would make the
    // two images differ.
    const QImage withNote = details->grab().toImage();
    form->ui.SyncLabel->hide();
    QCOMPARE(details->grab().toImage(), withNote);
  }

  void longPathShowsItsEnd() {
    const QString fileName = u"pod-firmware-2.17.hex"_qs;
    const QString path =
        u"/home/technician/projects/quarra/remote-pods/firmware/releases/2024/"_qs + fileName;
    PathLabel* label = form->ui.PathPanel;
    // The path has to be too wide for the label, or nothing would be cut and the test would prove
    // nothing.
    QVERIFY(label->fontMetrics().horizontalAdvance(path) > label->width());

    // The name by itself serves as the pattern. Comparing the right ends works only if both texts
    // finish at the same place there.
    label->setText(fileName);
    const QImage nameAlone = label->grab().toImage();
    label->setText(path);
    const QImage pathShown = label->grab().toImage();

    // The glyph before the file name may reach a pixel into it, so leave out its first pixels.
    const int nameWidth = label->fontMetrics().horizontalAdvance(fileName) - 2;
    const QRect end(label->width() - nameWidth, 0, nameWidth, label->height());
    QCOMPARE(pathShown.copy(end), nameAlone.copy(end));
    // Something of the path must stand before the name, so a label that dropped the folders
    // altogether fails.
    QVERIFY(pathShown != nameAlone);
    // The shortening is a matter of drawing only; the label still holds the full path.
    QCOMPARE(label->text(), path);
  }
};

QTEST_MAIN(MainFormLayoutTest)
#include "tst_MainFormLayout.moc"
