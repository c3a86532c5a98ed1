// The text is drawn in the desktop's colours, light or dark, unless a colour
// was chosen for it; measured on the drawn pixels.
#include "editor.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <map>

class TestPalette : public QObject {
    Q_OBJECT
private slots:
    void textIsReadableOnThePalette_data();
    void textIsReadableOnThePalette();
};

namespace {

// A fixed dark palette. The test sets it, then compares the window's Base colour and the grabbed
// paper against this same function, so both always agree.
QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    p.setColor(QPalette::Base, QColor(0x3D, 0x3D, 0x3D));
    p.setColor(QPalette::Text, QColor(0xE6, 0xE6, 0xE6));
    p.setColor(QPalette::Highlight, QColor(0x2A, 0x82, 0xDA));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

// Relative luminance and contrast ratio as WCAG 2 defines them.
double luminance(QColor c)
{
    // Linearises one sRGB channel given in 0..1. For example, 0.5 gives ((0.5+0.055)/1.055)^2.4,
    // about 0.214.
    const auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

double contrast(QColor a, QColor b)
{
    const double x = luminance(a), y = luminance(b);
    // The lighter luminance always goes on top, so argument order does not matter: white on black
    // gives 1.05/0.05 = 21, and equal colours give 1.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The paper is the commonest pixel; the ink the pixel that stands out most.
std::pair<QColor, QColor> paperAndInk(const QImage& image)
{
    // Counts exact RGB values, so each antialiasing shade of the glyph edges is its own entry.
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb paper = 0;
    int most = 0;
    // Strict > keeps the first of equally common colours, which in the map's ascending QRgb order
    // is the lowest value.
    for (const auto& [rgb, n] : counts)
        if (n > most)
            paper = rgb, most = n;
    // The ink starts as the paper (contrast 1) and is replaced only by a strictly higher contrast,
    // so a one-colour image gives ink equal to paper.
    QColor ink = QColor::fromRgb(paper);
    for (const auto& [rgb, n] : counts)
        if (contrast(QColor::fromRgb(rgb), QColor::fromRgb(paper)) > contrast(ink, QColor::fromRgb(paper)))
            ink = QColor::fromRgb(rgb);
    return {QColor::fromRgb(paper), ink};
}

}  // namespace

void TestPalette::textIsReadableOnThePalette_data()
{
    QTest::addColumn<bool>("darkFirst");
    QTest::newRow("dark from the start") << true;
    QTest::newRow("dark after the start") << false;
}

void TestPalette::textIsReadableOnThePalette()
{
    QFETCH(bool, darkFirst);
    const QPalette light = QApplication::palette();
    if (darkFirst)
        QApplication::setPalette(darkPalette());
    {
        QWidget window;
        window.resize(320, 120);
        Editor editor(&window);
        editor.move(QRect(0, 0, 320, 120));
        TextBuffer buffer;
        buffer.setText(Text("\xD6\xD0\xCE\xC4 Text \xCE\xC4\xD7\xD6 abc"));  // 中文 Text 文字 abc
        editor.showBuffer(&buffer);
        CharFormat f = editor.charFormat();
        f.faceName = Text("\xCB\xCE\xCC\xE5");  // 宋体
        f.pointSize = 12;
        f.color = kAutomaticColor;  // as at the start and after 缺省字体
        editor.setCharFormat(f);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // In this row the palette changes while the editor is already shown, so the editor has to
        // follow a live palette change.
        if (!darkFirst)
            QApplication::setPalette(darkPalette());
        // The palette reaches the window asynchronously; QTRY polls until it has arrived.
        QTRY_COMPARE(window.palette().color(QPalette::Base), darkPalette().color(QPalette::Base));
        const auto [paper, ink] = paperAndInk(window.grab().toImage());
        QCOMPARE(paper, darkPalette().color(QPalette::Base));
        // 4.5 is the WCAG 2 minimum for normal text; on failure the message names both colours.
        QVERIFY2(contrast(paper, ink) >= 4.5, qPrintable(ink.name() + QStringLiteral(" on ") + paper.name()));

        // A chosen colour still wins.
        f.color = 0x0000FF;  // red, as 0x00BBGGRR
        editor.setCharFormat(f);
        const auto [paper2, chosen] = paperAndInk(window.grab().toImage());
        Q_UNUSED(paper2);
        // The ink is the pixel with the highest contrast against the dark paper, so fully coloured
        // glyph pixels must come out exactly red.
        QCOMPARE(chosen, QColor(Qt::red));
    }
    QApplication::setPalette(light);
}

QTEST_MAIN(TestPalette)
#include "tst_palette.moc"
