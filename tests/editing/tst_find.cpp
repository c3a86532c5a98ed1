// 查找... (the find bar), 查找下一个, 查找上一个 and 转到行 as a user runs them: keys in the
// focused editor, the question answered through the input box's hook, the
// outcome read from the selection, the caret and the status bar.
#include "fonts.h"
#include "mainwindow.h"
#include "qtext.h"
#include "testing.h"
#include "textview.h"

#include <QCheckBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

void press(MainWindow& w, const QString& keys) { QTest::keySequence(w.editor.viewport(), QKeySequence(keys)); }

QLineEdit* field(MainWindow& w) { return static_cast<QLineEdit*>(w.findBar.control(FindBar::Control::Find)); }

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

    // F3 asks only while nothing was sought; 查找... opens the bar with that
    // text, and F3 then finds what the bar says. A cancel or an empty
    // answer changes nothing; typing over a match replaces it.
    void findAgainAsksOnlyTheFirstTime()
    {
        MainWindow w;
        SHOW_WINDOW(w);
        w.editor.setContent("one two one two");
        w.editor.setSelection(0, 0);
        std::optional<Text> answer;
        int asked = 0;
        w.inputBox.answerInput = [&](const Text&, const Text&) {
            ++asked;
            return answer;
        };
        for (const std::optional<Text>& nothing : {std::optional<Text>(), std::optional<Text>(Text())}) {
            answer = nothing;
            press(w, u"F3"_s);
            QCOMPARE(selection(w), u"0+0"_s);
        }
        answer = Text("two");
        press(w, u"F3"_s);
        QCOMPARE(selection(w), u"4+3"_s);
        press(w, u"Ctrl+Shift+F"_s);
        QVERIFY(w.findBar.isVisible());
        QCOMPARE(w.findBar.sought(), Text("two"));  // the selection
        field(w)->setText(u"one"_s);
        QCOMPARE(selection(w), u"8+3"_s);
        QTest::keyClick(field(w), Qt::Key_Escape);
        QVERIFY(!w.findBar.isVisible());
        QTRY_VERIFY(w.editor.hasFocus());
        press(w, u"F3"_s);
        QCOMPARE(selection(w), u"0+3"_s);
        QCOMPARE(asked, 3);
        QTest::keyClicks(w.editor.viewport(), u"1"_s);
        QCOMPARE(w.editor.content(), Text("1 two one two"));
        // A miss after a note, then a hit: the file panel comes back.
        press(w, u"Ctrl+Shift+F"_s);
        field(w)->setText(u"zzz"_s);
        QTest::keyClick(field(w), Qt::Key_Return);
        QCOMPARE(Q(w.status.panelText(1)), u"找不到：zzz"_s);
        QTRY_COMPARE(Q(w.findBar.countText()), u"找不到"_s);
        field(w)->setText(u"two"_s);
        QTest::keyClick(field(w), Qt::Key_Return);
        QCOMPARE(Q(w.status.panelText(1)), u"文件："_s);
    }

    // The find bar through the real window: Ctrl+Shift+F opens it, the text
    // is typed or set, the switches set, then keys pressed in the bar (or,
    // after "editor", in the text). Each row ends with the selection, the
    // bar's count and the matches highlighted on screen.
    void findBarKeys_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sought");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<bool>("wholeWord");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("count");
        QTest::addColumn<int>("highlighted");
        QTest::newRow("typing selects the first match") << u"one two one"_s << u"one"_s << false << false
                                                        << QStringList{} << u"0+3"_s << u"2 个匹配"_s << 2;
        QTest::newRow("Enter goes to the next") << u"one two one"_s << u"one"_s << false << false
                                                << QStringList{u"Return"_s} << u"8+3"_s << u"2 个匹配"_s << 2;
        QTest::newRow("Shift+Enter goes back round the start")
            << u"one two one"_s << u"one"_s << false << false << QStringList{u"Shift+Return"_s} << u"8+3"_s
            << u"2 个匹配"_s << 2;
        QTest::newRow("either case without the switch") << u"Error error ERROR"_s << u"error"_s << false << false
                                                        << QStringList{u"Return"_s} << u"6+5"_s << u"3 个匹配"_s << 3;
        QTest::newRow("区分大小写") << u"Error error ERROR"_s << u"ERROR"_s << true << false
                               << QStringList{u"Return"_s} << u"12+5"_s << u"1 个匹配"_s << 1;
        QTest::newRow("a capital without the switch finds every case")
            << u"Error error ERROR"_s << u"ERROR"_s << false << false << QStringList{} << u"0+5"_s << u"3 个匹配"_s << 3;
        QTest::newRow("全字匹配") << u"cat concat cats cat"_s << u"cat"_s << false << true
                              << QStringList{u"Return"_s} << u"16+3"_s << u"2 个匹配"_s << 2;
        QTest::newRow("全字匹配 by Chinese words") << u"今天天气很好，天天好天气"_s << u"天气"_s << false << true
                                               << QStringList{} << u"2+2"_s << u"2 个匹配"_s << 2;
        QTest::newRow("全字匹配: not across words") << u"今天天气很好"_s << u"天天"_s << false << true << QStringList{}
                                                 << u"0+0"_s << u"找不到"_s << 0;
        QTest::newRow("full-width letters fold") << u"ＡＢＣ abc ａｂｃ"_s << u"ａｂｃ"_s << false << false
                                                 << QStringList{} << u"0+3"_s << u"2 个匹配"_s << 2;
        QTest::newRow("spaces in the text") << u"a  b a b"_s << u"a b"_s << false << false << QStringList{}
                                            << u"5+3"_s << u"1 个匹配"_s << 1;
        QTest::newRow("F3 in the text uses the bar's switches")
            << u"Ab ab AB ab"_s << u"ab"_s << true << false << QStringList{u"editor"_s, u"F3"_s} << u"9+2"_s
            << u"2 个匹配"_s << 2;
        QTest::newRow("Shift+F3 in the text") << u"x y x y"_s << u"y"_s << false << false
                                              << QStringList{u"editor"_s, u"Shift+F3"_s} << u"6+1"_s << u"2 个匹配"_s << 2;
        QTest::newRow("Esc closes, the highlights go") << u"one two one"_s << u"one"_s << false << false
                                                       << QStringList{u"Escape"_s} << u"0+3"_s << u""_s << 0;
        QTest::newRow("Esc in the text closes too") << u"one two one"_s << u"one"_s << false << false
                                                    << QStringList{u"editor"_s, u"Escape"_s} << u"0+3"_s << u""_s << 0;
    }
    void findBarKeys()
    {
        QFETCH(QString, text);
        QFETCH(QString, sought);
        QFETCH(bool, matchCase);
        QFETCH(bool, wholeWord);
        QFETCH(QStringList, keys);
        QFETCH(QString, selected);
        QFETCH(QString, count);
        QFETCH(int, highlighted);
        MainWindow w;
        SHOW_WINDOW(w);
        w.editor.setContent(withCrLf(text));
        w.editor.setSelection(0, 0);
        press(w, u"Ctrl+Shift+F"_s);
        QVERIFY(w.findBar.isVisible());
        QTRY_VERIFY(field(w)->hasFocus());
        static_cast<QCheckBox*>(w.findBar.control(FindBar::Control::MatchCase))->setChecked(matchCase);
        static_cast<QCheckBox*>(w.findBar.control(FindBar::Control::WholeWord))->setChecked(wholeWord);
        if (sought.at(0).unicode() < 0x80)
            QTest::keyClicks(field(w), sought);
        else
            field(w)->setText(sought);
        QWidget* target = field(w);
        for (const QString& k : keys) {
            if (k == u"editor"_s) {
                w.editor.setFocus();
                target = w.editor.viewport();
                continue;
            }
            QTest::keySequence(target, QKeySequence(k));
        }
        QCOMPARE(selection(w), selected);
        QTRY_COMPARE(Q(w.findBar.countText()), count);
        QTRY_COMPARE(int(w.editor.shownMatches().size()), highlighted);
        QCOMPARE(w.findBar.isVisible(), !keys.contains(u"Escape"_s));
        QCOMPARE(Q(w.editor.content()), Q(withCrLf(text)));
    }

    // 替换 and 全部替换: a replacement may hold spaces, the count goes to the
    // status bar, one undo takes all of it back, and the caret stays among
    // the same text rather than going to the far end.
    void replacingFromTheBar()
    {
        MainWindow w;
        SHOW_WINDOW(w);
        const Text text("Error? no way. Error? no! error? no");
        w.editor.setContent(text);
        w.editor.setSelection(15, 0);  // before the second "Error"
        press(w, u"Ctrl+Shift+F"_s);
        static_cast<QCheckBox*>(w.findBar.control(FindBar::Control::MatchCase))->setChecked(true);
        field(w)->setText(u"Error? no"_s);
        QCOMPARE(selection(w), u"15+9"_s);
        static_cast<QLineEdit*>(w.findBar.control(FindBar::Control::Replacement))->setText(u"all OK"_s);
        // 替换 replaces the match selected and selects the next one.
        QTest::mouseClick(w.findBar.control(FindBar::Control::Replace), Qt::LeftButton);
        QCOMPARE(w.editor.content(), Text("Error? no way. all OK! error? no"));
        QCOMPARE(selection(w), u"0+9"_s);
        w.editor.undo();
        QCOMPARE(w.editor.content(), text);
        // 全部替换 from the middle of the text: the caret after "way. ".
        w.editor.setSelection(15, 0);
        QTest::mouseClick(w.findBar.control(FindBar::Control::ReplaceAll), Qt::LeftButton);
        QCOMPARE(w.editor.content(), Text("all OK way. all OK! error? no"));
        QCOMPARE(Q(w.status.panelText(1)), u"已替换 2 处"_s);
        QCOMPARE(selection(w), u"12+0"_s);
        QTRY_COMPARE(Q(w.findBar.countText()), u"找不到"_s);
        w.editor.undo();
        QCOMPARE(w.editor.content(), text);
        // Nothing to replace: nothing changes, and the bar says so.
        field(w)->setText(u"zzz"_s);
        QTest::mouseClick(w.findBar.control(FindBar::Control::ReplaceAll), Qt::LeftButton);
        QCOMPARE(w.editor.content(), text);
        QCOMPARE(Q(w.status.panelText(1)), u"找不到：zzz"_s);
        // Enter in the replacement replaces; a match inside the selection's
        // end keeps the caret after its replacement.
        field(w)->setText(u"no"_s);
        w.editor.setSelection(7, 2);
        QTest::keyClick(w.findBar.control(FindBar::Control::Replacement), Qt::Key_Return);
        QCOMPARE(w.editor.content(), Text("Error? all OK way. Error? no! error? no"));
        w.editor.setSelection(0, 27);  // ends inside the second "no"
        QTest::mouseClick(w.findBar.control(FindBar::Control::ReplaceAll), Qt::LeftButton);
        QCOMPARE(w.editor.content(), Text("Error? all OK way. Error? all OK! error? all OK"));
        QCOMPARE(selection(w), u"0+32"_s);
    }

    // On a text of several counting steps, the matches on screen are shown
    // before all are counted, and the count goes on without holding keys.
    void largeTextCountsInTheBackground()
    {
        MainWindow w;
        SHOW_WINDOW(w);
        const std::size_t lines = (3 * FindBarControl::kStretch) / 32 + 1;
        Text big;
        big.reserve(lines * 32);
        for (std::size_t i = 0; i < lines; ++i)
            big += i % 2 ? "a line of text, nothing here.\r\n" : "a needle among the hay of it.\r\n";
        w.editor.setContent(big);
        w.editor.setSelection(0, 0);
        press(w, u"Ctrl+Shift+F"_s);
        field(w)->setText(u"needle"_s);
        QCOMPARE(selection(w), u"2+6"_s);
        QVERIFY(!w.findBarControl.counted());
        QVERIFY(w.findBar.countText().ends_with(T("…")));
        QTRY_VERIFY(!w.editor.shownMatches().empty());
        QTRY_VERIFY_WITH_TIMEOUT(w.findBarControl.counted(), 60000);
        QCOMPARE(Q(w.findBar.countText()), u"%1 个匹配"_s.arg((lines + 1) / 2));
        // 全部替换 goes through such a text a part at a time: every match
        // replaced, one undo for all.
        static_cast<QLineEdit*>(w.findBar.control(FindBar::Control::Replacement))->setText(u"pin"_s);
        QTest::mouseClick(w.findBar.control(FindBar::Control::ReplaceAll), Qt::LeftButton);
        QVERIFY(w.editor.content() == replaceText(big, "needle", "pin"));
        QCOMPARE(Q(w.status.panelText(1)), u"已替换 %1 处"_s.arg((lines + 1) / 2));
        w.editor.undo();
        QVERIFY(w.editor.content() == big);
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
    void findBarStartsWithSelectionOrLastSearch()
    {
        MainWindow w;
        SHOW_WINDOW(w);
        w.editor.setContent(withCrLf(u"alpha beta\ngamma beta"_s));
        w.editor.setSelection(0, 5);
        press(w, u"Ctrl+Shift+F"_s);
        QCOMPARE(w.findBar.sought(), Text("alpha"));
        field(w)->setText(u"beta"_s);
        w.editor.setSelection(0, 0);
        press(w, u"Ctrl+Shift+F"_s);
        QCOMPARE(w.findBar.sought(), Text("beta"));
        w.editor.setSelection(3, 10);  // across a line break
        press(w, u"Ctrl+Shift+F"_s);
        QCOMPARE(w.findBar.sought(), Text("beta"));
        QVERIFY(static_cast<QLineEdit*>(field(w))->hasSelectedText());
    }
};

QTEST_MAIN(TestFind)
#include "tst_find.moc"
