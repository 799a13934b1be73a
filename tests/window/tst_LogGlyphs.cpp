/*
 * Checks the mapping between log bytes and displayed characters at three levels: the conversion
 * and its inverse, the glyphs in the font that each log uses, and the line heights in the finished
 * documents. The first needs no window, the second asks the fonts of a real one, and the third
 * fills a separate pair of logs.
 */
#include "DetailsLogs.h"
#include "MemoLog.h"
#include "WindowFixture.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QRawFont>
#include <QTest>
#include <QTextBlock>

namespace {
// The 33 bytes without a glyph of their own: 00 to 1F, and 7F.
QByteArray ControlBytes() {
  QByteArray bytes;
  for (int byte = 0; byte < 32; ++byte) bytes += static_cast<char>(byte);
  bytes += '\x7f';
  return bytes;
}
}  // namespace

// The logs show every byte as one character that their font really draws, give the bytes back
// exactly, and keep the two logs' lines level.
class LogGlyphsTest : public QObject {
  Q_OBJECT

 private slots:
  void everyByteComesBackExactly() {
    QByteArray all;
    for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
    const QString shown = MemoLog::Shown(all);
    QCOMPARE(shown.size(), all.size());
    QCOMPARE(MemoLog::Bytes(shown), all);
  }

  void controlsDrawnByTheLogFont_data() {
    QTest::addColumn<QString>("log");
    QTest::newRow("Sent") << "SentMemo";
    QTest::newRow("Received") << "ReceivedMemo";
  }
  void controlsDrawnByTheLogFont() {
    QFETCH(QString, log);
    WindowFixture window;
    const auto* memo = window.get<QPlainTextEdit>(qPrintable(log));
    // A raw font is one physical font, so a character that Qt would borrow from a fallback font
    // counts as missing here.
    const QRawFont font = QRawFont::fromFont(memo->font());
    QVERIFY(font.isValid());
    QStringList missing;
    for (const char byte : ControlBytes()) {
      const QString shown = MemoLog::Shown(QByteArray(1, byte));
      QVERIFY(!shown[0].isSpace() && shown[0].isPrint());
      if (!font.supportsCharacter(shown[0]))
        missing << QStringLiteral("%1 as U+%2 in %3")
                       .arg(static_cast<int>(byte))
                       .arg(shown[0].unicode(), 4, 16, QChar('0'))
                       .arg(font.familyName());
    }
    QCOMPARE(missing, QStringList());
  }

  // A line full of controls in one log stands level with a plain line in the other.
  void linesStayLevel() {
    DetailsLogs logs;
    for (int line = 0; line < 4; ++line) {
      logs.sent.AppendLine(line % 2 ? ControlBytes() : QByteArray("H"));
      logs.received.AppendLine("...");
    }
    QTest::qWait(50);
    const auto tops = [](QPlainTextEdit* memo) {
      QList<int> list;
      // The list holds the rounded height of each block; equal heights from the first block on
      // keep the rows level.
      for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next())
        list << qRound(memo->document()->documentLayout()->blockBoundingRect(block).height());
      return list;
    };
    QCOMPARE(tops(logs.sentMemo), tops(logs.receivedMemo));
    QCOMPARE(logs.window.sentLog().at(2), ControlBytes());
  }
};

QTEST_MAIN(LogGlyphsTest)
#include "tst_LogGlyphs.moc"
