// 打印 and 打印预览 to a PDF file, answered through the dialog hooks: the
// pages and the text on them as pdfinfo and pdftotext read them back.
#include "fonts.h"
#include "mainwindow.h"
#include "qtext.h"
#include "testing.h"

#include <QKeySequence>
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
        w.dialogs.answerPreview = [&](QPrinter& p, const std::function<void(QPrinter&)>& paint) {
            ++asked;
            toPdf(p);
            paint(p);
        };
        if (how.startsWith(u"Ctrl"_s))
            QTest::keySequence(w.editor.viewport(), QKeySequence(how));
        else
            w.runCommand(how.toStdString() == "print" ? cmd::Print : cmd::PrintPreview);
        QCOMPARE(asked, 1);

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
