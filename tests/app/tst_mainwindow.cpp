// The main window as a user meets it: start-up state, tabs, status panels,
// layout, menus, toolbar and the two ways out.
#include "commands.h"
#include "fonts.h"
#include "mainwindow.h"
#include "qtext.h"
#include "testing.h"
#include "textview.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QInputMethodEvent>
#include <QMenu>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <map>
#include <set>

using namespace Qt::Literals::StringLiterals;

namespace {
QByteArray nameOf(CommandId id) { return QByteArray(id.data(), qsizetype(id.size())); }
}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    // Called once before any test, so every window created below starts with the substitutions
    // already installed.
    void initTestCase() { installFontSubstitutions(); }

    void startUpState()
    {
        MainWindow w;
        w.show();
        // The checks that follow measure a shown window, so the test waits until it is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(w.host.topLevel()));
        QCOMPARE(w.host.topLevel()->windowTitle(), u"Qirun高级记事本v1.2"_s);
        // A fresh window: 348 pixels of client height, one untitled document with no path in the
        // table, the status reading 1 of 1 with a 70-pixel first panel, not on top, and a 9-point
        // font.
        QCOMPARE(w.host.clientHeight(), 348);
        QCOMPARE(w.tabs.tabCount(), 1);
        QCOMPARE(Q(w.tabs.tabTitle(0)), u"新文件1"_s);
        QCOMPARE(w.editor.content(), Text());
        QCOMPARE(Q(w.status.panelText(0)), u"文章：1/1"_s);
        QCOMPARE(Q(w.status.panelText(1)), u"文件："_s);
        QCOMPARE(w.status.panelWidth(0), 70);
        QCOMPARE(w.table.size(), 1);
        QCOMPARE(w.table.at(0).path(), Text());
        QVERIFY(!w.host.topMost());
        QVERIFY(!w.action("alwaysOnTop")->isChecked());
        // Focus arrives through the event loop after exposure, so it is polled rather than checked
        // once.
        QTRY_VERIFY(w.editor.hasFocus());
        const CharFormat f = w.editor.charFormat();
        QCOMPARE(f.pointSize, 9);
    }

    void newDocumentTwice()
    {
        MainWindow w;
        w.runCommand("new");
        // Toolbar button 0 creates a document just as the new command does. Names count up from
        // 新文件2, and the newest becomes current.
        w.dispatchToolbar(0);
        QCOMPARE(w.tabs.tabCount(), 3);
        QCOMPARE(Q(w.tabs.tabTitle(1)), u"新文件2"_s);
        QCOMPARE(Q(w.tabs.tabTitle(2)), u"新文件3"_s);
        QCOMPARE(w.tabs.currentTab(), 2);
        QCOMPARE(Q(w.status.panelText(0)), u"文章：3/3"_s);
        QCOMPARE(Q(w.status.panelText(1)), u"文件："_s);
        QCOMPARE(w.table.size(), 3);
    }

    void switchingKeepsEachText()
    {
        MainWindow w;
        // The editor's lines end in CR LF, so the text is set in that form.
        w.editor.setContent(T("第一篇\r\n两行"));
        w.runCommand("new");
        QCOMPARE(w.editor.content(), Text());
        w.editor.setContent("second");
        w.tabs.setCurrentTab(0);
        QCOMPARE(w.editor.content(), T("第一篇\r\n两行"));
        // Leaving tab 1 stored its text into its table entry; the editor now shows tab 0's text
        // again.
        QCOMPARE(w.table.at(1).buffer().text(), Text("second"));
        w.runCommand("lastTab");
        QCOMPARE(w.editor.content(), Text("second"));
        QCOMPARE(w.tabs.currentTab(), 1);
    }

    // Each tab keeps its own selection and scroll position; the font, the
    // wrap, the size and the focus are the editor's and follow to every tab.
    void switchingKeepsSelectionAndCarriesTheView()
    {
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(w.host.topLevel()));
        // 300 lines of 8 to 10 characters each make the text far taller than the view. Restoring a
        // selection at offset 2000 therefore needs a scroll.
        Text many;
        for (int i = 0; i < 300; ++i)
            many += "line " + numberToText(i) + "\r\n";
        w.editor.setContent(many);
        w.editor.setSelection(2000, 7);
        const Text selected = w.editor.selectedText();
        w.runCommand("new");
        w.editor.setContent("second");
        w.editor.setSelection(1, 2);
        // In the second tab everything the editor owns is changed: 20 points, effects 1, wrap
        // toggled off and the window 50 pixels wider. The editor's rectangle after the resize is
        // recorded for comparison.
        CharFormat big = w.editor.charFormat();
        big.pointSize = 20;
        big.effects = 1;
        w.editor.setCharFormat(big);
        w.runCommand("wordWrap");
        w.host.setWidth(w.host.width() + 50);
        const QRect place = w.editor.geometry();

        w.runCommand("firstTab");
        QCOMPARE(w.editor.selectedText(), selected);
        // The caret sits at the selection's end: start 2000 plus length 7.
        QCOMPARE(w.editor.caretPosition(), 2007L);
        QCOMPARE(w.editor.charFormat().pointSize, 20);
        QCOMPARE(w.editor.charFormat().effects, 1);
        // Wrap was on at start; one toggle in tab 1 turned it off, and tab 0 sees it off too.
        QVERIFY(!w.editor.autoWrap());
        QCOMPARE(w.editor.geometry(), place);
        QTRY_VERIFY(w.editor.hasFocus());
        QVERIFY(w.editor.viewport()->isVisible());
        // The selection is in view, not the top of the text.
        const QWidget* view = w.editor.viewport()->parentWidget();
        // A nonzero scroll value shows that the view moved to the restored selection.
        QVERIFY(qobject_cast<const QAbstractScrollArea*>(view)->verticalScrollBar()->value() > 0);

        w.runCommand("lastTab");
        // setSelection(1, 2) on "second" covered characters 1 and 2, "ec", and that selection
        // survived the round trip.
        QCOMPARE(w.editor.selectedText(), Text("ec"));
        QTRY_VERIFY(w.editor.hasFocus());
    }

    void switchEventsOrder()
    {
        MainWindow w;
        w.runCommand("new");
        std::vector<std::pair<QString, int>> seen;
        connect(&w.tabs, &TabStrip::tabChanging, this, [&](int) { seen.push_back({u"changing"_s, w.tabs.currentTab()}); });
        connect(&w.tabs, &TabStrip::tabChanged, this, [&] { seen.push_back({u"changed"_s, w.tabs.currentTab()}); });
        w.tabs.setCurrentTab(0);
        // tabChanging fires while the old tab (1) is still current, and tabChanged fires after the
        // new one (0) is.
        QCOMPARE(seen.size(), std::size_t(2));
        QCOMPARE(seen[0], std::make_pair(u"changing"_s, 1));
        QCOMPARE(seen[1], std::make_pair(u"changed"_s, 0));
        seen.clear();
        // Choosing the tab already current, a position past the end or a negative one must emit
        // neither signal.
        for (int p : {0, 2, -1})  // current, missing, missing
            w.tabs.setCurrentTab(p);
        QVERIFY(seen.empty());
    }

    void unsavedTabTitleFollowsText_data()
    {
        // Rows for the title an unsaved document takes from its text when its tab is left: the
        // first non-empty line, cut to at most 10 bytes.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::newRow("one word") << u"Hello"_s << u"Hello"_s;
        QTest::newRow("cut to 10 bytes") << u"abcdefghijklmn"_s << u"abcdefghij"_s;
        QTest::newRow("first line only") << u"ab\ncd"_s << u"ab"_s;
        QTest::newRow("skips empty lines") << u"\n\nHello\nmore"_s << u"Hello"_s;
        // 'a' takes one byte and each of these characters two, so 'a一二三四' is 9 bytes. Adding 五
        // would make 11, and a half character is never kept.
        QTest::newRow("never splits a character") << u"a一二三四五"_s << u"a一二三四"_s;
        // With no non-empty line the document keeps its 新文件 name.
        QTest::newRow("only breaks keep the title") << u"\n\n"_s << u"新文件2"_s;
        QTest::newRow("empty keeps the title") << QString() << u"新文件2"_s;
    }
    void unsavedTabTitleFollowsText()
    {
        QFETCH(QString, text);
        QFETCH(QString, title);
        MainWindow w;
        w.runCommand("new");
        Text t = fromQString(text);
        // Rows use \n for readability; breaks are widened to CR LF before the text is set.
        t = replaceText(t, "\n", "\r\n");
        w.editor.setContent(t);
        // Leaving tab 1 is what retitles it, so the title is read after switching away.
        w.runCommand("firstTab");
        QCOMPARE(Q(w.tabs.tabTitle(1)), title);
    }

    void documentWithPathKeepsTitle()
    {
        MainWindow w;
        w.runCommand("new");
        // Once a document has a path, edits do not retitle it when its tab is left.
        w.table.at(1).setPath("/tmp/x.txt");
        w.tabs.setTabTitle(1, "x");
        w.editor.setContent("changed");
        w.runCommand("firstTab");
        QCOMPARE(w.tabs.tabTitle(1), Text("x"));
    }

    void hidingTabs()
    {
        MainWindow w;
        w.runCommand("new");
        w.runCommand("new");
        w.tabs.setCurrentTab(1);
        QSignalSpy dbl(&w.tabs, &TabStrip::doubleClicked);
        // The double-click goes to the header widget at the tab's centre, as a user's would. The
        // spy confirms the signal fired once.
        QTest::mouseDClick(w.tabs.headerWidget(), Qt::LeftButton, {}, w.tabs.tabRect(1).center());
        QCOMPARE(dbl.count(), 1);
        QVERIFY(w.tabs.isTabHidden(1));
        QCOMPARE(w.tabs.currentTab(), 0);
        // The status reads current position over visible count: position 0 shows as 1, and 2 tabs
        // remain visible.
        QCOMPARE(Q(w.status.panelText(0)), u"文章：1/2"_s);
        w.runCommand("new");
        QCOMPARE(Q(w.tabs.tabTitle(3)), u"新文件4"_s);
        // A new tab at position 3 while one tab is hidden reads 4/3: the position counts hidden
        // tabs, the total does not.
        QCOMPARE(Q(w.status.panelText(0)), u"文章：4/3"_s);
        // openCount counts documents still shown: three of the four positions.
        QCOMPARE(w.docs.openCount(), 3);

        // The first tab is never hidden.
        w.runCommand("firstTab");
        QTest::mouseDClick(w.tabs.headerWidget(), Qt::LeftButton, {}, w.tabs.tabRect(0).center());
        QVERIFY(!w.tabs.isTabHidden(0));
        QCOMPARE(w.docs.openCount(), 3);

        // Hiding the last position: the last-tab button then does nothing.
        w.tabs.setCurrentTab(3);
        QTest::mouseDClick(w.tabs.headerWidget(), Qt::LeftButton, {}, w.tabs.tabRect(3).center());
        // Hiding the current tab shows the first one.
        QCOMPARE(w.tabs.currentTab(), 0);
        w.tabs.setCurrentTab(2);
        w.dispatchToolbar(24);
        QCOMPARE(w.tabs.currentTab(), 2);
        // A position past the end counts as hidden.
        QVERIFY(w.tabs.isTabHidden(99));
    }

    // 恢复关闭的文章 brings hidden tabs back, most recently hidden first,
    // each with its text and undo history; it is disabled when none is hidden.
    void reopeningHiddenTabs()
    {
        MainWindow w;
        QVERIFY(!w.action("reopenHiddenTab")->isEnabled());
        for (const char* text : {"second", "third"}) {
            w.runCommand("new");
            // The text is typed rather than set, so each document gets an undo history to bring
            // back.
            QTest::keyClicks(w.editor.viewport(), text);
        }
        // hide makes p current and double-clicks its header. After hiding 1 and then 2, only the
        // first tab is visible, hence 1/1.
        const auto hide = [&w](int p) {
            w.tabs.setCurrentTab(p);
            QTest::mouseDClick(w.tabs.headerWidget(), Qt::LeftButton, {}, w.tabs.tabRect(p).center());
            QVERIFY(w.tabs.isTabHidden(p));
        };
        hide(1);
        hide(2);
        QVERIFY(w.action("reopenHiddenTab")->isEnabled());
        QCOMPARE(Q(w.status.panelText(0)), u"文章：1/1"_s);

        // Tab 2 was hidden last, so it returns first. With it shown, the status reads 3/2.
        w.runCommand("reopenHiddenTab");
        QVERIFY(!w.tabs.isTabHidden(2));
        QCOMPARE(w.tabs.currentTab(), 2);
        QCOMPARE(w.editor.content(), Text("third"));
        QCOMPARE(Q(w.status.panelText(0)), u"文章：3/2"_s);
        w.runCommand("undo");
        QCOMPARE(w.editor.content(), Text());  // its history came back with it

        // Then tab 1 returns. With no hidden tab left, the command greys out.
        w.runCommand("reopenHiddenTab");
        QCOMPARE(w.tabs.currentTab(), 1);
        QCOMPARE(w.editor.content(), Text("second"));
        QCOMPARE(Q(w.status.panelText(0)), u"文章：2/3"_s);
        QVERIFY(!w.action("reopenHiddenTab")->isEnabled());
        w.runCommand("reopenHiddenTab");  // nothing left: nothing changes
        QCOMPARE(w.tabs.currentTab(), 1);
    }

    // The tab keys through the real window. Four tabs, the third (position
    // 2) hidden; each row starts at a tab and presses one key.
    void tabKeys_data()
    {
        // Columns: the starting position, the key and modifiers pressed, the position expected
        // current afterwards, and the positions expected hidden.
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("current");
        QTest::addColumn<QList<int>>("hidden");
        const int ctrl = Qt::ControlModifier, ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
        QTest::newRow("Ctrl+Tab to the next") << 0 << int(Qt::Key_Tab) << ctrl << 1 << QList<int>{2};
        // From 1 the next visible tab is 3, because position 2 is hidden. From 3 the move wraps
        // round to 0.
        QTest::newRow("Ctrl+Tab passes a hidden tab") << 1 << int(Qt::Key_Tab) << ctrl << 3 << QList<int>{2};
        QTest::newRow("Ctrl+Tab goes round") << 3 << int(Qt::Key_Tab) << ctrl << 0 << QList<int>{2};
        QTest::newRow("Ctrl+PgDown") << 1 << int(Qt::Key_PageDown) << ctrl << 3 << QList<int>{2};
        QTest::newRow("Ctrl+Shift+Tab goes round back") << 0 << int(Qt::Key_Tab) << ctrlShift << 3 << QList<int>{2};
        // Under X11, Shift+Tab arrives as Key_Backtab, and it must move back like Key_Tab with
        // Shift: from 3, past hidden 2, to 1.
        QTest::newRow("Ctrl+Shift+Tab as X11 sends it") << 3 << int(Qt::Key_Backtab) << ctrlShift << 1 << QList<int>{2};
        QTest::newRow("Ctrl+PgUp") << 3 << int(Qt::Key_PageUp) << ctrl << 1 << QList<int>{2};
        // Ctrl+F4 on tab 3 hides it as well and shows the first, leaving {2, 3} hidden. On tab 0
        // it changes nothing.
        QTest::newRow("Ctrl+F4 hides the tab shown") << 3 << int(Qt::Key_F4) << ctrl << 0 << QList<int>{2, 3};
        QTest::newRow("Ctrl+F4 never hides the first") << 0 << int(Qt::Key_F4) << ctrl << 0 << QList<int>{2};
        // The editor's own keys stay its own.
        QTest::newRow("PgDown moves in the text") << 1 << int(Qt::Key_PageDown) << 0 << 1 << QList<int>{2};
        QTest::newRow("Tab types a tab") << 1 << int(Qt::Key_Tab) << 0 << 1 << QList<int>{2};
    }
    void tabKeys()
    {
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, current);
        QFETCH(QList<int>, hidden);
        MainWindow w;
        SHOW_WINDOW(w);
        // Three new documents with typed text make four tabs. Position 2 is then hidden by Ctrl+F4
        // itself, before the row's key.
        for (const char* text : {"one", "two", "three"}) {
            w.runCommand("new");
            QTest::keyClicks(w.editor.viewport(), text);
        }
        w.tabs.setCurrentTab(2);
        QTest::keyClick(w.editor.viewport(), Qt::Key_F4, Qt::ControlModifier);
        QVERIFY(w.tabs.isTabHidden(2));
        w.tabs.setCurrentTab(start);
        // The key is sent to the viewport, so focus must be back in the editor before pressing it.
        QTRY_VERIFY(w.editor.hasFocus());
        const Text before = w.editor.content();
        QTest::keyClick(w.editor.viewport(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(w.tabs.currentTab(), current);
        for (int p = 0; p < 4; ++p)
            QCOMPARE(w.tabs.isTabHidden(p), hidden.contains(p));
        // The status is the current position counted from 1 over 4 minus the hidden count. For
        // example, Ctrl+F4 on tab 3 gives 1/2.
        QCOMPARE(Q(w.status.panelText(0)), u"文章：%1/%2"_s.arg(current + 1).arg(4 - hidden.size()));
        const bool typed = key == Qt::Key_Tab && modifiers == 0;
        // Where the key typed, the text gained a tab. Otherwise the editor must show exactly the
        // stored text of the tab now current, so no key leaked into any document.
        QCOMPARE(w.editor.content(), typed ? before + "\t" : w.table.at(current).buffer().text());
        QTRY_VERIFY(w.editor.hasFocus());
    }

    // 关闭 hides as a double-click does: 恢复关闭的文章 brings the tab back
    // with its text and history; it is greyed out while the first tab shows.
    void closingAndReopening()
    {
        MainWindow w;
        SHOW_WINDOW(w);
        // 关闭 is disabled on the first tab, which is never hidden, and enabled once another tab
        // shows.
        QVERIFY(!w.action(cmd::CloseTab)->isEnabled());
        w.runCommand("new");
        QVERIFY(w.action(cmd::CloseTab)->isEnabled());
        QTest::keyClicks(w.editor.viewport(), "kept");
        w.action(cmd::CloseTab)->trigger();
        QVERIFY(w.tabs.isTabHidden(1));
        QCOMPARE(w.tabs.currentTab(), 0);
        QVERIFY(!w.action(cmd::CloseTab)->isEnabled());
        QVERIFY(w.action(cmd::ReopenHiddenTab)->isEnabled());
        // 恢复关闭的文章's key, pressed in the editor, reaches the window's action and brings tab 1 back
        // with its text.
        QTest::keyClick(w.editor.viewport(), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(w.tabs.currentTab(), 1);
        QCOMPARE(w.editor.content(), Text("kept"));
        QVERIFY(w.action(cmd::CloseTab)->isEnabled());
        // A click on the first header greys it out again.
        QTest::mouseClick(w.tabs.headerWidget(), Qt::LeftButton, {}, w.tabs.tabRect(0).center());
        QCOMPARE(w.tabs.currentTab(), 0);
        QVERIFY(!w.action(cmd::CloseTab)->isEnabled());
    }

    // 另存为 on Ctrl+Shift+S; 自动折行's check mark; "改写" in the status
    // bar while Insert has typing overwrite, in every tab.
    void saveAsKeyWrapMarkAndOverwrite()
    {
        QTemporaryDir dir;
        // QFile::encodeName gives the temporary path in the local 8-bit form that pathFromNative
        // reads.
        const Text path = pathFromNative(QFile::encodeName(dir.filePath(u"k.txt"_s)).toStdString());
        MainWindow w;
        SHOW_WINDOW(w);
        int asked = 0;
        // answerSave answers in place of asking the user: it counts each ask and returns the
        // temporary path.
        w.dialogs.answerSave = [&](const Text&) {
            ++asked;
            return std::optional<Text>(path);
        };
        QTest::keyClicks(w.editor.viewport(), "abc");
        QTest::keyClick(w.editor.viewport(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(asked, 1);
        // The file holds exactly the three bytes typed, with no mark or line break added.
        QCOMPARE(readBytes(path), QByteArray("abc"));

        // 自动折行 starts checked. Both the action and the wordWrap command flip the editor's wrap and
        // the check mark together.
        QVERIFY(w.action(cmd::WordWrap)->isChecked());
        w.action(cmd::WordWrap)->trigger();
        QVERIFY(!w.editor.autoWrap());
        QVERIFY(!w.action(cmd::WordWrap)->isChecked());
        w.runCommand("wordWrap");
        QVERIFY(w.action(cmd::WordWrap)->isChecked());

        QCOMPARE(w.status.panelText(StatusBar::kOverwritePanel), Text());
        // Home then Insert: typing x replaces a, the first character, giving xbc.
        QTest::keyClick(w.editor.viewport(), Qt::Key_Home);
        QTest::keyClick(w.editor.viewport(), Qt::Key_Insert);
        QCOMPARE(Q(w.status.panelText(StatusBar::kOverwritePanel)), u"改写"_s);
        QTest::keyClicks(w.editor.viewport(), "x");
        QCOMPARE(w.editor.content(), Text("xbc"));
        // Overwrite belongs to the editor, not the document, so the new tab types over as well.
        // Turning it off there holds for tab 0 too.
        w.runCommand("new");
        QCOMPARE(Q(w.status.panelText(StatusBar::kOverwritePanel)), u"改写"_s);
        QVERIFY(w.editor.overwriteMode());
        QTest::keyClick(w.editor.viewport(), Qt::Key_Insert);
        QCOMPARE(w.status.panelText(StatusBar::kOverwritePanel), Text());
        w.runCommand("firstTab");
        QVERIFY(!w.editor.overwriteMode());
    }

    // A dot beside the title and "已修改" in the status bar while a document
    // has unsaved changes; saving or undoing back clears both, and the title
    // text never changes for it.
    void unsavedChangesAreShown()
    {
        QTemporaryDir dir;
        const Text path = pathFromNative(QFile::encodeName(dir.filePath(u"m.txt"_s)).toStdString());
        QVERIFY(writeFileChecked(path, "saved").ok);
        MainWindow w;
        // answerOpen supplies the file without a dialog, so the open command loads it into the
        // first tab.
        w.dialogs.answerOpen = [path] { return TextList{path}; };
        w.runCommand("open");
        QVERIFY(!w.tabs.isTabModified(0));
        // Panel 3 holds 已修改 only while the shown document is modified; otherwise it is empty.
        QCOMPARE(w.status.panelText(3), Text());

        QTest::keyClicks(w.editor.viewport(), "x");
        QVERIFY(w.tabs.isTabModified(0));
        QCOMPARE(Q(w.status.panelText(3)), u"已修改"_s);
        QCOMPARE(w.tabs.tabTitle(0), Text("m"));

        // The new, unmodified tab empties the panel, and returning to tab 0 fills it again.
        w.runCommand("new");  // another tab: the panel follows the document shown
        QVERIFY(!w.tabs.isTabModified(1));
        QCOMPARE(w.status.panelText(3), Text());
        w.runCommand("firstTab");
        QCOMPARE(Q(w.status.panelText(3)), u"已修改"_s);

        // Undoing the one typed character returns to the saved state, which clears both marks
        // without a save.
        w.runCommand("undo");
        QVERIFY(!w.tabs.isTabModified(0));
        QCOMPARE(w.status.panelText(3), Text());
        QTest::keyClicks(w.editor.viewport(), "y");
        w.runCommand("save");
        QVERIFY(!w.tabs.isTabModified(0));
        QCOMPARE(w.status.panelText(3), Text());
        // y lands at the start, before the saved text, and saving writes it to the same path.
        QCOMPARE(readBytes(path), QByteArray("ysaved"));
    }

    void clickOnHeaderSwitches()
    {
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(w.host.topLevel()));
        w.editor.setContent("one");
        w.runCommand("new");
        // A single click on a header chooses that tab and loads its text, where a double-click
        // hides it.
        QTest::mouseClick(w.tabs.headerWidget(), Qt::LeftButton, {}, w.tabs.tabRect(0).center());
        QCOMPARE(w.tabs.currentTab(), 0);
        QCOMPARE(w.editor.content(), Text("one"));
        QCOMPARE(Q(w.status.panelText(0)), u"文章：1/2"_s);
    }

    // A tab switch, a command or a click in the text ends a composition as
    // losing the focus does: nothing of the raw input lands in any text.
    void compositionEndsBeforeTheWindowActs_data()
    {
        // how names what is done during a composition; tabAfter is the tab expected current
        // afterwards. That is the first tab for a header click and toolbar button 23, a new third
        // tab for Ctrl+N, and the same second tab for a click in the text.
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("tabAfter");
        QTest::newRow("a tab header clicked") << u"header"_s << 0;
        QTest::newRow("the toolbar's 第一篇文章") << u"button"_s << 0;
        QTest::newRow("a command's key: 新建") << u"Ctrl+N"_s << 2;
        QTest::newRow("a click in the text") << u"click"_s << 1;
    }
    void compositionEndsBeforeTheWindowActs()
    {
        QFETCH(QString, how);
        QFETCH(int, tabAfter);
        MainWindow w;
        SHOW_WINDOW(w);
        w.editor.setContent("one");
        w.runCommand("new");
        auto* view = qobject_cast<TextView*>(w.editor.viewport()->parentWidget());
        QVERIFY(view);
        const QRect caretBefore = view->caretRect();
        // A preedit with no attributes starts a composition. It moves the drawn caret right,
        // although the text holds none of it.
        QInputMethodEvent preedit(u"ni hao"_s, {});
        QApplication::sendEvent(view, &preedit);
        QVERIFY(view->composing());
        QVERIFY(view->caretRect().left() > caretBefore.left());

        if (how == u"header")
            QTest::mouseClick(w.tabs.headerWidget(), Qt::LeftButton, {}, w.tabs.tabRect(0).center());
        else if (how == u"button")
            QTest::mouseClick(w.host.toolButtonWidget(23), Qt::LeftButton);
        else if (how == u"click")
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(50, 50));
        else
            QTest::keySequence(view->viewport(), QKeySequence(how));
        // Otherwise how is a key sequence, here Ctrl+N, sent to the view's viewport.
        QCOMPARE(w.tabs.currentTab(), tabAfter);
        QVERIFY(!view->composing());
        // Whichever way was taken, the caret is back where it stood, and the second document is
        // empty and unmodified: the preedit was dropped, not committed.
        QCOMPARE(view->caretRect(), caretBefore);
        QVERIFY(w.table.at(1).buffer().isEmpty());
        QVERIFY(!w.table.at(1).buffer().isModified());
        QVERIFY(!w.tabs.isTabModified(1));
        QCOMPARE(w.table.at(0).buffer().text(), Text("one"));
        // A commit after that is typing as any other.
        QInputMethodEvent commit;
        commit.setCommitString(u"你好"_s);
        QApplication::sendEvent(w.editor.viewport()->parentWidget(), &commit);
        QVERIFY(w.editor.content().ends_with(T("你好")));
    }

    void layoutFollowsSize()
    {
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(w.host.topLevel()));
        // Each size is adjusted by the frame's difference, so the client area becomes exactly 600
        // by 400.
        w.host.setWidth(w.host.width() + 600 - w.host.clientWidth());
        w.host.setHeight(w.host.height() + 400 - w.host.clientHeight());
        QTRY_COMPARE(w.host.clientWidth(), 600);
        QTRY_COMPARE(w.host.clientHeight(), 400);
        // At that size the tab strip leaves 2 pixels on each side and 24 above, and ends at y 380
        // (24 + 356), where the 20-pixel status bar begins. The editor takes the page's size less
        // 8 by 20, placed at (10, 58).
        QCOMPARE(w.tabs.geometry(), QRect(2, 24, 596, 356));
        const int pw = w.tabs.pageWidth(), ph = w.tabs.pageHeight();
        QCOMPARE(w.editor.geometry(), QRect(10, 58, pw - 8, ph - 20));
        QCOMPARE(w.status.geometry(), QRect(0, 380, 600, 20));
        QTRY_VERIFY(w.editor.hasFocus());
    }

    void menusAsDesigned()
    {
        MainWindow w;
        QCOMPARE(w.host.menuCount(), 5);
        const QStringList titles{u"文件(&F)"_s, u"编辑(&E)"_s, u"工具(&T)"_s, u"设置(&S)"_s, u"帮助(&H)"_s};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(w.host.menu(i)->title(), titles[i]);
        // items renders each entry as its text, a tab and its shortcut's text, or as - for a
        // separator, so an item with no key shows a trailing tab.
        auto items = [&](int m) {
            QStringList out;
            for (QAction* a : w.host.menu(m)->actions())
                out << (a->isSeparator() ? u"-"_s : a->text() + u"\t"_s + a->shortcut().toString());
            return out;
        };
        QCOMPARE(items(0), (QStringList{u"新建\tCtrl+N"_s, u"打开\tCtrl+O"_s, u"最近的文件\t"_s, u"保存\tCtrl+S"_s,
                                        u"另存为\tCtrl+Shift+S"_s, u"全部保存\tF2"_s, u"重新载入\tF5"_s, u"-"_s, u"关闭\tCtrl+F4"_s,
                                        u"恢复关闭的文章\tCtrl+Shift+T"_s, u"下一篇文章\tCtrl+Tab"_s,
                                        u"上一篇文章\tCtrl+Shift+Tab"_s, u"第一篇文章\tAlt+Home"_s,
                                        u"最后一篇文章\tAlt+End"_s, u"-"_s, u"打印\tCtrl+P"_s, u"打印预览\t"_s,
                                        u"在word中打开\t"_s, u"-"_s, u"退出\tCtrl+Q"_s}));
        QCOMPARE(items(1), (QStringList{u"全选\tCtrl+A"_s, u"-"_s, u"剪切\tCtrl+X"_s, u"复制\tCtrl+C"_s,
                                        u"粘贴\tCtrl+V"_s, u"-"_s, u"撤销\tCtrl+Z"_s, u"重做\tCtrl+Y"_s,
                                        u"删除\tCtrl+D"_s, u"插入回车\t"_s, u"插入分割线\tCtrl+Shift+Return"_s, u"-"_s,
                                        u"寻找替换\tCtrl+F"_s, u"查找...\tCtrl+Shift+F"_s,
                                        u"查找下一个\tF3"_s, u"查找上一个\tShift+F3"_s, u"转到行\tCtrl+G"_s}));
        // The 工具 menu is checked by its count of 22 and a few fixed entries rather than in full.
        QCOMPARE(items(2).size(), 22);
        QVERIFY(items(2).contains(u"简体转繁体\t"_s) && items(2).contains(u"繁体转简体\t"_s) &&
                items(2).contains(u"转换方式\t"_s));
        QCOMPARE(items(2).first(), u"全选并复制到剪贴板\tCtrl+B"_s);
        QCOMPARE(items(2).last(), u"字数行数统计\t"_s);
        QCOMPARE(items(3), (QStringList{u"字体\tF4"_s, u"缺省字体\t"_s, u"放大\tCtrl+="_s, u"缩小\tCtrl+-"_s,
                                        u"原始大小\tCtrl+0"_s, u"-"_s, u"替换系统记事本\t"_s,
                                        u"还原系统记事本\t"_s, u"-"_s, u"自动折行\t"_s, u"总在最前面\tF6"_s, u"-"_s, u"文件编码\t"_s}));
        QCOMPARE(items(4), (QStringList{u"帮助\tCtrl+H"_s, u"-"_s, u"关于\tCtrl+F1"_s}));
    }

    void toolbarAsDesigned()
    {
        MainWindow w;
        QCOMPARE(w.host.toolButtonCount(), 25);
        // Of the 25 positions, these 7 are separators with no action. Each of the other 18 needs
        // an icon, and its tooltip names any button that fails.
        const QList<int> separators{2, 5, 9, 11, 15, 18, 22};
        for (int n = 0; n < 25; ++n) {
            QCOMPARE(w.host.toolAction(n) == nullptr, separators.contains(n));
            if (!separators.contains(n))
                QVERIFY2(!w.host.toolAction(n)->icon().isNull(), qPrintable(w.host.toolTip(n)));
        }
        QCOMPARE(w.host.toolTip(21), u"总在最前"_s);
        QCOMPARE(w.host.toolTip(19), u"在word中打开"_s);
        QCOMPARE(w.host.toolTip(23), u"第一篇文章"_s);
        // Separators and numbers past the end do nothing.
        for (int n : separators + QList<int>{25, -1, 100})
            w.dispatchToolbar(n);
        // A single tab shows that none of the dispatched numbers reached a command, such as 新建 at
        // position 0.
        QCOMPARE(w.tabs.tabCount(), 1);
    }

    // The table, the menus and the toolbar agree: a wrong or missing id, a
    // button without an icon or a shortcut given twice shows here rather than
    // as a dead menu item.
    void commandTableIsConsistent()
    {
        MainWindow w;
        const std::vector<Command> rows = commandTable(w);
        std::map<CommandId, const Command*> byId;
        std::set<QKeySequence> shortcuts;
        for (const Command& c : rows) {
            const QByteArray name = nameOf(c.id);
            // A row may not use the separator id or an empty id. A failed emplace means the same
            // id appeared twice.
            QVERIFY2(c.id != kSeparator && !c.id.empty(), name);
            QVERIFY2(byId.emplace(c.id, &c).second, "id twice: " + name);
            QVERIFY2(bool(c.run), "no handler: " + name);
            QVERIFY2(c.icon == nullptr || !c.toolTip.isEmpty(), "icon without tooltip: " + name);
            // Each shortcut must be non-empty and unused by earlier rows, so no key triggers two
            // commands.
            for (const QKeySequence& k : c.shortcuts)
                QVERIFY2(!k.isEmpty() && shortcuts.insert(k).second, "shortcut twice: " + name);
            // The action the window made for each row must carry the row's text, shortcuts and
            // checkability unchanged.
            QAction* a = w.action(c.id);
            QVERIFY2(a, name);
            QCOMPARE(a->text(), c.text);
            QCOMPARE(a->shortcuts(), c.shortcuts);
            QCOMPARE(a->isCheckable(), c.checkable);
        }

        // placed gathers every id listed in a menu or submenu. OpenFromCommandLine is put in first
        // because it appears in neither.
        std::set<CommandId> placed{cmd::OpenFromCommandLine};  // start-up runs it, no menu or button
        std::set<CommandId> submenus;
        for (const SubmenuLayout& sub : submenuTable())
            submenus.insert(sub.id);
        // The submenus' layouts join the top-level menus, so their items are checked and counted
        // as placed too.
        std::vector<MenuLayout> menus = menuTable();
        for (const SubmenuLayout& sub : submenuTable())
            menus.push_back(sub.menu);
        for (const MenuLayout& m : menus)
            for (const CommandId id : m.items) {
                QVERIFY2(id == kSeparator || byId.count(id) || submenus.count(id), "unknown in a menu: " + nameOf(id));
                placed.insert(id);
            }
        // Each submenu id must itself appear in some menu, or its items could not be reached.
        for (const CommandId id : submenus)
            QVERIFY2(placed.count(id), "submenu in no menu: " + nameOf(id));
        for (const CommandId id : toolbarTable()) {
            if (id == kSeparator)
                continue;
            QVERIFY2(byId.count(id), "unknown on the toolbar: " + nameOf(id));
            // A toolbar id must name a command, and that command must have an icon.
            QVERIFY2(byId.at(id)->icon != nullptr, "button without an icon: " + nameOf(id));
            // Toolbar buttons take no focus: the keyboard reaches a command
            // through its menu item.
            QVERIFY2(placed.count(id), "on the toolbar only: " + nameOf(id));
        }
        // Every command must end up in a menu.
        for (const Command& c : rows)
            QVERIFY2(placed.count(c.id), "in no menu and on no button: " + nameOf(c.id));

        // Check marks: 总在最前面, 自动折行, the form the current
        // document is saved in, and the region of 简繁 conversions.
        const std::set<CommandId> checkable{cmd::AlwaysOnTop,  cmd::WordWrap,  cmd::FormGb18030,  cmd::FormUtf8,
                                            cmd::FormUtf8Bom,  cmd::FormUtf16Le,  cmd::FormUtf16Be,  cmd::FormBig5,
                                            cmd::LineBreakCrLf, cmd::LineBreakLf, cmd::ChineseTaiwan,
                                            cmd::ChineseHongKong};
        // A command is checkable exactly when it is in this set, so an extra check mark fails
        // here, and so does a missing one.
        for (const Command& c : rows)
            QVERIFY2(c.checkable == bool(checkable.count(c.id)), nameOf(c.id));
    }

    // A command's shortcut works wherever the command sits: every action
    // is the window's, a toolbar-only one given a key included.
    void everyCommandIsTheWindows()
    {
        MainWindow w;
        for (const Command& c : commandTable(w))
            QVERIFY2(w.host.topLevel()->actions().contains(w.action(c.id)), nameOf(c.id));
        SHOW_WINDOW(w);
        w.runCommand("new");
        // 第一篇文章 is given Ctrl+Alt+J at run time. Pressing it in tab 1's editor must reach the
        // window's action and show tab 0.
        w.action(cmd::FirstTab)->setShortcut(QKeySequence(u"Ctrl+Alt+J"_s));
        QTest::keyClick(w.editor.viewport(), Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(w.tabs.currentTab(), 0);
    }

    // No command's shortcut takes a key the editor acts on itself, or one
    // that types text; the keys that yield to the window may be taken only
    // by the command of the same name (as 复制 takes Ctrl+C).
    void noShortcutTakesTheEditorsKeys()
    {
        MainWindow w;
        // ownKeys lists the keys the text view handles, each with whether it yields to the window
        // and its action's name.
        const std::vector<TextView::OwnKey> own = TextView::ownKeys();
        QVERIFY(!own.empty());
        for (const Command& c : commandTable(w))
            for (const QKeySequence& k : c.shortcuts) {
                const QString what = QString::fromLatin1(nameOf(c.id)) + u" on "_s + k.toString();
                // The view's action name is compared with the command id's Latin-1 text, so a
                // clash passes only when the two agree exactly.
                for (const TextView::OwnKey& o : own)
                    if (o.key == k)
                        QVERIFY2(o.yields && o.action == QString::fromLatin1(nameOf(c.id)),
                                 qPrintable(what + u" takes the editor's "_s + o.action));
                const QKeyCombination first = k[0];
                // A first key with no modifier but Shift and a code from Key_Space to
                // Key_ydiaeresis would type a character, so a shortcut on it would take away
                // typing.
                const bool typing = !(first.keyboardModifiers() & ~Qt::ShiftModifier) && first.key() >= Qt::Key_Space &&
                                    first.key() <= Qt::Key_ydiaeresis;
                QVERIFY2(!typing, qPrintable(what + u" types text"_s));
            }
    }

    // Screen readers name the text by its document's title, following tab
    // switches and retitles, and each toolbar button by its command's text.
    void screenReadersHearNames()
    {
        MainWindow w;
        SHOW_WINDOW(w);
        QWidget* text = w.editor.viewport()->parentWidget();
        // This nameOf shadows the file's helper: it reads the accessible name a widget reports.
        const auto nameOf = [](QObject* o) { return QAccessible::queryAccessibleInterface(o)->text(QAccessible::Name); };
        QCOMPARE(nameOf(text), u"新文件1"_s);
        QStringList renamed;
        // The recorder keeps only NameChanged events from the text view, each with the name read
        // after the change.
        const AccessibleEvents record([&](QAccessibleEvent* e) {
            if (e->type() == QAccessible::NameChanged && qobject_cast<TextView*>(e->object()))
                renamed << nameOf(e->object());
        });
        w.editor.setContent(T("标题行\r\n正文"));
        // One new command gives two renames: the first tab is retitled 标题行 from its first line as
        // it is left, and then the view takes the new document's name.
        w.runCommand("new");  // the tab left is retitled from its text
        QCOMPARE(renamed, (QStringList{u"标题行"_s, u"新文件2"_s}));
        QCOMPARE(nameOf(w.editor.viewport()->parentWidget()), u"新文件2"_s);
        w.runCommand("firstTab");
        QCOMPARE(nameOf(w.editor.viewport()->parentWidget()), u"标题行"_s);

        int buttons = 0;
        for (int n = 0; n < w.host.toolButtonCount(); ++n)
            if (QAction* a = w.host.toolAction(n)) {
                QCOMPARE(nameOf(w.host.toolButtonWidget(n)), a->text());
                ++buttons;
            }
        // 18 of the 25 positions carry an action; the rest are separators.
        QCOMPARE(buttons, 18);
    }

    // The commands that were toolbar buttons only, reached without a mouse:
    // by their keys, and through their menu opened with Alt and walked with
    // the arrow keys.
    void toolbarCommandsByKeyboard_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("menu");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("tabsAndText");  // current tab, then the text
        // tabsAndText is the current tab, a space, then the start of the text with CR LF read as
        // \n. shown only has to start with it, so the full length of the rule line is not fixed.
        QTest::newRow("第一篇文章 by its key") << u"Alt+Home"_s << -1 << QString() << u"0 one"_s;
        QTest::newRow("最后一篇文章 by its key") << u"Alt+End"_s << -1 << QString() << u"2 "_s;
        QTest::newRow("插入分割线 by its key") << u"Ctrl+Shift+Return"_s << -1 << QString() << u"1 two\n━"_s;
        QTest::newRow("第一篇文章 in 文件") << QString() << 0 << u"第一篇文章"_s << u"0 one"_s;
        QTest::newRow("最后一篇文章 in 文件") << QString() << 0 << u"最后一篇文章"_s << u"2 "_s;
        QTest::newRow("插入回车 in 编辑") << QString() << 1 << u"插入回车"_s << u"1 two\n"_s;
        QTest::newRow("插入分割线 in 编辑") << QString() << 1 << u"插入分割线"_s << u"1 two\n━"_s;
    }
    void toolbarCommandsByKeyboard()
    {
        QFETCH(QString, key);
        QFETCH(int, menu);
        QFETCH(QString, item);
        QFETCH(QString, tabsAndText);
        MainWindow w;
        SHOW_WINDOW(w);
        w.editor.setContent("one");
        w.runCommand("new");
        w.runCommand("new");
        // Three tabs: "one" first, an empty last tab, and the middle one current holding "two", so
        // the first-tab and last-tab commands each have somewhere to go.
        w.tabs.setCurrentTab(1);
        w.editor.setContent("two");
        if (menu < 0) {
            QTest::keySequence(w.editor.viewport(), QKeySequence(key));
        } else {
            QMenu* m = w.host.menu(menu);
            // The mnemonic is the character after & in the menu's title, F or E here; pressing it
            // with Alt opens that menu.
            const QChar mnemonic = m->title().at(m->title().indexOf(u'&') + 1);
            QTest::keyClick(w.editor.viewport(), mnemonic.toLatin1(), Qt::AltModifier);
            QTRY_VERIFY(m->isVisible());
            // Down is pressed until the wanted item is active, at most 30 times, so a missing item
            // ends the loop and fails the comparison below.
            for (int i = 0; i < 30 && !(m->activeAction() && m->activeAction()->text() == item); ++i)
                QTest::keyClick(m, Qt::Key_Down);
            QCOMPARE(m->activeAction()->text(), item);
            QTest::keyClick(m, Qt::Key_Return);
            QTRY_VERIFY(!m->isVisible());
        }
        const QString shown = QString::number(w.tabs.currentTab()) + u' ' + Q(w.editor.content()).replace(u"\r\n"_s, u"\n"_s);
        QVERIFY2(shown.startsWith(tabsAndText), qPrintable(shown));
    }

    // The page tab that becomes current says it is selected, whichever way
    // it was chosen; the tabs are the tab list's children, and pressing one
    // chooses it.
    void pageTabsSayWhichIsSelected()
    {
        MainWindow w;
        SHOW_WINDOW(w);
        w.runCommand("new");
        w.runCommand("new");
        QWidget* header = w.tabs.headerWidget();
        QStringList said;
        // Only Selection events from the header are recorded, as the role, name and selected state
        // of the tab each one carries.
        const AccessibleEvents record([&](QAccessibleEvent* e) {
            if (e->type() != QAccessible::Selection || e->object() != header)
                return;
            QAccessibleInterface* tab = e->accessibleInterface();
            said << (tab->role() == QAccessible::PageTab ? u"tab "_s : u"other "_s) + tab->text(QAccessible::Name) +
                        (tab->state().selected ? u" selected"_s : u" not selected"_s);
        });
        // Three ways of choosing: the first-tab command, a click on tab 1 and toolbar button 24.
        // Each must announce its own tab as selected.
        w.runCommand("firstTab");
        QTest::mouseClick(header, Qt::LeftButton, {}, w.tabs.tabRect(1).center());
        w.dispatchToolbar(24);
        QCOMPARE(said, (QStringList{u"tab 新文件1 selected"_s, u"tab 新文件2 selected"_s, u"tab 新文件3 selected"_s}));

        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(header);
        QCOMPARE(list->role(), QAccessible::PageTabList);
        QVERIFY(list->childCount() >= 3);
        for (int i = 0; i < 3; ++i) {
            QAccessibleInterface* tab = list->child(i);
            QCOMPARE(tab->text(QAccessible::Name), u"新文件%1"_s.arg(i + 1));
            // Only tab 2, the last one chosen, reports itself selected.
            QCOMPARE(bool(tab->state().selected), i == 2);
            QCOMPARE(list->indexOfChild(tab), i);
            QCOMPARE(tab->parent(), list);
        }
        // Pressing a tab's accessible child chooses it, as a click would, and loads its empty
        // text.
        list->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(w.tabs.currentTab(), 0);
        QCOMPARE(w.editor.content(), Text());
    }

    void shortcutFromTheFocusedEditor()
    {
        MainWindow w;
        w.show();
        // The test waits for the window to be active, not only exposed, so the key goes through
        // the focused editor as a user's would.
        QVERIFY(QTest::qWaitForWindowActive(w.host.topLevel()));
        QTRY_VERIFY(w.editor.hasFocus());
        QTest::keyClick(w.editor.viewport(), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(w.tabs.tabCount(), 2);
        QTest::keyClicks(w.editor.viewport(), "typed");
        // Typing afterwards lands in the new document, so the shortcut left the focus in the
        // editor.
        QCOMPARE(w.editor.content(), Text("typed"));
    }

    void exitAndClose()
    {
        {
            MainWindow w;
            w.show();
            QSignalSpy requested(&w.host, &HostWindow::closeRequested);
            QSignalSpy destroying(&w.host, &HostWindow::destroying);
            // The exit command takes the window down directly: destroying fires once and
            // closeRequested never does.
            w.runCommand("exit");
            QCOMPARE(requested.count(), 0);
            QCOMPARE(destroying.count(), 1);
            QVERIFY(!w.host.isVisible());
        }
        {
            MainWindow w;
            w.show();
            w.editor.setContent("unsaved");
            QSignalSpy requested(&w.host, &HostWindow::closeRequested);
            QSignalSpy destroying(&w.host, &HostWindow::destroying);
            // Closing the window itself raises closeRequested once; even with unsaved text,
            // destroying follows and the window is hidden.
            w.host.close();
            QCOMPARE(requested.count(), 1);
            QCOMPARE(destroying.count(), 1);
            QVERIFY(!w.host.isVisible());
        }
    }
};

// QTEST_MAIN creates the QApplication that the windows need.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
