// 查找..., 查找下一个, 查找上一个 and 转到行 as a user runs them: keys in the
// focused editor, the question answered through the input box's hook, the
// outcome read from the selection, the caret and the status bar.
#include "fonts.h"
#include "mainwindow.h"
#include "qtext.h"
#include "testing.h"
#include "textview.h"

#include <QKeySequence>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

void press(MainWindow& w, const QString& keys) { QTest::keySequence(w.editor.viewport(), QKeySequence(keys)); }

// The selection as "start+length" in editor positions.
QString selection(const MainWindow& w)
{
    const long length = w.editor.selectionLength();
    return u"%1+%2"_s.arg(w.editor.caretPosition() - length).arg(length);
}

// Answers every question with answer and counts them.
struct Answering {
    int asked = 0;
    Text prompt, caption;
    Answering(MainWindow& w, std::optional<Text> answer)
    {
        w.inputBox.answerInput = [this, answer](const Text& p, const Text& c) {
            ++asked;
            prompt = p;
            caption = c;
            return answer;
        };
    }
};

}  // namespace

class TestFind : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installFontSubstitutions(); }

    // Each press of keys, in order, leaves the selection listed for it; the
    // file panel then reads note (empty: the file panel as it was).
    void findNextAndPrevious_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sought");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("selections");
        QTest::addColumn<QString>("note");
        const QString wrapped = u"已从文档开头继续查找"_s;
        QTest::newRow("next, then round the end") << u"one two one"_s << u"one"_s << 0
                                                  << QStringList{u"F3"_s, u"F3"_s, u"F3"_s}
                                                  << QStringList{u"0+3"_s, u"8+3"_s, u"0+3"_s} << wrapped;
        QTest::newRow("previous, round the start, then on")
            << u"one two one"_s << u"one"_s << 0 << QStringList{u"Shift+F3"_s, u"Shift+F3"_s}
            << QStringList{u"8+3"_s, u"0+3"_s} << QString();
        QTest::newRow("back and forth") << u"ab ab ab"_s << u"ab"_s << 4
                                        << QStringList{u"F3"_s, u"Shift+F3"_s, u"Shift+F3"_s}
                                        << QStringList{u"6+2"_s, u"3+2"_s, u"0+2"_s} << QString();
        QTest::newRow("no match") << u"one two"_s << u"three"_s << 2 << QStringList{u"F3"_s, u"Shift+F3"_s}
                                  << QStringList{u"2+0"_s, u"2+0"_s} << u"找不到：three"_s;
        QTest::newRow("lower case finds either") << u"Hello hello HELLO"_s << u"hello"_s << 0
                                                 << QStringList{u"F3"_s, u"F3"_s, u"F3"_s}
                                                 << QStringList{u"0+5"_s, u"6+5"_s, u"12+5"_s} << QString();
        QTest::newRow("a capital matches exactly") << u"hello HELLO Hello"_s << u"Hello"_s << 0
                                                   << QStringList{u"F3"_s, u"F3"_s}
                                                   << QStringList{u"12+5"_s, u"12+5"_s} << wrapped;
        QTest::newRow("a text with spaces") << u"a  b a b"_s << u"a b"_s << 0 << QStringList{u"F3"_s}
                                            << QStringList{u"5+3"_s} << QString();
        QTest::newRow("hanzi") << u"电脑和电脑"_s << u"电脑"_s << 1 << QStringList{u"F3"_s, u"F3"_s}
                               << QStringList{u"3+2"_s, u"0+2"_s} << wrapped;
        // 丂 is 81 41: its trail byte is an 'A'.
        QTest::newRow("not the trail byte of 丂") << u"丂xA"_s << u"a"_s << 0 << QStringList{u"F3"_s}
                                                   << QStringList{u"2+1"_s} << QString();
        // 𠀀 is 95 32 82 36 (two editor positions): two of its bytes are digits.
        QTest::newRow("not inside a four-byte character") << u"𠀀26"_s << u"6"_s << 0 << QStringList{u"F3"_s}
                                                           << QStringList{u"3+1"_s} << QString();
        QTest::newRow("across lines") << u"ab\nab"_s << u"ab"_s << 1 << QStringList{u"F3"_s}
                                      << QStringList{u"3+2"_s} << QString();
        QTest::newRow("from the menu") << u"x y x"_s << u"x"_s << 1 << QStringList{u"findNext"_s, u"findPrevious"_s}
                                       << QStringList{u"4+1"_s, u"0+1"_s} << QString();
    }
    void findNextAndPrevious()
    {
        QFETCH(QString, text);
        QFETCH(QString, sought);
        QFETCH(int, caret);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, selections);
        QFETCH(QString, note);
        MainWindow w;
        SHOW_WINDOW(w);
        Answering answers(w, fromQString(sought));
        w.editor.setContent(withCrLf(text));
        w.editor.setSelection(caret, 0);
        for (int i = 0; i < keys.size(); ++i) {
            if (keys[i].startsWith(u"find"_s))
                w.runCommand(keys[i].toStdString() == "findNext" ? cmd::FindNext : cmd::FindPrevious);
            else
                press(w, keys[i]);
            QCOMPARE(selection(w), selections[i]);
        }
        QCOMPARE(answers.asked, 1);  // the first search asks, the others use its text
        QCOMPARE(Q(answers.caption), u"查找"_s);
        QCOMPARE(Q(w.status.panelText(1)), note.isEmpty() ? u"文件："_s : note);
        QCOMPARE(Q(w.editor.content()), Q(withCrLf(text)));
    }

    // 查找... always asks; F3 then keeps its text. A cancel or an empty
    // answer changes nothing; typing over a match replaces it.
    void findAsksForAnotherText()
    {
        MainWindow w;
        SHOW_WINDOW(w);
        w.editor.setContent("one two one two");
        w.editor.setSelection(0, 0);
        std::optional<Text> answer = Text("two");
        int asked = 0;
        w.inputBox.answerInput = [&](const Text&, const Text&) {
            ++asked;
            return answer;
        };
        press(w, u"F3"_s);
        QCOMPARE(selection(w), u"4+3"_s);
        answer = Text("one");
        press(w, u"Ctrl+Shift+F"_s);
        QCOMPARE(selection(w), u"8+3"_s);
        press(w, u"F3"_s);
        QCOMPARE(selection(w), u"0+3"_s);
        QCOMPARE(asked, 2);
        for (const std::optional<Text>& nothing : {std::optional<Text>(), std::optional<Text>(Text())}) {
            answer = nothing;
            press(w, u"Ctrl+Shift+F"_s);
            QCOMPARE(selection(w), u"0+3"_s);
        }
        press(w, u"F3"_s);  // still the last real text
        QCOMPARE(selection(w), u"8+3"_s);
        QTest::keyClicks(w.editor.viewport(), u"1"_s);
        QCOMPARE(w.editor.content(), Text("one two 1 two"));
        // A miss after a note, then a hit: the file panel comes back.
        answer = Text("zzz");
        press(w, u"Ctrl+Shift+F"_s);
        QCOMPARE(Q(w.status.panelText(1)), u"找不到：zzz"_s);
        answer = Text("two");
        press(w, u"Ctrl+Shift+F"_s);
        QCOMPARE(Q(w.status.panelText(1)), u"文件："_s);
    }

    // "a", "b", "ccc"; the caret starts at the end of the text.
    void goToLine_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("message");
        const QString range = u"\n请输入 1 到 3 之间的行号。"_s;
        const QString outOfRange = u"文档共 3 行，没有这一行。"_s + range;
        QTest::newRow("first") << u"1"_s << 0 << QString();
        QTest::newRow("middle") << u"2"_s << 2 << QString();
        QTest::newRow("last") << u"3"_s << 4 << QString();
        QTest::newRow("full-width digits and spaces") << u" ３　"_s << 4 << QString();
        QTest::newRow("zero") << u"0"_s << 7 << outOfRange;
        QTest::newRow("past the last") << u"4"_s << 7 << outOfRange;
        QTest::newRow("far too many digits") << u"99999999999999999999"_s << 7 << outOfRange;
        QTest::newRow("not a number") << u"abc"_s << 7 << u"不是行号：abc"_s + range;
        QTest::newRow("a sign") << u"-1"_s << 7 << u"不是行号：-1"_s + range;
        QTest::newRow("two numbers") << u"1 2"_s << 7 << u"不是行号：1 2"_s + range;
        QTest::newRow("empty") << QString() << 7 << QString();
    }
    void goToLine()
    {
        QFETCH(QString, answer);
        QFETCH(int, caret);
        QFETCH(QString, message);
        MainWindow w;
        SHOW_WINDOW(w);
        // The answer, then a cancel when asked again.
        int asked = 0;
        Text prompt, caption;
        w.inputBox.answerInput = [&](const Text& p, const Text& c) -> std::optional<Text> {
            prompt = p;
            caption = c;
            return ++asked == 1 ? std::optional<Text>(fromQString(answer)) : std::nullopt;
        };
        QStringList messages;
        w.dialogs.answerMessage = [&](const Text& text, const Text& title) {
            messages << Q(title) + u": "_s + Q(text).replace(u"\r\n"_s, u"\n"_s);
        };
        w.editor.setContent(withCrLf(u"a\nb\nccc"_s));
        press(w, u"Ctrl+G"_s);
        QCOMPARE(Q(caption), u"转到行"_s);
        QCOMPARE(Q(prompt), u"行号（1 - 3）："_s);
        QCOMPARE(w.editor.caretPosition(), caret);
        QCOMPARE(w.editor.selectionLength(), 0);
        QCOMPARE(messages, message.isEmpty() ? QStringList() : QStringList{u"转到行: "_s + message});
        // An answer that is no line is asked again, the field holding it.
        QCOMPARE(asked, message.isEmpty() ? 1 : 2);
        if (!message.isEmpty())
            QCOMPARE(Q(w.inputBox.lastInitial), answer);
    }

    // The line goes into view in a long document.
    void goToLineScrollsItIntoView()
    {
        MainWindow w;
        SHOW_WINDOW(w);
        Text text;
        for (int i = 1; i <= 2000; ++i)
            text += "line " + numberToText(i) + "\r\n";
        w.editor.setContent(text);
        std::optional<Text> answer;
        w.inputBox.answerInput = [&](const Text&, const Text&) { return answer; };
        answer = Text("1");
        press(w, u"Ctrl+G"_s);
        QCOMPARE(w.editor.place().scrollY, 0);
        answer = Text("1500");
        press(w, u"Ctrl+G"_s);
        QCOMPARE(w.editor.caretLineColumn().line, 1500L);
        // In the middle of the view, not at its edge.
        const auto* view = qobject_cast<const TextView*>(w.editor.viewport()->parentWidget());
        QVERIFY(view);
        const int middle = view->viewport()->height() / 2;
        QVERIFY2(qAbs(view->caretRect().center().y() - middle) <= view->caretRect().height(),
                 qPrintable(u"caret at %1, middle %2"_s.arg(view->caretRect().center().y()).arg(middle)));
        // The last line cannot come to the middle: the text ends there.
        answer = Text("2001");
        press(w, u"Ctrl+G"_s);
        QCOMPARE(w.editor.caretLineColumn().line, 2001L);
        QVERIFY(view->viewport()->rect().contains(view->caretRect().center()));
    }

    // The find box starts with the selection, when it is within one line,
    // and otherwise with the text sought last.
    void findBoxStartsWithSelectionOrLastSearch()
    {
        MainWindow w;
        SHOW_WINDOW(w);
        w.editor.setContent(withCrLf(u"alpha beta\ngamma beta"_s));
        Answering answers(w, Text("beta"));
        w.editor.setSelection(0, 5);
        press(w, u"Ctrl+Shift+F"_s);
        QCOMPARE(w.inputBox.lastInitial, Text("alpha"));
        QCOMPARE(selection(w), u"6+4"_s);
        w.editor.setSelection(0, 0);
        press(w, u"Ctrl+Shift+F"_s);
        QCOMPARE(w.inputBox.lastInitial, Text("beta"));
        w.editor.setSelection(3, 10);  // across a line break
        press(w, u"Ctrl+Shift+F"_s);
        QCOMPARE(w.inputBox.lastInitial, Text("beta"));
    }
};

QTEST_MAIN(TestFind)
#include "tst_find.moc"
