// A laid-out line drawn on an image: the selection's text in its colour and
// the highlight of a selected line break, in a plain font (drawn as glyph
// runs) and in an underlined one (drawn as laid-out text).
#include "advancecache.h"
#include "codec.h"
#include "textbuffer.h"
#include "textview_p.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QTest>

#include <cmath>
#include <functional>

using namespace tv;

class TestLinePaint : public QObject {
    Q_OBJECT
private slots:
    void selectionOnBothDrawingPaths_data();
    void selectionOnBothDrawingPaths();
    void rightToLeftSelection_data();
    void rightToLeftSelection();
    void matchesTinted_data();
    void matchesTinted();
};

namespace {

// Colours that stay apart when blended: text ink and the base share full
// red, the selection's ink and its highlight have none.
const QColor kBase(255, 255, 255), kText(255, 0, 0), kHighlight(0, 255, 0), kHighlightedText(0, 0, 255);

QPalette testPalette()
{
    QPalette pal;
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Base, kBase);
        pal.setColor(group, QPalette::Text, kText);
        pal.setColor(group, QPalette::Highlight, kHighlight);
        pal.setColor(group, QPalette::HighlightedText, kHighlightedText);
    }
    return pal;
}

QFont testFont(bool underlined)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(20);
    f.setUnderline(underlined);
    return f;
}

// Columns [left, right) of an image.
struct Area {
    int left, right;
};

}  // namespace

void TestLinePaint::selectionOnBothDrawingPaths_data()
{
    QTest::addColumn<bool>("underlined");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selEnd");
    for (const bool underlined : {false, true}) {
        const char* font = underlined ? "underlined, laid-out text" : "plain, glyph runs";
        const auto row = [&](const char* what) -> QTestData& { return QTest::addRow("%s: %s", font, what); };
        row("middle word") << underlined << QByteArray("HHH HHH HHH\r\n") << 4 << 7;
        row("to the line's end, break included") << underlined << QByteArray("HHH HHH\r\n") << 4 << 9;
        row("from the start, break not included") << underlined << QByteArray("HHH HHH\r\n") << 0 << 3;
        row("to the end of a text without a break") << underlined << QByteArray("HHH HHH") << 4 << 7;
    }
}

void TestLinePaint::selectionOnBothDrawingPaths()
{
    QFETCH(bool, underlined);
    QFETCH(QByteArray, text);
    QFETCH(int, selStart);
    QFETCH(int, selEnd);
    TextBuffer buffer;
    buffer.load(std::string_view(text.constData(), std::size_t(text.size())));
    const QFont font = testFont(underlined);
    const auto advances = AdvanceCache::forFont(font);
    const auto layout = shapeLine(buffer.store(), 0, buffer.store().size(), 0, *advances);
    QVERIFY(!layout->runs.empty());
    // The two ways a run is drawn are both under test.
    for (const LineLayout::Run& r : layout->runs)
        QCOMPARE(bool(r.layout), underlined);

    const QPalette pal = testPalette();
    const int h = QFontMetrics(font).lineSpacing();
    const double breakWidth = QFontMetricsF(font).horizontalAdvance(u' ');
    const LineStyle style{pal, h, breakWidth, *advances};
    const int margin = 10;
    QImage image(int(layout->width() + breakWidth) + 2 * margin, h, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&image);
        paintBackground(p, image.rect(), pal);
        paintLine(p, *layout, QPointF(margin, 0), style, std::size_t(selStart), std::size_t(selEnd), CaretMark{});
    }

    const auto xAt = [&](std::size_t offset) { return margin + layout->xOf(offset); };
    const double x1 = xAt(std::size_t(selStart)), x2 = xAt(std::min<std::size_t>(std::size_t(selEnd), layout->contentEnd));
    const double textEnd = xAt(layout->contentEnd);
    // Glyph edges may blend a pixel across a cell's edge: a column of room.
    const auto columns = [](double from, double to) { return Area{int(std::ceil(from)) + 1, int(std::floor(to)) - 1}; };
    const auto check = [&](Area a, const std::function<bool(QColor)>& allowed, const std::function<bool(QColor)>& ink,
                           const char* what) {
        int inked = 0;
        for (int x = a.left; x < a.right; ++x)
            for (int y = 0; y < image.height(); ++y) {
                const QColor c = image.pixelColor(x, y);
                if (!allowed(c))
                    return QString::asprintf("%s: pixel (%d, %d) is %s", what, x, y, qPrintable(c.name()));
                inked += ink(c);
            }
        return inked > 0 ? QString() : QString::asprintf("%s: no ink in columns [%d, %d)", what, a.left, a.right);
    };
    // Selected: the highlight and the selected text's colour only, none of
    // the text's own ink or of the base.
    const auto selectedOnly = [](QColor c) { return c.red() <= 8; };
    const auto selectedInk = [](QColor c) { return c.blue() > 200 && c.green() < 60; };
    // Not selected: the base and the text's ink only.
    const auto plainOnly = [](QColor c) { return c.red() >= 247 && std::abs(c.green() - c.blue()) <= 8; };
    const auto plainInk = [](QColor c) { return c.green() < 60; };
    const auto highlightOnly = [](QColor c) { return c == kHighlight; };
    const auto baseOnly = [](QColor c) { return c == kBase; };
    const auto any = [](QColor) { return true; };

    QString fault = check(columns(x1, x2), selectedOnly, selectedInk, "selected text");
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    if (x1 - margin > 1) {
        fault = check(columns(margin, x1), plainOnly, plainInk, "text before the selection");
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
    if (textEnd - x2 > 1) {
        fault = check(columns(x2, textEnd), plainOnly, plainInk, "text after the selection");
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
    // Past the text: the line break's highlight when the selection takes
    // the break, else the base alone.
    const bool breakSelected = layout->hasBreak() && std::size_t(selEnd) > layout->contentEnd;
    fault = check(columns(textEnd, textEnd + breakWidth), breakSelected ? highlightOnly : baseOnly, any, "past the text");
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    fault = check(columns(textEnd + breakWidth, image.width() + 1), baseOnly, any, "past the line break");
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

// Arabic and Hebrew among Latin text: the highlight covers exactly the
// selected characters where the toolkit's own layout of the same line shows
// them, a logical stretch in pieces where it shows so, on both drawing paths.
void TestLinePaint::rightToLeftSelection_data()
{
    QTest::addColumn<bool>("underlined");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");  // characters
    QTest::addColumn<int>("to");
    for (const bool underlined : {false, true}) {
        const char* font = underlined ? "underlined" : "plain";
        const auto row = [&](const char* what) -> QTestData& { return QTest::addRow("%s: %s", font, what); };
        const QString hebrew = QString::fromUtf8("abc שלום xyz");
        row("a Hebrew word") << underlined << hebrew << 4 << 8;
        row("from Latin into Hebrew") << underlined << hebrew << 2 << 6;
        row("from Hebrew into Latin") << underlined << hebrew << 6 << 10;
        const QString arabic = QString::fromUtf8("سلام عليكم abc 中文");
        row("Arabic at the line's start") << underlined << arabic << 0 << 4;
        row("Latin after Arabic") << underlined << arabic << 11 << 14;
        row("across Arabic, Latin and Chinese") << underlined << arabic << 8 << 17;
    }
}

void TestLinePaint::rightToLeftSelection()
{
    QFETCH(bool, underlined);
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(int, to);
    const std::u16string units = text.toStdU16String();
    const std::string bytes = codec::encode(units);
    TextBuffer buffer;
    buffer.load(bytes);
    const auto byteOf = [&](int chars) { return codec::encode(units.substr(0, std::size_t(chars))).size(); };
    const QFont font = testFont(underlined);
    const auto advances = AdvanceCache::forFont(font);
    const auto layout = shapeLine(buffer.store(), 0, buffer.store().size(), 0, *advances);
    const QPalette pal = testPalette();
    const int h = QFontMetrics(font).lineSpacing();
    const LineStyle style{pal, h, 0, *advances};
    const int margin = 10;
    QImage image(int(layout->width()) + 2 * margin, h, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&image);
        paintBackground(p, image.rect(), pal);
        paintLine(p, *layout, QPointF(margin, 0), style, byteOf(from), byteOf(to), CaretMark{});
    }

    // The toolkit's own layout of the line, drawing the same selection.
    QTextLayout reference(text, font);
    layOutUnwrapped(reference);
    QCOMPARE(layout->width(), reference.lineAt(0).horizontalAdvance());
    QImage expected(image.size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&expected);
        paintBackground(p, expected.rect(), pal);
        QTextCharFormat f;
        f.setBackground(kHighlight);
        reference.draw(&p, QPointF(margin, 0), {{from, to - from, f}});
    }
    const auto highlightedIn = [h](const QImage& im, int x) {
        for (int y = 0; y < h; ++y)
            if (im.pixelColor(x, y) == kHighlight)
                return true;
        return false;
    };
    std::vector<bool> selected(std::size_t(image.width()), false), near(std::size_t(image.width()), false);
    for (int x = 1; x + 1 < image.width(); ++x) {
        const bool l = highlightedIn(expected, x - 1), c = highlightedIn(expected, x), r = highlightedIn(expected, x + 1);
        selected[std::size_t(x)] = l && c && r;
        near[std::size_t(x)] = l || c || r;
    }
    int seen = 0;
    for (int x = margin; x < margin + int(layout->width()); ++x) {
        bool highlighted = false;
        for (int y = 0; y < h; ++y)
            highlighted = highlighted || image.pixelColor(x, y) == kHighlight;
        if (selected[std::size_t(x)])
            QVERIFY2(highlighted, qPrintable(QStringLiteral("column %1 is not highlighted").arg(x)));
        else if (!near[std::size_t(x)])
            QVERIFY2(!highlighted, qPrintable(QStringLiteral("column %1 is highlighted").arg(x)));
        seen += highlighted;
    }
    QVERIFY(seen > 0);
}

QTEST_MAIN(TestLinePaint)
#include "tst_linepaint.moc"

// A search's matches on a light and on a dark desktop: a tint of their own
// between the background and the selection, under a selected match the
// selection's colour, and the text's colour stays readable on the tint.
void TestLinePaint::matchesTinted_data()
{
    QTest::addColumn<QColor>("base");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("highlight");
    QTest::newRow("light") << QColor(255, 255, 255) << QColor(0, 0, 0) << QColor(48, 140, 198);
    QTest::newRow("dark") << QColor(32, 32, 32) << QColor(230, 230, 230) << QColor(61, 174, 233);
}
void TestLinePaint::matchesTinted()
{
    QFETCH(QColor, base);
    QFETCH(QColor, text);
    QFETCH(QColor, highlight);
    QPalette pal;
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Base, base);
        pal.setColor(group, QPalette::Text, text);
        pal.setColor(group, QPalette::Highlight, highlight);
        pal.setColor(group, QPalette::HighlightedText, base);
    }
    TextBuffer buffer;
    buffer.load(std::string_view("abc xyz abc xyz"));
    const QFont font = testFont(false);
    const auto advances = AdvanceCache::forFont(font);
    const auto layout = shapeLine(buffer.store(), 0, buffer.store().size(), 0, *advances);
    const int h = QFontMetrics(font).lineSpacing();
    const TextView::Matches matches{{0, 3}, {8, 3}};
    LineStyle style{pal, h, 5, *advances};
    style.matches = &matches;
    QImage image(int(layout->width()) + 20, h, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&image);
        paintBackground(p, image.rect(), pal);
        paintLine(p, *layout, QPointF(10, 0), style, 8, 11, CaretMark{});
    }
    // The top row holds no ink: only what lies under the text.
    const auto under = [&](std::size_t offset) {
        return image.pixelColor(int(10 + (layout->xOf(offset) + layout->xOf(offset + 1)) / 2), 0);
    };
    const QColor tint = under(1);
    QVERIFY(tint != base && tint != highlight);
    QCOMPARE(under(5), base);
    QCOMPARE(under(9), highlight);
    QVERIFY2(std::abs(tint.lightness() - text.lightness()) > 100,
             qPrintable(QStringLiteral("tint %1 under text %2").arg(tint.name(), text.name())));
}
