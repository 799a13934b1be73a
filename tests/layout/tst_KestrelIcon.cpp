/*
 * Reads the icons from the program's resources and checks the number of images in each, their
 * sizes, a transparent corner, a drawn centre and the count of colours.
 */
#include <QImageReader>
#include <QTest>

class KestrelIconTest : public QObject {
  Q_OBJECT

 private slots:
  // Resources linked in from a static library need this call before their paths can be opened.
  void initTestCase() { Q_INIT_RESOURCE(kestrel); }

  void imagesInResources_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QList<QSize>>("sizes");
    // The sizes stand in the order in which the reader meets the images in the file.
    QTest::newRow("icon file") << u":/icons/kestrel.ico"_qs << QList<QSize>{{32, 32}, {16, 16}};
    QTest::newRow("32 pixels") << u":/icons/kestrel-32.png"_qs << QList<QSize>{{32, 32}};
    QTest::newRow("16 pixels") << u":/icons/kestrel-16.png"_qs << QList<QSize>{{16, 16}};
  }
  // Each image has at most 256 colours and a transparent corner, so that it sits on any title bar.
  void imagesInResources() {
    QFETCH(QString, path);
    QFETCH(QList<QSize>, sizes);
    QImageReader reader(path);
    QCOMPARE(reader.imageCount(), sizes.size());
    for (const QSize& size : sizes) {
      const QImage image = reader.read();
      QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
      QCOMPARE(image.size(), size);
      QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
      // 0 is transparent black, so an empty image does not pass.
      QVERIFY(
          image.convertToFormat(QImage::Format_ARGB32).pixel(size.width() / 2, size.height() / 2) !=
          0);
      // Alpha is part of the value: the same colour at two opacities counts twice.
      QSet<QRgb> colours;
      const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
      for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) colours.insert(pixels.pixel(x, y));
      }
      QVERIFY(colours.size() <= 256);
      // An icon file needs this step to reach its next size; after the last image the result does
      // not matter.
      reader.jumpToNextImage();
    }
  }
};

QTEST_MAIN(KestrelIconTest)
#include "tst_KestrelIcon.moc"
