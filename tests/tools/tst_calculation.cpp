// The calculate command: the column report as a function over the cases that
// tell its rules apart, then the command on the real window with the real
// script engine, clipboard and help box, runaway scripts included.
#include "calculation.h"
#include "clipboard.h"
#include "fileops.h"
#include "fonts.h"
#include "linebreak.h"
#include "textstore.h"
#include "mainwindow.h"
#include "qtext.h"
#include "testing.h"

#include <QKeySequence>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Status panel 1 text that a column sum leaves in place; failure rows instead expect the "表达式有误"
// text.
const QString kHint = u"请先选定或在空文档中输入表达式，如 (23-16)*2，然后计算"_s;
// The help box after a failed expression, with LF breaks as Window::messages stores it;
// QString(20, ' ') indents the example line by twenty spaces.
const QString kHelp = u"1、请先输入表达式并选中，然后计算。如：\n\n"_s + QString(20, u' ')
    + u"(1234+5678)*90/100=\n\n2、如果文档中只有一个表达式，无须选中即可计算。   \n"
      "等号可以省略。计算结果被自动保存在剪贴板上。\n\n"
      "3、在一个新建文档中，每行一个数字加回车，无须\n任何运算符号，可以得到求和值及平均值。"_s;

// The expected column report with LF breaks, which callers change to CR LF before comparing. For
// count 2, sum 12.5 and average 6.25 it gives the block that columnSumOnWindow sees appended.
QString report(const QString& count, const QString& sum, const QString& average)
{
    return u"\n有效数据 %1 个\n◆求和：\n ＝ %2\n\n◆平均值：\n ＝ %3\n"_s.arg(count, sum, average);
}

// "Ctrl+M" is typed into the editor, "#20" clicks toolbar button 20, "run"
// runs the command directly.
void trigger(MainWindow& w, const QString& how)
{
    // For "#20", mid(1) gives "20" and toInt gives 20. Any string that neither starts with # nor
    // equals "run" is parsed as a key sequence and sent to the editor's viewport.
    if (how.startsWith(u'#'))
        QTest::mouseClick(w.host.toolButtonWidget(how.mid(1).toInt()), Qt::LeftButton);
    else if (how == u"run"_s)
        w.runCommand("calculate");
    else
        QTest::keySequence(w.editor.viewport(), QKeySequence(how));
}

// A window whose help box is answered by recording it.
struct Window {
    // Each test builds its own window, so script-engine names, clipboard use and recorded messages
    // do not carry over between rows.
    MainWindow w;
    // Holds the files opened through openSaved and keepsLineBreaks, and is removed together with
    // the Window.
    QTemporaryDir dir;
    QStringList messages;  // "title|text"

    Window()
    {
        // CR LF in the message is turned into LF so it compares equal to kHelp.
        w.dialogs.answerMessage = [this](const Text& text, const Text& title) {
            messages << Q(title) + u'|' + Q(replaceText(text, "\r\n", "\n"));
        };
    }

    // The current (empty) tab takes a saved file's text and path.
    void openSaved(const Text& text)
    {
        // The temporary path goes through the platform's file-name encoding and pathFromNative, so
        // it can be compared with the path the document reports.
        const Text path = pathFromNative(QFile::encodeName(dir.filePath(u"saved.txt"_s)).toStdString());
        QVERIFY(writeFileChecked(path, text).ok);
        // The open dialog is answered with this one path, so the "open" command loads it into the
        // current tab without asking.
        w.dialogs.answerOpen = [path] { return TextList{path}; };
        w.runCommand("open");
        QCOMPARE(w.docs.currentDocument().path(), path);
        QCOMPARE(w.editor.content(), text);
    }
};

// How a runaway script ends.
enum Outcome { Failed, TooLong, Either };

}  // namespace

class TestCalculation : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installFontSubstitutions(); }

    void columnSumReport_data()
    {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("sum");
        QTest::addColumn<QString>("average");
        QTest::newRow("non-numbers skipped") << u"10\nabc\n2.5"_s << u"2"_s << u"12.5"_s << u"6.25"_s;
        QTest::newRow("fractions add up") << u"12.5\n7\n3.25\n100\n0.5\n0.5"_s << u"6"_s << u"123.75"_s
                                          << u"20.625"_s;
        QTest::newRow("no binary noise") << u"0.1\n0.2"_s << u"2"_s << u"0.3"_s << u"0.15"_s;
        QTest::newRow("negatives") << u"-3\n-4.5"_s << u"2"_s << u"-7.5"_s << u"-3.75"_s;
        // 0.0000001 itself is not counted while 0.00000011 is, so the cut-off value is excluded.
        QTest::newRow("threshold itself not valid") << u"0.0000001\n5"_s << u"1"_s << u"5"_s << u"5"_s;
        QTest::newRow("just above the threshold") << u"0.00000011\n1"_s << u"2"_s << u"1.00000011"_s
                                                  << u"0.500000055"_s;
        QTest::newRow("full-width digits and units") << u"１２\n12kg\n-"_s << u"2"_s << u"24"_s << u"12"_s;
        QTest::newRow("thousands separators") << u"1,000\n1，000\n１，２５０.５"_s << u"3"_s << u"3250.5"_s
                                              << u"1083.5"_s;
        QTest::newRow("currency and units") << u"¥20\n20元\n￥ 1,000.5\n-$3\n12kg"_s << u"5"_s << u"1049.5"_s
                                            << u"209.9"_s;
        // "1,5" and "1,0000" stop at the comma and count as 1 each, while "2,000,000" reads as
        // 2000000. The sum is 2000002 and the average is 2000002/3, printed as 666667.3333333.
        QTest::newRow("a comma that separates no thousands ends the number")
            << u"1,5\n1,0000\n2,000,000"_s << u"3"_s << u"2000002"_s << u"666667.3333333"_s;
        // 1e400 and -1e400 overflow to infinity and are skipped, leaving only 3.
        QTest::newRow("infinite lines skipped") << u"1e400\n-1e400\n3"_s << u"1"_s << u"3"_s << u"3"_s;
        QTest::newRow("empty lines skipped") << u"\n3\n\n"_s << u"1"_s << u"3"_s << u"3"_s;
        // The average is printed with 13 significant digits, so 4/3 shows as 1.333333333333.
        QTest::newRow("average as a real") << u"1\n1\n2"_s << u"3"_s << u"4"_s << u"1.333333333333"_s;
        QTest::newRow("no valid line") << u"a\nb"_s << u"0"_s << u"0"_s << u"0"_s;
        QTest::newRow("past 32 bits") << u"2000000000\n2000000000\n2000000000"_s << u"3"_s << u"6000000000"_s
                                      << u"2000000000"_s;
        // 1e300 is past any integer range; the sum and the average come out in exponent form.
        QTest::newRow("past 64 bits") << u"1e300\n1"_s << u"2"_s << u"1e+300"_s << u"5e+299"_s;
    }
    void columnSumReport()
    {
        QFETCH(QString, lines);
        QFETCH(QString, count);
        QFETCH(QString, sum);
        QFETCH(QString, average);
        // The LF input becomes CR LF and is split on CR LF, one list item per line, and the
        // expected report gets CR LF breaks too.
        QCOMPARE(Q(::columnSumReport(splitText(withCrLf(lines), "\r\n"))), report(count, sum, average).replace(u"\n"_s, u"\r\n"_s));
    }

    // Read a part at a time from the buffer's own bytes, the lines and the
    // sum are those of the whole text with CR LF breaks.
    void columnTotalsInParts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("partSize");
        QByteArray many;
        // 200 values of i*0.37 with up to 10 significant digits. Lines where i is a multiple of 3
        // end in CR LF and the rest in LF, so 64-byte parts split both kinds of break at varied
        // places.
        for (int i = 0; i < 200; ++i)
            many += QByteArray::number(i * 0.37, 'g', 10) + (i % 3 ? "\n" : "\r\n");
        QTest::newRow("empty") << QByteArray() << 1;
        QTest::newRow("one line") << QByteArray("12") << 1;
        QTest::newRow("break at the end") << QByteArray("12\n") << 1;
        QTest::newRow("blank lines") << QByteArray("\n3\n\n\r\n") << 1;
        QTest::newRow("no final break") << QByteArray("1\r\n2\n3") << 2;
        // A lone CR counts as a break here; withLineBreaks turns it into CR LF for the expected
        // lines.
        QTest::newRow("lone CR") << QByteArray("1\r2\n3\r") << 1;
        // A lead byte before a break takes its CR: the line goes on.
        QTest::newRow("lead byte before a break") << QByteArray("5\xB0\r\n7\n\xB0\n9\n2") << 1;
        QTest::newRow("many lines, the sum in order") << many << 64;
    }
    void columnTotalsInParts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, partSize);
        const std::string b = bytes.toStdString();
        // The expected lines come from the whole text with every break normalised to CR LF.
        const TextList lines = splitText(withLineBreaks(b, "\r\n"), "\r\n");
        const TextStore store{std::string(b)};
        // A part size of 1 puts a part boundary after every byte, so a CR and its LF, or a lead
        // byte and the next byte, always fall into different parts.
        const std::optional<ColumnTotals> totals = columnTotals(store.freeze(), {}, std::size_t(partSize));
        QVERIFY(totals);
        QCOMPARE(totals->lines, long(lines.size()));
        QCOMPARE(Q(totals->report()), Q(::columnSumReport(lines)));
    }

    // The report goes to the end whatever is selected, in one undo step;
    // clipboard and hint stay.
    void columnSumOnWindow()
    {
        Window f;
        SHOW_WINDOW(f.w);
        Editor& e = f.w.editor;
        e.setContent(withCrLf(u"10\nabc\n2.5"_s));
        // A selection inside the text does not change where the report goes.
        e.setSelection(1, 4);
        setClipboardText("untouched");
        trigger(f.w, u"Ctrl+M"_s);
        QCOMPARE(e.content(), withCrLf(u"10\nabc\n2.5"_s + report(u"2"_s, u"12.5"_s, u"6.25"_s)));
        QCOMPARE(e.selectionLength(), 0L);
        // The selection is collapsed and the caret ends after the appended report.
        QCOMPARE(e.caretPosition(), e.contentLength());
        QCOMPARE(clipboardText(), Text("untouched"));
        QCOMPARE(Q(f.w.status.panelText(1)), kHint);
        QVERIFY(f.messages.isEmpty());
        // A single Ctrl+Z removes the whole report, which shows it was one undo step.
        QTest::keyClick(e.viewport(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(e.content(), withCrLf(u"10\nabc\n2.5"_s));
    }

    void expression_data()
    {
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("text");
        // The -1 row value skips setSelection, so the command sees the whole text.
        QTest::addColumn<int>("selStart");  // -1: nothing selected
        QTest::addColumn<int>("selLength");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("result");
        QTest::newRow("selection in a saved document")
            << true << u"a\n(23-16)*2\nb"_s << 2 << 9 << u"Ctrl+M"_s << u"a\n(23-16)*2 = 14\nb"_s << u"14"_s;
        QTest::newRow("selection in a one-line new document")
            << false << u"(23-16)*2"_s << 0 << 9 << u"#20"_s << u"(23-16)*2 = 14"_s << u"14"_s;
        // An unsaved document of two lines is summed even though a selection exists. Its empty
        // result with ◆ in `after` sends expression() down the sum path.
        QTest::newRow("selection in a several-line new document sums instead")
            << false << u"1\n2"_s << 0 << 1 << u"run"_s << u"1\n2"_s + report(u"2"_s, u"3"_s, u"1.5"_s) << QString();
        // Only the single trailing = is dropped: (1234+5678)*90/100 = 6912*0.9 = 6220.8.
        QTest::newRow("whole saved text, one = dropped")
            << true << u"(1234+5678)*90/100="_s << -1 << 0 << u"run"_s << u"(1234+5678)*90/100 = 6220.8"_s
            << u"6220.8"_s;
        // A saved document is never summed; its three lines evaluate as one expression whose value
        // is 3.
        QTest::newRow("saved column is one expression")
            << true << u"1\n2\n3"_s << -1 << 0 << u"run"_s << u"1\n2\n3 = 3"_s << u"3"_s;
        QTest::newRow("single line") << false << u"5"_s << -1 << 0 << u"run"_s << u"5 = 5"_s << u"5"_s;
        QTest::newRow("one line and a break") << false << u"0.1+0.2\n"_s << -1 << 0 << u"run"_s << u"0.1+0.2\n = 0.3"_s
                                              << u"0.3"_s;
        QTest::newRow("string value") << false << u"'中'+'文'"_s << -1 << 0 << u"run"_s << u"'中'+'文' = 中文"_s
                                      << u"中文"_s;
        // Arithmetic as people write it.
        QTest::newRow("power") << true << u"2^10"_s << -1 << 0 << u"run"_s << u"2^10 = 1024"_s << u"1024"_s;
        // -2^2 is -(2^2) = -4 and 2^-1 is 0.5, so the total is -3.5.
        QTest::newRow("power of a sign") << true << u"-2^2+2^-1"_s << -1 << 0 << u"run"_s << u"-2^2+2^-1 = -3.5"_s
                                         << u"-3.5"_s;
        // Full-width brackets, × and ÷ become their ASCII forms: 19*3/2 = 28.5.
        QTest::newRow("full-width operators") << true << u"（12+7）×3÷2="_s << -1 << 0 << u"run"_s
                                              << u"（12+7）×3÷2 = 28.5"_s << u"28.5"_s;
        QTest::newRow("full-width digits and signs") << true << u"１２－２＋３"_s << -1 << 0 << u"run"_s
                                                     << u"１２－２＋３ = 13"_s << u"13"_s;
        QTest::newRow("functions") << true << u"sqrt(16)+1"_s << -1 << 0 << u"run"_s << u"sqrt(16)+1 = 5"_s
                                   << u"5"_s;
        // The parts are 3, 1, 2, 3, 3 and 1, which add up to 13.
        QTest::newRow("more functions") << true << u"log(1000)+ln(e)+abs(-2)+round(2.5)+floor(pi)+ceil(0.1)"_s << -1
                                        << 0 << u"run"_s
                                        << u"log(1000)+ln(e)+abs(-2)+round(2.5)+floor(pi)+ceil(0.1) = 13"_s
                                        << u"13"_s;
        // A % with no operand after it is a percentage: 200*0.15 = 30. In "10%3" an operand
        // follows, so it stays a remainder.
        QTest::newRow("percentage") << true << u"200*15%"_s << -1 << 0 << u"run"_s << u"200*15% = 30"_s << u"30"_s;
        QTest::newRow("percentage then more") << true << u"50% * 4 + 1"_s << -1 << 0 << u"run"_s
                                              << u"50% * 4 + 1 = 3"_s << u"3"_s;
        QTest::newRow("remainder stays") << true << u"10%3"_s << -1 << 0 << u"run"_s << u"10%3 = 1"_s << u"1"_s;
        // ^ and × inside quotes are left as they are; the string concatenation gives "2^3×1".
        QTest::newRow("strings untouched") << true << u"'2^3×'+1"_s << -1 << 0 << u"run"_s << u"'2^3×'+1 = 2^3×1"_s
                                           << u"2^3×1"_s;
        QTest::newRow("no binary noise") << true << u"0.1+0.2"_s << -1 << 0 << u"run"_s << u"0.1+0.2 = 0.3"_s
                                         << u"0.3"_s;
        // Failures change nothing: the text and the clipboard stay, panel 1
        // says why, the help box comes.
        QTest::newRow("empty document") << false << QString() << -1 << 0 << u"run"_s << QString() << QString();
        // Dropping only one of the two = signs leaves "1+1=", which fails to evaluate.
        QTest::newRow("only one = dropped") << false << u"1+1=="_s << -1 << 0 << u"run"_s << u"1+1=="_s << QString();
        // The trailing space means = is not the last byte, so it is kept and evaluation fails.
        QTest::newRow("= not the last byte") << false << u"1+1= "_s << -1 << 0 << u"run"_s << u"1+1= "_s << QString();
        QTest::newRow("no text form") << true << u"[1,2]"_s << -1 << 0 << u"run"_s << u"[1,2]"_s << QString();
        QTest::newRow("failed selection") << true << u"a\n1+*2\nb"_s << 2 << 4 << u"Ctrl+M"_s << u"a\n1+*2\nb"_s
                                          << QString();
    }
    void expression()
    {
        QFETCH(bool, saved);
        QFETCH(QString, text);
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        QFETCH(QString, how);
        QFETCH(QString, after);
        QFETCH(QString, result);
        Window f;
        SHOW_WINDOW(f.w);
        if (saved)
            f.openSaved(withCrLf(text));
        else
            f.w.editor.setContent(withCrLf(text));
        if (selStart >= 0)
            f.w.editor.setSelection(selStart, selLength);
        const TextBuffer& buffer = f.w.docs.currentDocument().buffer();
        // Modified and undo state from before the command, which a failure must leave exactly as
        // it was.
        const bool modifiedBefore = buffer.isModified();
        const bool couldUndo = buffer.canUndo();
        setClipboardText("before");
        trigger(f.w, how);

        QCOMPARE(Q(f.w.editor.content()), Q(withCrLf(after)));
        // An empty result with no ◆ in `after` marks a failure row; sum rows always carry ◆ in
        // their report.
        if (result.isEmpty() && !after.contains(u'◆')) {
            QCOMPARE(buffer.isModified(), modifiedBefore);
            QCOMPARE(buffer.canUndo(), couldUndo);
            QCOMPARE(clipboardText(), Text("before"));
            QCOMPARE(Q(f.w.status.panelText(1)), u"计算结果：表达式有误"_s);
            QCOMPARE(f.messages, QStringList{u"提示信息|"_s + kHelp});
            return;
        }
        // Rows on unsaved documents of two or more lines check only that clipboard, hint and
        // messages stay as they were.
        const bool summed = !saved && splitText(withCrLf(text), "\r\n").size() >= 2;
        if (summed) {
            QCOMPARE(clipboardText(), Text("before"));
            QCOMPARE(Q(f.w.status.panelText(1)), kHint);
            QVERIFY(f.messages.isEmpty());
            return;
        }
        // A successful evaluation puts its result on the clipboard and shows it in panel 1.
        QCOMPARE(Q(clipboardText()), result);
        QCOMPARE(Q(f.w.status.panelText(1)), u"计算结果："_s + result);
        QVERIFY(f.messages.isEmpty());
    }

    // A saved file with a lone LF among CR LF: the result is added with the
    // text's breaks as they were; a failure leaves it unmodified.
    void keepsLineBreaks_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("after");
        // 1+2*3 = 7; the LF and the CR LF inside the text are kept as they were.
        QTest::newRow("whole text") << QByteArray("1+\n2\r\n*3=") << QByteArray("1+\n2\r\n*3 = 7");
        // The text ends in a break, so " = 3" comes after it on a line of its own.
        QTest::newRow("ending in a break") << QByteArray("1+\n2\r\n") << QByteArray("1+\n2\r\n = 3");
        QTest::newRow("failure") << QByteArray("1+\n*\r\n") << QByteArray("1+\n*\r\n");
    }
    void keepsLineBreaks()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, after);
        Window f;
        const Text path = pathFromNative(QFile::encodeName(f.dir.filePath(u"mixed.txt"_s)).toStdString());
        QVERIFY(writeFileChecked(path, fromBytes(bytes)).ok);
        f.w.dialogs.answerOpen = [path] { return TextList{path}; };
        f.w.runCommand("open");
        f.w.runCommand("calculate");
        const TextBuffer& buffer = f.w.docs.currentDocument().buffer();
        QCOMPARE(B(buffer.bytes()), after);
        // The document counts as modified only when its bytes changed, so a failure leaves it
        // unmodified.
        QCOMPARE(buffer.isModified(), after != bytes);
    }

    // The engine outlives each command: names stay defined.
    void namesLastWhileTheWindowLives()
    {
        Window f;
        // Defining x in one command and using it in the next shows the engine keeps its names
        // between commands: 5*2 = 10.
        f.w.editor.setContent("x=5");
        f.w.runCommand("calculate");
        f.w.editor.setContent("x*2");
        f.w.runCommand("calculate");
        QCOMPARE(f.w.editor.content(), Text("x*2 = 10"));
    }

    // A text of megabytes is no expression: refused before the engine sees
    // it, with its own message, nothing changed (a file of numbers opened
    // from disk, selected or not).
    void longTextIsNoExpression()
    {
        Window f;
        SHOW_WINDOW(f.w);
        QVERIFY(setClipboardText("before").ok);
        Text text;
        // "1+" is appended until the text exceeds kLongestExpression, then a final "1" keeps it
        // well formed, so only its length is wrong.
        while (text.size() <= kLongestExpression)
            text += "1+";
        text += "1";
        f.openSaved(text);
        // Each pass clears the recorded messages first, so every run must show exactly one box,
        // once with no selection and once with all selected.
        for (const bool selected : {false, true}) {
            f.messages.clear();
            if (selected)
                f.w.editor.selectAll();
            f.w.runCommand("calculate");
            QCOMPARE(f.messages.size(), 1);
            QVERIFY(f.messages[0].contains(u"太长"_s));
            QCOMPARE(Q(f.w.status.panelText(1)), u"计算结果：表达式太长"_s);
            QVERIFY(f.w.editor.content() == text);
            QVERIFY(!f.w.docs.currentDocument().buffer().isModified());
            QCOMPARE(clipboardText(), Text("before"));
        }
    }

    // Scripts that would never end, exhaust memory or crash the engine come
    // back as a failed evaluation (within the time limit) that leaves the
    // document and the clipboard as they were, and the next expression is
    // evaluated as usual. A value too long for the document (over 1 MB) is
    // refused with its own message.
    void runawayScripts_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("outcome");
        QTest::newRow("endless loop") << u"while(true){}"_s << int(Failed);
        QTest::newRow("endless recursion") << u"function f(){return f()+1} f()"_s << int(Failed);
        // The engine may build this within the time limit (then it is too
        // long) or run out of time or memory first (a plain failure).
        QTest::newRow("huge string") << u"'x'.repeat(2**29)"_s << int(Either);
        // Thirty million characters, far past the document's limit, so this row always expects the
        // too-long message.
        QTest::newRow("long result") << u"'x'.repeat(3e7)"_s << int(TooLong);
        QTest::newRow("long built-in") << u"Array.from({length: 4e6}, (_, i) => 'k' + (i * 7919 % 4e6)).sort().length"_s
                                       << int(Failed);
        QTest::newRow("engine crash") << u"JSON.parse('[' + '1,'.repeat(700000) + '1]').length"_s << int(Failed);
    }
    void runawayScripts()
    {
        QFETCH(QString, script);
        QFETCH(int, outcome);
        Window f;
        SHOW_WINDOW(f.w);
        QVERIFY(setClipboardText("before").ok);
        f.w.editor.setContent(fromQString(script));
        f.w.runCommand("calculate");
        QCOMPARE(f.messages.size(), 1);
        const bool tooLong = f.messages[0].contains(u"太长"_s);
        // An Either row accepts both kinds of message; the other rows require the one their
        // outcome names.
        QVERIFY(outcome == Either || tooLong == (outcome == TooLong));
        QCOMPARE(Q(f.w.editor.content()), script);
        QCOMPARE(clipboardText(), Text("before"));
        if (tooLong)
            QCOMPARE(Q(f.w.status.panelText(1)), u"计算结果：结果太长"_s);
        else if (script == u"while(true){}"_s)
            QCOMPARE(Q(f.w.status.panelText(1)), u"计算结果：计算超时"_s);
        else
            QVERIFY(f.w.status.panelText(1) != T("计算结果："));

        // After a runaway script, the same window evaluates 6*7 = 42 normally.
        f.w.editor.setContent("6*7");
        f.w.runCommand("calculate");
        QCOMPARE(f.w.editor.content(), Text("6*7 = 42"));
        QCOMPARE(Q(f.w.status.panelText(1)), u"计算结果：42"_s);
    }
};

QTEST_MAIN(TestCalculation)
#include "tst_calculation.moc"
