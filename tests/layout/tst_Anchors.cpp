/*
 * Checks how a child widget follows its parent's size according to the edges named in its
 * "anchors" property. Each test sets geometry and property first, then calls Anchors::Install and
 * shows the window, and only then resizes the parent. The geometry from before Install is the one
 * that later places are measured against.
 */
#include "Anchors.h"

#include <QTest>

class AnchorsTest : public QObject {
  Q_OBJECT

 private slots:
  // A child at 10,20 50x30 in a 200x100 parent: 140 from the right edge, 50 from the bottom.
  void childFollowsParent_data() {
    QTest::addColumn<QVariant>("anchors");
    QTest::addColumn<QSize>("growth");
    QTest::addColumn<QRect>("expected");
    // Growth by 40 and 25 shows each case in the numbers: "right" moves x from 10 to 50,
    // "left,right" widens 50 to 90, "bottom" moves y from 20 to 45, "top,bottom" heightens 30 to
    // 55.
    const QSize growth(40, 25);
    QTest::newRow("no property") << QVariant() << growth << QRect(10, 20, 50, 30);
    QTest::newRow("empty") << QVariant(u""_qs) << growth << QRect(10, 20, 50, 30);
    QTest::newRow("left,top") << QVariant(u"left,top"_qs) << growth << QRect(10, 20, 50, 30);
    QTest::newRow("right") << QVariant(u"right"_qs) << growth << QRect(50, 20, 50, 30);
    QTest::newRow("top,right") << QVariant(u"top,right"_qs) << growth << QRect(50, 20, 50, 30);
    QTest::newRow("left,right") << QVariant(u"left,right"_qs) << growth << QRect(10, 20, 90, 30);
    QTest::newRow("bottom") << QVariant(u"bottom"_qs) << growth << QRect(10, 45, 50, 30);
    QTest::newRow("left,bottom") << QVariant(u"left,bottom"_qs) << growth << QRect(10, 45, 50, 30);
    QTest::newRow("top,bottom") << QVariant(u"top,bottom"_qs) << growth << QRect(10, 20, 50, 55);
    QTest::newRow("right,bottom") << QVariant(u"right,bottom"_qs) << growth
                                  << QRect(50, 45, 50, 30);
    QTest::newRow("all four") << QVariant(u"left,top,right,bottom"_qs) << growth
                              << QRect(10, 20, 90, 55);
    QTest::newRow("blanks around words")
        << QVariant(u" left , right "_qs) << growth << QRect(10, 20, 90, 30);
    // The distance to the right edge is kept even if the child leaves the parent: 10 - 30 = -20.
    QTest::newRow("right, parent narrower")
        << QVariant(u"right"_qs) << QSize(-30, 0) << QRect(-20, 20, 50, 30);
    // The sizes would be 50 - 100 and 30 - 60; both stop at 0 while the corner stays.
    QTest::newRow("stretched, parent too small")
        << QVariant(u"left,top,right,bottom"_qs) << QSize(-100, -60) << QRect(10, 20, 0, 0);
  }
  void childFollowsParent() {
    QFETCH(QVariant, anchors);
    QFETCH(QSize, growth);
    QFETCH(QRect, expected);
    QWidget window;
    auto* parent = new QWidget(&window);
    parent->setGeometry(0, 0, 200, 100);
    auto* child = new QWidget(parent);
    child->setGeometry(10, 20, 50, 30);
    if (anchors.isValid()) child->setProperty("anchors", anchors);
    Anchors::Install(&window);
    window.show();
    // Qt holds back resize events of hidden widgets, so the window must be on screen before the
    // parent changes.
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    parent->resize(parent->size() + growth);
    QCOMPARE(child->geometry(), expected);
    // Going back must restore the place exactly, also after a size was cut off at 0.
    parent->resize(200, 100);
    QCOMPARE(child->geometry(), QRect(10, 20, 50, 30));
  }

  void unknownEdgeIsReportedAndSkipped() {
    QWidget window;
    auto* parent = new QWidget(&window);
    parent->resize(200, 100);
    auto* child = new QWidget(parent);
    child->setObjectName(u"Child"_qs);
    child->setGeometry(10, 20, 50, 30);
    child->setProperty("anchors", u"left,middle,right"_qs);
    // This must precede Install, which gives the warning; the test fails if the message does not
    // come.
    QTest::ignoreMessage(QtWarningMsg, "Anchors: Child names an unknown edge \"middle\"");
    Anchors::Install(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The two known edges still work: the width grows from 50 to 90.
    parent->resize(240, 100);
    QCOMPARE(child->geometry(), QRect(10, 20, 90, 30));
  }
};

QTEST_MAIN(AnchorsTest)
#include "tst_Anchors.moc"
