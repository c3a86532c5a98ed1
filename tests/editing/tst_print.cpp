// 打印 and 打印预览 to a PDF file, answered through the dialog hooks: the
// pages and the text on them as pdfinfo and pdftotext read them back.
#include "fonts.h"
#include "mainwindow.h"
#include "printpreview.h"
#include "qtext.h"
#include "testing.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QPageRanges>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return u"<%1 failed>"_s.arg(program);
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QString& pdf)
{
    const QRegularExpressionMatch m = QRegularExpression(u"Pages:\\s+(\\d+)"_s).match(run(u"pdfinfo"_s, {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The text of the pages, without the spaces and breaks the layout adds.
QString pdfText(const QString& pdf)
{
    return run(u"pdftotext"_s, {u"-enc"_s, u"UTF-8"_s, pdf, u"-"_s}).remove(QRegularExpression(u"\\s"_s));
}

QString squeezed(QString s) { return s.remove(QRegularExpression(u"\\s"_s)); }

// Each page's text, squeezed (pdftotext ends every page with a form feed).
QStringList pdfPageTexts(const QString& pdf)
{
    QStringList pages = run(u"pdftotext"_s, {u"-enc"_s, u"UTF-8"_s, pdf, u"-"_s}).split(u'\f');
    if (!pages.isEmpty() && squeezed(pages.last()).isEmpty())
        pages.removeLast();
    for (QString& p : pages)
        p = squeezed(p);
    return pages;
}

// Lines "第N行 line N", every seventh one long enough to wrap over two or
// three display lines (a page may start inside it), "\r\n" after each.
Text numberedLines(int lines)
{
    Text text;
    for (int i = 1; i <= lines; ++i) {
        text += T("第") + numberToText(i) + T("行 line ") + numberToText(i);
        if (i % 7 == 0)
            for (int k = 0; k < 40; ++k)
                text += " w" + numberToText(i) + "x" + numberToText(k);
        text += "\r\n";
    }
    return text;
}

// The bodies of printed pages, their head (the title) and foot taken off:
// "" for a page that lacks either.
QString bodyOf(const QString& page, const QString& title, int number, int pages)
{
    const QString foot = u"第%1页，共%2页"_s.arg(number).arg(pages);
    if (!page.startsWith(title) || !page.endsWith(foot))
        return {};
    return page.mid(title.size(), page.size() - title.size() - foot.size());
}

// Output to pdf, every page of the range from..to (both 0: all).
void printTo(QPrinter& p, const QString& pdf, int from = 0, int to = 0)
{
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(pdf);
    p.setPrintRange(from ? QPrinter::PageRange : QPrinter::AllPages);
    p.setFromTo(from, to);
}

// A page so low that it holds one line: a page for each line.
void lowPaper(QPrinter& p)
{
    p.setPageSize(QPageSize(QSizeF(40, 12), QPageSize::Millimeter));
    p.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

}  // namespace

class TestPrint : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        installFontSubstitutions();
        if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty() || QStandardPaths::findExecutable(u"pdfinfo"_s).isEmpty())
            QSKIP("pdftotext and pdfinfo (poppler-utils) are needed");
    }

    // lines of text, each "第N行 line N" and a long unbroken tail on the
    // first; how (key, menu command or preview) and the page count expected
    // at least and at most.
    void printToPdf_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("minPages");
        QTest::addColumn<int>("maxPages");
        QTest::newRow("one page by Ctrl+P") << 3 << u"Ctrl+P"_s << 1 << 1;
        QTest::newRow("several pages by Ctrl+P") << 300 << u"Ctrl+P"_s << 3 << 20;
        QTest::newRow("from the menu") << 300 << u"print"_s << 3 << 20;
        QTest::newRow("preview") << 300 << u"printPreview"_s << 3 << 20;
        QTest::newRow("empty document") << 0 << u"Ctrl+P"_s << 1 << 1;
    }
    void printToPdf()
    {
        QFETCH(int, lines);
        QFETCH(QString, how);
        QFETCH(int, minPages);
        QFETCH(int, maxPages);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(u"out.pdf"_s);
        MainWindow w;
        SHOW_WINDOW(w);
        Text text;
        // Wider than any page: it must wrap, not be cut.
        const QString longLine = QString(u"x"_s).repeated(400) + u"尾"_s;
        for (int i = 1; i <= lines; ++i)
            text += T("第") + numberToText(i) + T("行 line ") + numberToText(i) + (i == 1 ? fromQString(longLine) : Text()) + "\r\n";
        w.editor.setContent(text);
        const auto toPdf = [&pdf](QPrinter& p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(pdf);
        };
        int asked = 0;
        w.dialogs.answerPrint = [&](QPrinter& p) {
            ++asked;
            toPdf(p);
            return true;
        };
        // The preview prints through the print dialog, as its 打印 does.
        int previews = 0;
        w.dialogs.answerPreview = [&](PrintPreview& preview) {
            ++previews;
            preview.printButton()->click();
        };
        if (how.startsWith(u"Ctrl"_s))
            QTest::keySequence(w.editor.viewport(), QKeySequence(how));
        else
            w.runCommand(how.toStdString() == "print" ? cmd::Print : cmd::PrintPreview);
        QCOMPARE(asked, 1);
        QCOMPARE(previews, how == u"printPreview"_s ? 1 : 0);

        const int pages = pdfPages(pdf);
        QVERIFY2(pages >= minPages && pages <= maxPages, qPrintable(u"%1 pages"_s.arg(pages)));
        const QString printed = pdfText(pdf);
        QVERIFY2(printed.contains(u"新文件1"_s), "the title heads the pages");
        for (int p = 1; p <= pages; ++p)
            QVERIFY2(printed.contains(u"第%1页，共%2页"_s.arg(p).arg(pages)), qPrintable(u"footer of page %1"_s.arg(p)));
        if (lines > 0) {
            QVERIFY2(printed.contains(squeezed(longLine)), "the long line whole, wrapped");
            QVERIFY2(printed.contains(u"第%1行line%1"_s.arg(lines)), "the last line");
            // Every line once, in order.
            qsizetype at = 0;
            for (int i = 1; i <= lines; ++i) {
                at = printed.indexOf(u"line%1"_s.arg(i) + (i == 1 ? u"x"_s : u"第"_s), at);
                QVERIFY2(at >= 0, qPrintable(u"line %1"_s.arg(i)));
            }
        }
        // The editor's chosen font, not a zoomed one: zoom changes no page.
        if (lines == 300 && how == u"Ctrl+P"_s) {
            QTest::keySequence(w.editor.viewport(), QKeySequence(u"Ctrl+="_s));
            QTest::keySequence(w.editor.viewport(), QKeySequence(u"Ctrl+="_s));
            QTest::keySequence(w.editor.viewport(), QKeySequence(u"Ctrl+P"_s));
            QCOMPARE(pdfPages(pdf), pages);
        }
    }

    // Lines with tabs, Chinese and bytes that are no character come out on
    // paper each on one line, as the screen shows them: pdftotext -layout
    // reads every line back whole, in order, a box standing for the byte.
    void printedLinesStayWhole()
    {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(u"out.pdf"_s);
        MainWindow w;
        SHOW_WINDOW(w);
        const Text text = T("名称\t数量\t单价\r\n苹果\t12\t3.5\r\n\t\t缩进的行\r\nab\x80" "cd\t尾\r\nx") + std::string(1, '\0') +
                          T("y\t\tz\r\n");
        w.editor.setContent(text);
        w.dialogs.answerPrint = [&](QPrinter& p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(pdf);
            return true;
        };
        w.runCommand(cmd::Print);
        QStringList lines = run(u"pdftotext"_s, {u"-layout"_s, u"-enc"_s, u"UTF-8"_s, pdf, u"-"_s}).split(u'\n');
        for (QString& l : lines)
            l = squeezed(l);
        lines.removeAll(QString());
        // The head (title), the five lines, the foot.
        QVERIFY2(lines.size() == 7, qPrintable(lines.join(u" | "_s)));
        const QStringList expected = {u"名称数量单价"_s, u"苹果123.5"_s, u"缩进的行"_s, u"ab"_s, u"x"_s};
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(lines[i + 1].startsWith(expected[i]), qPrintable(lines.join(u" | "_s)));
        QVERIFY2(lines[4].endsWith(u"cd尾"_s) && lines[4].size() > 5, qPrintable(lines[4]));
        QVERIFY2(lines[5].endsWith(u"yz"_s) && lines[5].size() > 3, qPrintable(lines[5]));
    }

    // Colour emoji, which a PDF cannot hold as glyphs, are printed in
    // colour, where they stand on the line; the lines stay whole around them.
    void emojiPrintInColour()
    {
        if (QStandardPaths::findExecutable(u"pdftoppm"_s).isEmpty())
            QSKIP("pdftoppm (poppler-utils) is needed");
        QTemporaryDir dir;
        const QString pdf = dir.filePath(u"out.pdf"_s);
        MainWindow w;
        SHOW_WINDOW(w);
        w.editor.setContent(T("标题\r\n\r\n\r\na😀中文\t👍🏽b\r\n普通的一行\r\n"));
        w.dialogs.answerPrint = [&](QPrinter& p) {
            printTo(p, pdf);
            p.setPageSize(QPageSize(QPageSize::A5));
            return true;
        };
        w.runCommand(cmd::Print);
        QStringList lines = run(u"pdftotext"_s, {u"-layout"_s, u"-enc"_s, u"UTF-8"_s, pdf, u"-"_s}).split(u'\n');
        for (QString& l : lines)
            l = squeezed(l);
        lines.removeAll(QString());
        QVERIFY2(lines.contains(u"a中文b"_s) && lines.contains(u"普通的一行"_s), qPrintable(lines.join(u" | "_s)));

        QCOMPARE(run(u"pdftoppm"_s, {u"-r"_s, u"100"_s, u"-png"_s, u"-singlefile"_s, pdf, dir.filePath(u"page"_s)}), QString());
        const QImage page(dir.filePath(u"page.png"_s));
        QVERIFY(!page.isNull());
        // The emoji line is the fourth of the text: below the title band
        // and three lines, and well above the page's middle.
        const QRect area = colourfulArea(page);
        QVERIFY2(!area.isEmpty(), "no colour on the page");
        QVERIFY2(area.top() > page.height() / 20 && area.bottom() < page.height() / 3,
                 qPrintable(u"colour at %1..%2 of %3"_s.arg(area.top()).arg(area.bottom()).arg(page.height())));
        // Both emoji, the second past the Chinese and the tab.
        QVERIFY2(area.width() > 3 * area.height(), qPrintable(u"%1x%2"_s.arg(area.width()).arg(area.height())));
    }

    // Many pages, a page often starting inside a wrapped line: the pages
    // tile the text, every line once and in order, each page headed and
    // footed with its number and the count; a page in the middle holds
    // what it holds when printed alone, as a page range prints it. The
    // preview counts the same pages, drawing only those looked at.
    void manyPages()
    {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(u"all.pdf"_s);
        MainWindow w;
        SHOW_WINDOW(w);
        const Text text = numberedLines(1500);
        w.editor.setContent(text);
        w.dialogs.answerQuestion = [](const Text& q) -> bool {
            qWarning("asked: %s", qPrintable(Q(q)));
            return false;
        };
        w.dialogs.answerPrint = [&](QPrinter& p) {
            printTo(p, pdf);
            return true;
        };
        w.runCommand(cmd::Print);
        const int pages = pdfPages(pdf);
        QVERIFY2(pages >= 20, qPrintable(u"%1 pages"_s.arg(pages)));
        const QStringList texts = pdfPageTexts(pdf);
        QCOMPARE(texts.size(), pages);
        QString bodies;
        for (int p = 1; p <= pages; ++p) {
            const QString body = bodyOf(texts[p - 1], u"新文件1"_s, p, pages);
            QVERIFY2(!body.isEmpty(), qPrintable(u"page %1: %2"_s.arg(p).arg(texts[p - 1].left(200))));
            bodies += body;
        }
        QCOMPARE(bodies, squeezed(Q(text)));

        // A middle page alone, by a page range.
        const int middle = pages / 2;
        const QString one = dir.filePath(u"one.pdf"_s);
        w.dialogs.answerPrint = [&](QPrinter& p) {
            printTo(p, one, middle, middle);
            return true;
        };
        w.runCommand(cmd::Print);
        QCOMPARE(pdfPages(one), 1);
        QCOMPARE(pdfPageTexts(one).value(0), texts[middle - 1]);
        QCOMPARE(squeezed(run(u"pdftotext"_s, {u"-f"_s, QString::number(middle), u"-l"_s, QString::number(middle),
                                                u"-enc"_s, u"UTF-8"_s, pdf, u"-"_s})),
                 texts[middle - 1]);

        int previews = 0;
        w.dialogs.answerPreview = [&](PrintPreview& preview) {
            ++previews;
            preview.show();
            QTRY_VERIFY(preview.pagesDrawn() > 0);
            QTRY_VERIFY(preview.counted());
            QCOMPARE(preview.pageCount(), pages);
            QCOMPARE(preview.statusText(), u"共 %1 页"_s.arg(pages));
            preview.showPage(pages / 2);
            QTRY_COMPARE(preview.currentPage(), pages / 2);
            QVERIFY2(preview.pagesDrawn() < 20, qPrintable(u"%1 pages drawn"_s.arg(preview.pagesDrawn())));
        };
        w.runCommand(cmd::PrintPreview);
        QCOMPARE(previews, 1);
    }

    // A page range prints just its pages, numbered as in the whole print; a
    // range past the end is cut there, one wholly past it prints nothing
    // and says why; several ranges print the pages in them.
    void pageRange_data()
    {
        QTest::addColumn<QString>("range");  // P stands for the page count
        QTest::addColumn<QList<int>>("expected");  // negative: from the end, -1 the last
        QTest::newRow("pages 3 to 5") << u"3-5"_s << QList<int>{3, 4, 5};
        QTest::newRow("the first page") << u"1"_s << QList<int>{1};
        QTest::newRow("past the last page") << u"P-100"_s << QList<int>{-1};
        QTest::newRow("wholly past the last page") << u"100-120"_s << QList<int>{};
        QTest::newRow("several ranges") << u"2,4-5,P"_s << QList<int>{2, 4, 5, -1};
    }
    void pageRange()
    {
        QFETCH(QString, range);
        QFETCH(QList<int>, expected);
        QTemporaryDir dir;
        const QString all = dir.filePath(u"all.pdf"_s), part = dir.filePath(u"part.pdf"_s);
        MainWindow w;
        SHOW_WINDOW(w);
        w.editor.setContent(numberedLines(600));
        w.dialogs.answerPrint = [&](QPrinter& p) {
            printTo(p, all);
            return true;
        };
        w.runCommand(cmd::Print);
        const int pages = pdfPages(all);
        QVERIFY(pages >= 8 && pages < 100);
        QStringList messages;
        w.dialogs.answerMessage = [&](const Text& t, const Text&) { messages << Q(t); };
        w.dialogs.answerPrint = [&](QPrinter& p) {
            printTo(p, part);
            p.setPrintRange(QPrinter::PageRange);
            p.setPageRanges(QPageRanges::fromString(QString(range).replace(u"P"_s, QString::number(pages))));
            return true;
        };
        w.runCommand(cmd::Print);
        if (expected.isEmpty()) {
            QVERIFY(!QFile::exists(part));
            QCOMPARE(messages.size(), 1);
            QVERIFY2(messages[0].contains(QString::number(pages)), qPrintable(messages[0]));
            return;
        }
        QVERIFY(messages.isEmpty());
        const QStringList whole = pdfPageTexts(all), printed = pdfPageTexts(part);
        QCOMPARE(printed.size(), expected.size());
        for (int k = 0; k < expected.size(); ++k)
            QCOMPARE(printed[k], whole[(expected[k] < 0 ? pages + 1 + expected[k] : expected[k]) - 1]);
    }

    // More than 2,000 pages to print whole asks first, and no prints
    // nothing; a page range of such a document is not asked about. Low
    // paper makes a page of every line. (Yes is left out: the PDF writer
    // takes over a minute for 2,000 pages in the checked build.)
    void longPrintAsks_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("expectedPages");
        QTest::newRow("all, answered no") << 0 << 0 << 1 << 0;
        QTest::newRow("a range, not asked") << 2000 << 2003 << 0 << 4;
    }
    void longPrintAsks()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, questions);
        QFETCH(int, expectedPages);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(u"out.pdf"_s);
        MainWindow w;
        SHOW_WINDOW(w);
        Text text;
        for (int i = 1; i <= 2100; ++i)
            text += "L" + numberToText(i) + "\r\n";
        w.editor.setContent(text);
        QStringList asked;
        w.dialogs.answerMessage = [&](const Text& t, const Text&) { asked << Q(t); };
        w.dialogs.answerQuestion = [&](const Text& q) {
            asked << Q(q);
            return false;
        };
        w.dialogs.answerPrint = [&](QPrinter& p) {
            lowPaper(p);
            printTo(p, pdf, from, to);
            return true;
        };
        w.runCommand(cmd::Print);
        QCOMPARE(asked.size(), questions);
        if (questions)
            QVERIFY2(QRegularExpression(u"共 (\\d+) 页"_s).match(asked[0]).captured(1).toInt() > 2000, qPrintable(asked[0]));
        if (expectedPages == 0) {
            QVERIFY(!QFile::exists(pdf));
            return;
        }
        QCOMPARE(pdfPages(pdf), expectedPages);
        QVERIFY(pdfText(pdf).contains(u"第%1页"_s.arg(from)));
    }

    void cancelPrintsNothing()
    {
        QTemporaryDir dir;
        MainWindow w;
        SHOW_WINDOW(w);
        w.editor.setContent("text");
        int asked = 0;
        w.dialogs.answerPrint = [&](QPrinter& p) {
            ++asked;
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(dir.filePath(u"out.pdf"_s));
            return false;
        };
        QTest::keySequence(w.editor.viewport(), QKeySequence(u"Ctrl+P"_s));
        QCOMPARE(asked, 1);
        QVERIFY(!QFile::exists(dir.filePath(u"out.pdf"_s)));
    }
};

QTEST_MAIN(TestPrint)
#include "tst_print.moc"
