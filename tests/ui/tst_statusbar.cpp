// The status bar's document panel keeps its 70 pixels and grows to fit a
// longer text instead of cutting it.
#include "fonts.h"
#include "qtext.h"
#include "statusbar.h"

#include <QFontMetrics>
#include <QTest>
#include <QWidget>

class TestStatusBar : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installFontSubstitutions(); }

    void documentPanelFitsItsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("short") << QStringLiteral("文章：1/1");
        QTest::newRow("thousands") << QStringLiteral("文章：1001/1001");
        QTest::newRow("more") << QStringLiteral("文章：100000/100000");
    }
    void documentPanelFitsItsText()
    {
        QFETCH(QString, text);
        QWidget window;
        window.resize(600, 40);
        StatusBar bar(&window);
        bar.move(QRect(0, 0, 600, 20));
        window.show();
        bar.setPanelText(0, fromQString(text));
        const int needed = QFontMetrics(songFontPixels(12)).horizontalAdvance(text);
        QVERIFY2(bar.panelWidth(0) > needed, qPrintable(QStringLiteral("%1 <= %2").arg(bar.panelWidth(0)).arg(needed)));
        QVERIFY(bar.panelWidth(0) >= 70);
        if (needed + 10 < 70)
            QCOMPARE(bar.panelWidth(0), 70);
        // Back to a short text: back to 70.
        bar.setPanelText(0, fromQString(QStringLiteral("文章：1/1")));
        QCOMPARE(bar.panelWidth(0), 70);
    }
};

QTEST_MAIN(TestStatusBar)
#include "tst_statusbar.moc"
