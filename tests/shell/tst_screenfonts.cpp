#include <QApplication>
#include <QGlyphRun>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>

// The fonts the screens need are installed (scripts/deps.sh): names and texts
// in Chinese, and emoji that people type into names and remarks, are drawn
// with real glyphs instead of empty boxes.
class tst_ScreenFonts : public QObject
{
    Q_OBJECT

private slots:
    void textHasGlyphs_data();
    void textHasGlyphs();
};

void tst_ScreenFonts::textHasGlyphs_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("chinese") << QStringLiteral("书籍类别名称");
    QTest::newRow("emoji") << QString::fromUcs4(U"😀📚🎉");
    QTest::newRow("name_with_emoji") << QString::fromUcs4(U"童书📚");
}

void tst_ScreenFonts::textHasGlyphs()
{
    QFETCH(QString, text);
    QTextLayout layout(text, QApplication::font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int glyphs = 0;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        // Glyph 0 is a font's empty box for a character it lacks.
        for (const quint32 index : run.glyphIndexes()) {
            QVERIFY2(
                index != 0,
                qPrintable(
                    QStringLiteral("%1 has no glyph in %2").arg(text, run.rawFont().familyName())));
            ++glyphs;
        }
    }
    QVERIFY(glyphs > 0);
}

QTEST_MAIN(tst_ScreenFonts)
#include "tst_screenfonts.moc"
