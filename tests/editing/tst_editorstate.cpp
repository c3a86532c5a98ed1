// What the window shows of the editor's state and the keys that change it:
// the line-and-column panel, 撤销 and 重做 with their enabled states, and
// zoom, with hard returns at the zoomed wrap.
#include "fonts.h"
#include "mainwindow.h"
#include "qtext.h"
#include "testing.h"

#include <QAction>
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeySequence>
#include <QTest>
#include <QWheelEvent>

using namespace Qt::Literals::StringLiterals;

namespace {

void press(MainWindow& w, const QString& keys)
{
    for (const QString& k : keys.split(u',', Qt::SkipEmptyParts))
        QTest::keySequence(w.editor.viewport(), QKeySequence(k.trimmed()));
}

QString caretPanel(const MainWindow& w) { return Q(w.status.panelText(StatusBar::kCaretPanel)); }

// "undo redo" as enabled: "U-", "-R", "UR" or "--".
QString undoRedo(MainWindow& w)
{
    return QString(w.action(cmd::Undo)->isEnabled() ? u'U' : u'-') + QString(w.action(cmd::Redo)->isEnabled() ? u'R' : u'-');
}

void wheel(MainWindow& w, int delta, Qt::KeyboardModifiers mods)
{
    QWidget* v = w.editor.viewport();
    const QPointF at = v->rect().center();
    QWheelEvent e(at, v->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(v, &e);
}

}  // namespace

class TestEditorState : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installFontSubstitutions(); }

    // The text is set, the caret put at caret, then keys pressed and typed
    // typed (Chinese committed as an input method does).
    void lineAndColumn_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("panel");
        QTest::newRow("start") << QString() << 0 << QString() << QString() << u"行 1，列 1"_s;
        QTest::newRow("typing") << QString() << 0 << QString() << u"ab\n中文"_s << u"行 2，列 3"_s;
        QTest::newRow("moving up") << u"abc\ndefgh"_s << 9 << u"Up"_s << QString() << u"行 1，列 4"_s;
        QTest::newRow("moving home and end") << u"abc\ndefgh"_s << 6 << u"Home, Right, End"_s << QString()
                                             << u"行 2，列 6"_s;
        QTest::newRow("hanzi count one each") << u"中文字\nx"_s << 0 << u"End"_s << QString() << u"行 1，列 4"_s;
        QTest::newRow("beyond the BMP counts one") << u"a\n𠀀𠀁x"_s << 2 << u"Right, Right"_s << QString()
                                                  << u"行 2，列 3"_s;
        QTest::newRow("selecting follows the caret") << u"abcdef"_s << 1 << u"Shift+Right, Shift+Right"_s
                                                     << QString() << u"行 1，列 4"_s;
        QTest::newRow("select all") << u"ab\ncd\nef"_s << 0 << u"Ctrl+A"_s << QString() << u"行 3，列 3"_s;
        QTest::newRow("go to line") << u"ab\ncd\nef"_s << 1 << QString() << QString() << u"行 2，列 1"_s;
    }
    void lineAndColumn()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(QString, keys);
        QFETCH(QString, typed);
        QFETCH(QString, panel);
        MainWindow w;
        SHOW_WINDOW(w);
        w.editor.setContent(withCrLf(text));
        w.editor.setSelection(caret, 0);
        press(w, keys);
        for (const QChar c : typed) {
            if (c == u'\n') {
                QTest::keyClick(w.editor.viewport(), Qt::Key_Return);
            } else if (c.unicode() < 0x80) {
                QTest::keyClicks(w.editor.viewport(), QString(c));
            } else {
                QInputMethodEvent commit;
                commit.setCommitString(QString(c));
                QApplication::sendEvent(w.editor.viewport()->parentWidget(), &commit);
            }
        }
        if (QString::fromLatin1(QTest::currentDataTag()) == u"go to line"_s) {
            w.inputBox.answerInput = [](const Text&, const Text&) { return Text("2"); };
            press(w, u"Ctrl+G"_s);
        }
        QCOMPARE(caretPanel(w), panel);
    }

    // Each tab keeps its own caret; the panel follows the tab shown.
    void lineAndColumnFollowTheTab()
    {
        MainWindow w;
        SHOW_WINDOW(w);
        QTest::keyClicks(w.editor.viewport(), u"abc"_s);
        QTest::keyClick(w.editor.viewport(), Qt::Key_Return);
        QTest::keyClicks(w.editor.viewport(), u"d"_s);
        QCOMPARE(caretPanel(w), u"行 2，列 2"_s);
        press(w, u"Ctrl+N"_s);
        QCOMPARE(caretPanel(w), u"行 1，列 1"_s);
        QTest::keyClicks(w.editor.viewport(), u"xy"_s);
        QCOMPARE(caretPanel(w), u"行 1，列 3"_s);
        w.tabs.setCurrentTab(0);
        QCOMPARE(caretPanel(w), u"行 2，列 2"_s);
        w.tabs.setCurrentTab(1);
        QCOMPARE(caretPanel(w), u"行 1，列 3"_s);
    }

    // How the edit is made, then undo and redo by their keys, with the
    // commands' enabled states after each step.
    void redo_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("redoKeys");
        QTest::newRow("typing, Ctrl+Y") << u"type"_s << u"Ctrl+Y"_s;
        QTest::newRow("typing, Ctrl+Shift+Z") << u"type"_s << u"Ctrl+Shift+Z"_s;
        QTest::newRow("a Tools command") << u"toUpper"_s << u"Ctrl+Y"_s;
        QTest::newRow("find and replace") << u"findReplace"_s << u"Ctrl+Shift+Z"_s;
    }
    void redo()
    {
        QFETCH(QString, edit);
        QFETCH(QString, redoKeys);
        MainWindow w;
        SHOW_WINDOW(w);
        QCOMPARE(undoRedo(w), u"--"_s);
        QTest::keyClicks(w.editor.viewport(), u"abc"_s);
        w.editor.setSelection(0, 0);  // the next edit is a step of its own
        const Text before = w.editor.content();
        if (edit == u"type"_s) {
            QTest::keyClicks(w.editor.viewport(), u"xy"_s);
        } else {
            w.inputBox.answerInput = [](const Text&, const Text&) { return Text("b B"); };
            w.runCommand(edit.toStdString() == "toUpper" ? cmd::ToUpper : cmd::FindReplace);
        }
        const Text after = w.editor.content();
        QVERIFY(after != before);
        QCOMPARE(undoRedo(w), u"U-"_s);
        press(w, u"Ctrl+Z"_s);
        QCOMPARE(w.editor.content(), before);
        QCOMPARE(undoRedo(w), u"UR"_s);
        press(w, redoKeys);
        QCOMPARE(w.editor.content(), after);
        QCOMPARE(undoRedo(w), u"U-"_s);
        // Redo with nothing to redo leaves the text.
        press(w, redoKeys);
        QCOMPARE(w.editor.content(), after);
        // Undo all the way: 撤销 goes grey, its toolbar button with it.
        for (int i = 0; i < 5 && w.editor.canUndo(); ++i)
            press(w, u"Ctrl+Z"_s);
        QCOMPARE(w.editor.content(), Text());
        QCOMPARE(undoRedo(w), u"-R"_s);
        QVERIFY(!w.host.toolAction(12)->isEnabled());
    }

    // The states follow the document shown.
    void undoRedoFollowTheTab()
    {
        MainWindow w;
        SHOW_WINDOW(w);
        QTest::keyClicks(w.editor.viewport(), u"abc"_s);
        QCOMPARE(undoRedo(w), u"U-"_s);
        press(w, u"Ctrl+N"_s);
        QCOMPARE(undoRedo(w), u"--"_s);
        w.tabs.setCurrentTab(0);
        QCOMPARE(undoRedo(w), u"U-"_s);
        press(w, u"Ctrl+Z"_s);
        QCOMPARE(undoRedo(w), u"-R"_s);
        w.tabs.setCurrentTab(1);
        QCOMPARE(undoRedo(w), u"--"_s);
    }

    // Keys (and wheel turns: "wheel+" / "wheel-" with Ctrl, "scroll" without)
    // and the zoom step they leave; the chosen font never changes.
    void zoom_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("step");
        QTest::newRow("Ctrl+=") << u"Ctrl+="_s << 1;
        QTest::newRow("Ctrl++") << u"Ctrl++"_s << 1;
        QTest::newRow("Ctrl+-") << u"Ctrl+-"_s << -1;
        QTest::newRow("in twice") << u"Ctrl+=, Ctrl+="_s << 2;
        QTest::newRow("back to the chosen size") << u"Ctrl+=, Ctrl+=, Ctrl+0"_s << 0;
        QTest::newRow("no smaller than the limit") << QStringList(10, u"Ctrl+-"_s).join(u',') << int(Editor::kMinZoom);
        QTest::newRow("no larger than the limit") << QStringList(30, u"Ctrl+="_s).join(u',') << int(Editor::kMaxZoom);
        QTest::newRow("Ctrl+wheel") << u"wheel+, wheel+, wheel-, wheel+"_s << 2;
        QTest::newRow("wheel alone scrolls") << u"scroll"_s << 0;
        QTest::newRow("half notches add up") << u"half+, half+, half+"_s << 1;
    }
    void zoom()
    {
        QFETCH(QString, keys);
        QFETCH(int, step);
        MainWindow w;
        SHOW_WINDOW(w);
        const CharFormat chosen = w.editor.charFormat();
        for (const QString& k : keys.split(u',')) {
            const QString key = k.trimmed();
            if (key == u"wheel+"_s || key == u"wheel-"_s)
                wheel(w, key.endsWith(u'+') ? 120 : -120, Qt::ControlModifier);
            else if (key == u"half+"_s)
                wheel(w, 60, Qt::ControlModifier);
            else if (key == u"scroll"_s)
                wheel(w, 120, Qt::NoModifier);
            else
                press(w, key);
        }
        QCOMPARE(w.editor.zoomStep(), step);
        const CharFormat after = w.editor.charFormat();
        QCOMPARE(Q(after.faceName), Q(chosen.faceName));
        QCOMPARE(after.pointSize, chosen.pointSize);
    }

    // The zoomed text wraps into more display lines, and hard returns break
    // it where it shows; another font is shown zoomed as much.
    void hardReturnsAfterZoom()
    {
        MainWindow w;
        SHOW_WINDOW(w);
        w.host.setWidth(420);
        Text paragraph;
        for (int i = 0; i < 40; ++i)
            paragraph += "word" + numberToText(i) + " ";
        w.editor.setContent(paragraph);
        const int plain = w.editor.lineCount();
        press(w, u"Ctrl+=, Ctrl+=, Ctrl+=, Ctrl+="_s);
        const TextList zoomed = w.editor.displayLines();
        QVERIFY2(int(zoomed.size()) > plain, qPrintable(u"%1 lines zoomed, %2 before"_s.arg(zoomed.size()).arg(plain)));
        press(w, u"F9"_s);
        Text expected;
        for (const Text& line : zoomed)
            expected += trimEnd(line) + "\r\n";
        QCOMPARE(w.editor.content(), expected);

        w.runCommand(cmd::DefaultFont);
        QCOMPARE(w.editor.zoomStep(), 4);
        w.editor.setContent(paragraph);  // the window is wider by now (F9 widens it)
        const int stillZoomed = w.editor.lineCount();
        press(w, u"Ctrl+0"_s);
        QVERIFY(w.editor.lineCount() < stillZoomed);
    }
};

QTEST_MAIN(TestEditorState)
#include "tst_editorstate.moc"
