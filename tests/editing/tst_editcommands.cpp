// The Edit menu's selection and clipboard commands and the two insert
// buttons, run the way a user runs them: shortcut keys in the focused editor
// and clicks on the toolbar, with the real clipboard.
#include "clipboard.h"
#include "fonts.h"
#include "mainwindow.h"
#include "qtext.h"
#include "testing.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// "Ctrl+X" is a key sequence typed into the editor, "#6" a click on toolbar
// button 6.
void trigger(MainWindow& w, const QString& how)
{
    // A tag starting with '#' names a toolbar button by the number after it, so "#6" clicks
    // toolButtonWidget(6); any other string is parsed as a QKeySequence and sent to the editor's
    // viewport.
    if (how.startsWith(u'#'))
        QTest::mouseClick(w.host.toolButtonWidget(how.mid(1).toInt()), Qt::LeftButton);
    else
        QTest::keySequence(w.editor.viewport(), QKeySequence(how));
}

}  // namespace

class TestEditCommands : public QObject {
    Q_OBJECT
private slots:
    // Runs once before every test function, so all rows below render with the same substituted
    // fonts.
    void initTestCase() { installFontSubstitutions(); }

    void cutAndDelete_data()
    {
        // Columns must be declared before any row is added, and each row streams its values in
        // this column order.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLength");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("clipboard");
        // Every row is added twice, once for Ctrl+X and once for toolbar button 6, so both routes
        // must give the same result; the route goes into the row name, e.g. "cut #6: selection
        // goes to the clipboard".
        for (const QString& how : {u"Ctrl+X"_s, u"#6"_s}) {
            // Returning a pointer to the new row lets each line below dereference it and start the
            // << chain; how is captured by reference and read only within the current loop pass.
            auto row = [&](const char* name) { return &QTest::addRow("cut %s: %s", qPrintable(how), name); };
            *row("nothing selected presses Delete") << how << u"abc"_s << 1 << 0 << u"ac"_s << u"keep"_s;
            *row("selection goes to the clipboard") << how << u"abc"_s << 1 << 1 << u"ac"_s << u"b"_s;
            *row("nothing selected at the end") << how << u"abc"_s << 3 << 0 << u"abc"_s << u"keep"_s;
            *row("Delete takes a whole character") << how << u"中文字"_s << 1 << 0 << u"中字"_s << u"keep"_s;
        }
        // The delete command, by Ctrl+D or button 13, keeps the clipboard in every row; in
        // "ab\ncd" a 1+3 selection removes "b", the break and "c", leaving "ad", so the break
        // counts as one position.
        for (const QString& how : {u"Ctrl+D"_s, u"#13"_s}) {
            auto row = [&](const char* name) { return &QTest::addRow("delete %s: %s", qPrintable(how), name); };
            *row("selection removed, clipboard kept") << how << u"abc"_s << 1 << 1 << u"ac"_s << u"keep"_s;
            *row("selection over a line break") << how << u"ab\ncd"_s << 1 << 3 << u"ad"_s << u"keep"_s;
            *row("nothing selected presses Delete") << how << u"abc"_s << 1 << 0 << u"ac"_s << u"keep"_s;
            *row("nothing selected at the end") << how << u"abc"_s << 3 << 0 << u"abc"_s << u"keep"_s;
        }
    }
    void cutAndDelete()
    {
        QFETCH(QString, how);
        QFETCH(QString, text);
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        QFETCH(QString, expected);
        QFETCH(QString, clipboard);
        MainWindow w;
        SHOW_WINDOW(w);
        // Seeding "keep" first means a "keep" in the clipboard column proves the command left the
        // clipboard alone.
        setClipboardText("keep");
        w.editor.setContent(withCrLf(text));
        w.editor.setSelection(selStart, selLength);
        trigger(w, how);
        // QTRY_COMPARE polls while processing events, so a click or key that takes effect only
        // after queued events still passes.
        QTRY_COMPARE(Q(w.editor.content()), Q(withCrLf(expected)));
        QCoreApplication::processEvents();  // a key still queued would land now
        QCOMPARE(Q(w.editor.content()), Q(withCrLf(expected)));
        QCOMPARE(Q(clipboardText()), clipboard);
    }

    // Each command is an undo step of its own: 删除 twice, or after typed
    // Delete keys, is undone one at a time.
    void commandKeysAreStepsOfTheirOwn()
    {
        MainWindow w;
        SHOW_WINDOW(w);
        w.editor.setContent("abcd");
        w.editor.setSelection(0, 0);
        // Delete removes 'a' ("bcd"), Ctrl+D with no selection removes 'b' ("cd"), and Ctrl+X with
        // no selection removes 'c' ("d").
        QTest::keyClick(w.editor.viewport(), Qt::Key_Delete);
        trigger(w, u"Ctrl+D"_s);
        QTRY_COMPARE(w.editor.content(), Text("cd"));
        trigger(w, u"Ctrl+X"_s);
        QTRY_COMPARE(w.editor.content(), Text("d"));
        // Three undos, each restoring one deletion, show that the typed key and the two commands
        // formed three separate steps.
        for (const char* back : {"cd", "bcd", "abcd"}) {
            w.runCommand("undo");
            QCOMPARE(w.editor.content(), Text(back));
        }
    }

    void selectAllAndCopy_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("text");
        // Select all and copy, by Ctrl+B or button 14, run on an empty document and on two lines
        // ending in a space.
        for (const QString& how : {u"Ctrl+B"_s, u"#14"_s}) {
            QTest::addRow("%s empty document", qPrintable(how)) << how << QString();
            QTest::addRow("%s two lines", qPrintable(how)) << how << u"两行\n文字 "_s;
        }
    }
    void selectAllAndCopy()
    {
        QFETCH(QString, how);
        QFETCH(QString, text);
        MainWindow w;
        SHOW_WINDOW(w);
        setClipboardText("keep");
        w.editor.setContent(withCrLf(text));
        // The caret sits at 1 with nothing selected, so the command itself has to select the whole
        // text.
        w.editor.setSelection(1, 0);
        trigger(w, how);
        // The text as read, "\r\n" breaks included, whatever the editor's
        // own copy would have made of it.
        QCOMPARE(QGuiApplication::clipboard()->text(), Q(withCrLf(text)));
        // A selection as long as the content shows everything was selected; the next check shows
        // the text was not altered.
        QCOMPARE(w.editor.selectionLength(), w.editor.contentLength());
        QCOMPARE(Q(w.editor.content()), Q(withCrLf(text)));
    }

    // Select all, copy, paste and undo, from the keys and from the toolbar.
    void copyPasteUndo_data()
    {
        QTest::addColumn<QString>("copy");
        QTest::addColumn<QString>("paste");
        QTest::addColumn<QString>("undo");
        // The same three steps by keys and by toolbar buttons 7, 8 and 12.
        QTest::newRow("keys") << u"Ctrl+C"_s << u"Ctrl+V"_s << u"Ctrl+Z"_s;
        QTest::newRow("toolbar") << u"#7"_s << u"#8"_s << u"#12"_s;
    }
    void copyPasteUndo()
    {
        QFETCH(QString, copy);
        QFETCH(QString, paste);
        QFETCH(QString, undo);
        MainWindow w;
        SHOW_WINDOW(w);
        const Text original = withCrLf(u"中文\n第二行"_s);
        w.editor.setContent(original);
        trigger(w, u"Ctrl+A"_s);
        QCOMPARE(w.editor.selectionLength(), w.editor.contentLength());
        trigger(w, copy);
        QCOMPARE(Q(clipboardText()), u"中文\n第二行"_s);
        // Moving the caret to the end makes the paste land after the text, giving the text twice
        // rather than replacing it.
        w.editor.moveCaretToEnd();
        trigger(w, paste);
        QCOMPARE(Q(w.editor.content()), Q(withCrLf(u"中文\n第二行中文\n第二行"_s)));
        // A single undo takes back the whole paste.
        trigger(w, undo);
        QCOMPARE(Q(w.editor.content()), Q(original));
    }

    void emptyClipboardPastesNothing()
    {
        MainWindow w;
        SHOW_WINDOW(w);
        // With the clipboard cleared and one character selected, paste must neither insert
        // anything nor delete the selection.
        QGuiApplication::clipboard()->clear();
        w.editor.setContent("abc");
        w.editor.setSelection(1, 1);
        trigger(w, u"Ctrl+V"_s);
        QCOMPARE(Q(w.editor.content()), u"abc"_s);
    }

    void insertButtons_data()
    {
        // The separator is a line break, 26 copies of '━' converted from UTF-8, and another line
        // break.
        const Text sep = "\r\n" + textFromUtf8(QString(26, u'━').toStdString()) + "\r\n";
        QTest::addColumn<QList<int>>("buttons");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLength");
        QTest::addColumn<QByteArray>("expected");
        // Button 16 inserts a line break and button 17 the separator; both replace a selection,
        // e.g. the 1+1 selection in "a中b" removes 中.
        QTest::newRow("line break at the caret") << QList<int>{16} << u"ab"_s << 1 << 0 << B("a\r\nb");
        QTest::newRow("two line breaks follow each other") << QList<int>{16, 16} << u"a"_s << 1 << 0 << B("a\r\n\r\n");
        QTest::newRow("line break replaces the selection") << QList<int>{16} << u"abc"_s << 1 << 1 << B("a\r\nc");
        QTest::newRow("separator at the caret") << QList<int>{17} << u"ab"_s << 1 << 0 << B("a" + sep + "b");
        QTest::newRow("separator replaces the selection") << QList<int>{17} << u"a中b"_s << 1 << 1 << B("a" + sep + "b");
    }
    void insertButtons()
    {
        QFETCH(QList<int>, buttons);
        QFETCH(QString, text);
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        QFETCH(QByteArray, expected);
        MainWindow w;
        SHOW_WINDOW(w);
        const Text original = withCrLf(text);
        w.editor.setContent(original);
        w.editor.setSelection(selStart, selLength);
        // Buttons are clicked in row order; 16, 16 on "a" with the caret at 1 leaves two breaks
        // after "a".
        for (int b : buttons)
            trigger(w, u"#"_s + QString::number(b));
        QCOMPARE(B(w.editor.content()), expected);
        // Each insertion undoes on its own.
        for (std::size_t i = 0; i < std::size_t(buttons.size()); ++i)
            trigger(w, u"Ctrl+Z"_s);
        // After one Ctrl+Z per button, the content matches the original byte for byte.
        QCOMPARE(B(w.editor.content()), B(original));
    }

    void separatorBytes()
    {
        // Built from raw bytes, 2 + 26×2 + 2 = 56, so this checks the separator's stored form
        // without relying on textFromUtf8.
        Text expected = "\r\n";
        for (int i = 0; i < 26; ++i)
            expected += "\xA9\xA5";
        expected += "\r\n";
        // The window is not shown here, and the command is run by name instead of through a key or
        // button.
        MainWindow w;
        w.runCommand("insertSeparator");
        QCOMPARE(w.editor.content().size(), std::size_t(56));
        QCOMPARE(B(w.editor.content()), B(expected));
    }
};

// QTEST_MAIN supplies main(), creating the application and running each private slot as a test,
// with each _data slot feeding the test of the same name.
QTEST_MAIN(TestEditCommands)
#include "tst_editcommands.moc"
