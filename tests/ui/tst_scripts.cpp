// Text of any script shows, under the system's own font rules: what no
// installed font has is a box the size of a byte's, and nothing else is
// lost or crashes, on both drawing paths.
#include "advancecache.h"
#include "codec.h"
#include "faceadvances.h"
#include "textbuffer.h"
#include "textview.h"
#include "testing.h"
#include "ui/scripts.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QTextLayout>
#include <QVBoxLayout>

class TestScripts : public QObject {
    Q_OBJECT
private slots:
    void boxesWhatNoFontHas_data();
    void boxesWhatNoFontHas();
    void viewDrawsEveryScript_data();
    void viewDrawsEveryScript();
    void emojiShowInColour_data();
    void emojiShowInColour();
};

namespace {

QFont editorFont(bool underlined)
{
    QFont f(QStringLiteral("宋体"), 9);
    f.setUnderline(underlined);
    return f;
}

// Whether the toolkit, shaping the character alone, finds a glyph for it in
// a face of some font file.
bool toolkitDraws(const QFont& font, char32_t cp)
{
    QTextLayout layout(QString::fromUcs4(&cp, 1), font);
    layout.beginLayout();
    layout.createLine().setLineWidth(1e6);
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont face = run.rawFont();
        if (face.fontTable("head").isEmpty())
            return false;
        for (const quint32 g : run.glyphIndexes())
            if (g == 0)
                return false;
    }
    return true;
}

}  // namespace

void TestScripts::boxesWhatNoFontHas_data()
{
    QTest::addColumn<QString>("text");
    for (const auto& [name, text] : scriptSamples())
        QTest::newRow(name) << text;
}

// A box for each character no font has, and none for one that some font
// has: the toolkit's own fallback search is the judge.
void TestScripts::boxesWhatNoFontHas()
{
    QFETCH(QString, text);
    const QFont font = editorFont(false);
    AdvanceCache cache(font);
    for (const char32_t cp : text.toUcs4()) {
        // Format characters draw nothing either way.
        if (cp == U' ' || QChar::category(cp) == QChar::Other_Format)
            continue;
        QVERIFY2(cache.drawsAsBox(cp) == !toolkitDraws(cache.shapingFont(), cp),
                 qPrintable(QStringLiteral("U+%1").arg(uint(cp), 4, 16, QChar(u'0'))));
        if (cache.drawsAsBox(cp))
            QCOMPARE(cache.advance(cp), cache.advance(0xF780));  // as wide as a byte's box
    }
}

void TestScripts::viewDrawsEveryScript_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("underlined");
    for (const bool underlined : {false, true})
        for (const auto& [name, text] : scriptSamples())
            QTest::addRow("%s, %s", name, underlined ? "underlined" : "plain") << text << underlined;
}

// Shown, wrapped narrow and unwrapped, selected: the window stays, and the
// line's text is on screen.
void TestScripts::viewDrawsEveryScript()
{
    QFETCH(QString, text);
    QFETCH(bool, underlined);
    TextBuffer buffer;
    const QByteArray utf8 = (text + u'\n' + text).toUtf8();
    buffer.load(codec::fromUtf8(std::string_view(utf8.constData(), std::size_t(utf8.size()))));
    QWidget top;
    auto* view = new TextView(&buffer, &top);
    auto* layout = new QVBoxLayout(&top);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    view->setFont(editorFont(underlined));
    top.resize(300, 120);
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    for (const bool wrap : {true, false}) {
        view->setWrapping(wrap);
        view->selectAll();
        const QImage shown = view->viewport()->grab().toImage();
        QVERIFY(!shown.isNull());
        view->setSelection(0, 0);
        const QImage plain = view->viewport()->grab().toImage();
        // Something is drawn, and the selection shows.
        const QRgb paper = plain.pixel(plain.width() - 1, plain.height() - 1);
        bool inked = false;
        for (int y = 0; y < plain.height() && !inked; ++y)
            for (int x = 0; x < plain.width() / 2 && !inked; ++x)
                inked = plain.pixel(x, y) != paper;
        QVERIFY(inked);
        QVERIFY(shown != plain);
    }
}

void TestScripts::emojiShowInColour_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("colour");
    QTest::newRow("emoji by default") << QStringLiteral("a😀中") << true;
    QTest::newRow("asked for by U+FE0F") << QStringLiteral("a\u263A\uFE0F中") << true;
    QTest::newRow("skin tone") << QStringLiteral("a👍🏽中") << true;
    QTest::newRow("flag") << QStringLiteral("a🇨🇳中") << true;
    QTest::newRow("underlined") << QStringLiteral("a😀中") << true;
    QTest::newRow("text by default") << QStringLiteral("a\u263A中") << false;
}

// Emoji come from the colour emoji font, even where the font configuration
// would fall back on a black-and-white face for them (😀 is in DejaVu Sans);
// what is text by default stays text. Underlined, the layout draws them.
void TestScripts::emojiShowInColour()
{
    QFETCH(QString, text);
    QFETCH(bool, colour);
    if (fontcoverage::colourEmojiFamily().isEmpty())
        QSKIP("no colour emoji font (fonts-noto-color-emoji)");
    TextBuffer buffer;
    const QByteArray utf8 = text.toUtf8();
    buffer.load(codec::fromUtf8(std::string_view(utf8.constData(), std::size_t(utf8.size()))));
    TextView view(&buffer);
    view.setFont(editorFont(QByteArray(QTest::currentDataTag()) == "underlined"));
    view.resize(300, 80);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QRect area = colourfulArea(view.viewport()->grab().toImage());
    QCOMPARE(!area.isEmpty(), colour);
    if (colour)
        QVERIFY2(area.width() >= 6 && area.height() >= 6, qPrintable(QStringLiteral("%1x%2").arg(area.width()).arg(area.height())));
}

QTEST_MAIN(TestScripts)
#include "tst_scripts.moc"
