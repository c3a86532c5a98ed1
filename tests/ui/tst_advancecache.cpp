// What the view takes from its font: the glyphs it draws of a text, shaped
// in the font it measures with, come out as the font itself draws the text.
#include "advancecache.h"
#include "scripts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTextLayout>

#include <functional>

class TestAdvanceCache : public QObject {
    Q_OBJECT
private slots:
    void drawsAsTheFontDraws_data();
    void drawsAsTheFontDraws();
    void standInFacesAreLeftToTheLayout_data();
    void standInFacesAreLeftToTheLayout();
    void measuresAsShapingDoes_data();
    void measuresAsShapingDoes();
};

namespace {

QImage drawn(const std::function<void(QPainter&)>& paint)
{
    QImage image(700, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::black);
    paint(p);
    return image;
}

std::unique_ptr<QTextLayout> laidOut(const QString& text, const QFont& font)
{
    auto layout = std::make_unique<QTextLayout>(text, font);
    layout->beginLayout();
    layout->createLine().setLineWidth(1e6);
    layout->endLayout();
    return layout;
}

}  // namespace

void TestAdvanceCache::drawsAsTheFontDraws_data()
{
    QTest::addColumn<QFont>("font");
    QTest::addColumn<QString>("text");
    const QFont editor(QStringLiteral("宋体"), 9);
    QFont bold = editor, italic = editor, large = editor, underlined = editor;
    bold.setBold(true);
    italic.setItalic(true);
    large.setPixelSize(27);
    underlined.setUnderline(true);
    const std::pair<const char*, QFont> fonts[] = {
        {"editor", editor},
        {"bold", bold},
        {"italic", italic},
        {"large", large},
        {"underlined", underlined},
        {"system", QFontDatabase::systemFont(QFontDatabase::GeneralFont)},
    };
    std::vector<std::pair<const char*, QString>> texts = {
        {"Chinese and Latin", QStringLiteral("中文和English混排，还有数字 0123。")},
        {"right to left", QStringLiteral("עברית and العربية")},
        {"combining", QStringLiteral("e\u0301 a\u0308 \u304B\u3099 x\u20DD")},
        {"beyond the BMP", QStringLiteral("𠀀𠀁 and 😀")},
    };
    for (const auto& [name, text] : scriptSamples())
        texts.emplace_back(name, text);
    for (const auto& [fontName, font] : fonts)
        for (const auto& [textName, text] : texts)
            QTest::addRow("%s, %s", fontName, textName) << font << text;
}

void TestAdvanceCache::drawsAsTheFontDraws()
{
    QFETCH(QFont, font);
    QFETCH(QString, text);
    AdvanceCache cache(font);
    // What no font has is drawn as a box, never shaped.
    text = withoutBoxed(cache, text);
    const QFont& layoutFont = cache.layoutFont();
    const QPointF at(10.4, 20);

    const auto asShaped = laidOut(text, cache.shapingFont());
    const auto runs = cache.toDraw(asShaped->glyphRuns());
    // Lines along the text are drawn with it, by the layout in the font.
    QCOMPARE(bool(runs), !font.underline());
    if (!runs)
        return;
    const QImage actual = drawn([&](QPainter& p) {
        for (const QGlyphRun& run : *runs)
            p.drawGlyphRun(at, run);
    });
    const QImage expected = drawn([&](QPainter& p) { laidOut(text, layoutFont)->draw(&p, at); });
    QCOMPARE(actual, expected);
}

void TestAdvanceCache::standInFacesAreLeftToTheLayout_data()
{
    QTest::addColumn<QString>("text");
    for (const auto& [name, text] : scriptSamples())
        QTest::newRow(name) << text;
}

// Shaped whole, a character no font has comes in a stand-in face of no font
// file: the runs holding one are not made to draw in another face (asking
// such a face for its names ended the program), the layout draws them.
void TestAdvanceCache::standInFacesAreLeftToTheLayout()
{
    QFETCH(QString, text);
    AdvanceCache cache(QFont(QStringLiteral("宋体"), 9));
    const auto shaped = laidOut(text, cache.shapingFont())->glyphRuns();
    const bool standIn = std::any_of(shaped.begin(), shaped.end(),
                                     [](const QGlyphRun& run) { return run.rawFont().fontTable("head").isEmpty(); });
    QCOMPARE(bool(cache.toDraw(shaped)), !standIn);
}

// Every character gets the advance a shaped text of it alone has (in the
// font it is drawn in), whether
// read from the faces' tables or asked of the toolkit: sizes between whole pixels, stretched, bold and fully hinted
// faces must come out to the last bit too.
void TestAdvanceCache::measuresAsShapingDoes_data()
{
    QTest::addColumn<QFont>("font");
    const QFont editor(QStringLiteral("宋体"), 9);
    QFont between = editor, stretched = editor, bold = editor, hinted = editor;
    between.setPointSizeF(10.3);
    stretched.setStretch(QFont::SemiExpanded);
    bold.setBold(true);
    hinted.setHintingPreference(QFont::PreferFullHinting);
    QTest::newRow("editor") << editor;
    QTest::newRow("between whole pixels") << between;
    QTest::newRow("stretched") << stretched;
    QTest::newRow("bold") << bold;
    QTest::newRow("full hinting") << hinted;
    QTest::newRow("system") << QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    QTest::newRow("fixed") << QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

void TestAdvanceCache::measuresAsShapingDoes()
{
    QFETCH(QFont, font);
    AdvanceCache cache(font);
    const QFontMetricsF shaped(cache.shapingFont());
    // Emoji are shaped in the colour emoji font.
    const QFontMetricsF shapedEmoji(cache.emojiFont());
    int compared = 0;
    for (char32_t cp = 0x20; cp < 0x10000; cp += cp < 0x7F ? 1 : 3) {
        if (cache.drawsAsBox(cp) || (cp >= 0xD800 && cp < 0xE000))
            continue;
        const char32_t c[] = {cp};
        QCOMPARE(cache.advance(cp), (cache.drawsAsEmoji(cp) ? shapedEmoji : shaped).horizontalAdvance(QString::fromUcs4(c, 1)));
        ++compared;
    }
    QVERIFY2(compared > 8000, qPrintable(QString::number(compared)));
}

QTEST_MAIN(TestAdvanceCache)
#include "tst_advancecache.moc"
