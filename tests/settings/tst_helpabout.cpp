// The 帮助 menu: the help window's text, its window and the about box.
#include "fonts.h"
#include "helpabout.h"
#include "mainwindow.h"
#include "qtext.h"
#include "testing.h"
#include "textview.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// What the help window looked like while it was open, and what happened to
// the main window's input meanwhile.
struct HelpSeen {
    // Stays false unless the deferred callback ran, so callers check it before trusting any other
    // field.
    bool opened = false;
    QSize size, minimumSize, maximumSize;
    Qt::WindowFlags flags;
    QString title;
    // appModal reads the modality the window declares, while activeModal asks the application
    // which modal widget is on top; both must hold for the window to block the whole program.
    bool appModal = false;
    bool activeModal = false;
    // Centre of the frame geometry, title bar included, compared with the centre of the screen's
    // available area.
    QPoint centre;
    QRect boxGeometry;
    QString boxText;
    // Read back whether or not keys were typed, so it equals boxText when `typed` is empty.
    QString boxTextAfterTyping;
    bool boxWraps = false;
    QRect buttonGeometry;
    QString buttonText;
    // Stays -1 until the callback runs; then it holds the tab count just after Ctrl+N was sent to
    // the main window, where 1 means the key never made a new tab.
    int tabsAfterKeyToMainWindow = -1;
};

// Opens the help window through the command and, once it runs, looks at it,
// types `typed` into its box and closes it with the button or the close
// box. Everything is recorded and checked after the command has returned, so
// a failed check never leaves the window open.
HelpSeen openHelp(MainWindow& w, const QString& typed = {}, bool byCloseBox = false)
{
    // The callbacks write into this local by reference, so they have to run before openHelp
    // returns; callers check s.opened to tell whether they did.
    HelpSeen s;
    w.settingsDialogs.help.onOpen = [&](QDialog* d) {
        // A zero-time timer defers the look until the dialog's own event loop is running and the
        // window is up. With d as the context object, the call is dropped if the dialog is
        // destroyed first.
        QTimer::singleShot(0, d, [&, d] {
            s.opened = true;
            s.size = d->size();
            s.minimumSize = d->minimumSize();
            s.maximumSize = d->maximumSize();
            s.flags = d->windowFlags();
            s.title = d->windowTitle();
            s.appModal = d->windowModality() == Qt::ApplicationModal;
            s.activeModal = QApplication::activeModalWidget() == d;
            s.centre = d->frameGeometry().center();
            auto* box = d->findChild<TextView*>(u"helpText"_s);
            auto* close = d->findChild<QPushButton*>(u"close"_s);
            if (box) {
                s.boxGeometry = box->geometry();
                // The buffer holds CR LF breaks. Turning them into LF makes the recorded text
                // comparable with plain QString literals, and helpWindowAsDesigned turns them
                // back.
                auto boxText = [box] { return Q(box->buffer()->text()).replace(u"\r\n"_s, u"\n"_s); };
                s.boxText = boxText();
                s.boxWraps = box->wrapping();
                if (!typed.isEmpty()) {
                    // The caret goes to the very start, so typed text becomes a prefix;
                    // typedChangesAreGoneNextTime expects "edited " before the first paragraph.
                    box->setSelection(0, 0);
                    QTest::keyClicks(box, typed);
                }
                s.boxTextAfterTyping = boxText();
            }
            if (close) {
                s.buttonGeometry = close->geometry();
                s.buttonText = close->text();
            }
            // A new-document shortcut aimed at the main window must not
            // reach it while the help window is open.
            if (QWindow* main = w.host.topLevel()->windowHandle())
                QTest::keyClick(main, Qt::Key_N, Qt::ControlModifier);
            // Read right after the shortcut, while the help window is still open.
            s.tabsAfterKeyToMainWindow = w.tabs.tabCount();
            // Without a button named close, or when the close box is asked for, the dialog is
            // closed directly, as its title-bar box would close it.
            if (close && !byCloseBox)
                close->click();
            else
                d->close();
        });
    };
    // The deferred callback has to run within this call for s to be filled.
    w.runCommand("help");
    // Cleared so that later commands on this window do not call a callback that refers to this
    // call's s and arguments.
    w.settingsDialogs.help.onOpen = nullptr;
    return s;
}

}  // namespace

class TestHelpAbout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installFontSubstitutions(); }

    void helpTextIsTheNineParagraphs()
    {
        const std::vector<const char*> paragraphs = {
        "【Qirun高级记事本 简单说明】",
        "    1、这是一个用Kelvo编写的多页面记事本。可以同时打开任意多个文本文档。比Windows记事本功能强大n倍，是系统记事本的最佳替代品。 ",
        "    2、可以通过对话框选中多个文本文件同时打开；支持拖放打开方式，可以同时选中多个文本文档，拖到窗口上编辑框以外的任意位置即可。",
        "    3、如果你执行了替换系统记事本功能，那么，在文件夹中双击一个文本文件也可以用Qirun高级记事本打开。",
        "    4、双击文档标题可以关闭(隐藏)当前文档。点击工具栏上的左右箭头可以切换到所有打开文档的第一个文档或最后一个文档。",
        "    5、可以自动取首行做文件名；可以在WORD中打开当前文档；可以在文档中的任意位置计算表达式。",
        "    6、强大的编辑功能：可以插入分割线；可以删除所有行首空格，也可以首行缩进等等。其中最有特色的一个功能就是可以将文本保存为带分行符的文本格式（行末插入硬回车，即工具栏上的小旗图标），你可以通过改变窗口宽度来改变文本行的宽度。其他所有编辑功能都在工具菜单下。",
        "    7、其他功能都在菜单上了。绿色免费软件，没有任何功能限制。但不得用于商业用途。如果有好的建议，请和作者联系。",
        "    2007.5.27",
        };
        // Paragraphs are joined by one blank line (CR LF CR LF), with nothing before the first and
        // nothing after the last.
        QString expected;
        for (const char* p : paragraphs)
            expected += (expected.isEmpty() ? u""_s : u"\r\n\r\n"_s) + QString::fromUtf8(p);
        const Text t = helpText();
        QCOMPARE(Q(t), expected);
        // The bytes are the code page's: "【" is A1 BE, and nothing follows
        // the last paragraph.
        QVERIFY(t.starts_with("\xA1\xBE"));
        QVERIFY(t.ends_with("    2007.5.27"));
        // Converting the UTF-8 expectation to the code page gives the same bytes, so the help text
        // survives the round trip unchanged.
        QCOMPARE(t, textFromUtf8(expected.toStdString()));
    }

    void helpWindowAsDesigned()
    {
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(w.host.topLevel()));
        const HelpSeen s = openHelp(w);
        QVERIFY(s.opened);
        // Minimum and maximum both equal to the size make the window impossible to resize.
        QCOMPARE(s.size, QSize(422, 303));
        QCOMPARE(s.minimumSize, s.size);
        QCOMPARE(s.maximumSize, s.size);
        // A tool window with only a close box: the masked type must be exactly Qt::Tool, and
        // neither minimise nor maximise may be offered.
        QVERIFY((s.flags & Qt::WindowType_Mask) == Qt::Tool);
        QVERIFY(s.flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(s.flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(s.title, QString());
        const QPoint screenCentre = w.host.topLevel()->screen()->availableGeometry().center();
        // A Manhattan tolerance of 2 absorbs the integer rounding in both rectangles' centres.
        QVERIFY2((s.centre - screenCentre).manhattanLength() <= 2,
                 qPrintable(u"centre %1,%2 on a screen centred at %3,%4"_s.arg(s.centre.x()).arg(s.centre.y()).arg(screenCentre.x()).arg(screenCentre.y())));
        QCOMPARE(s.boxGeometry, QRect(8, 16, 400, 224));
        QVERIFY(s.boxWraps);
        QCOMPARE(s.buttonGeometry, QRect(164, 248, 88, 24));
        QCOMPARE(s.buttonText, u"关闭"_s);
        // The box shows the text itself, first paragraph at the top.
        QString shown = s.boxText;
        // The LF form recorded by openHelp is turned back into CR LF to match helpText byte for
        // byte.
        shown.replace(u'\n', u"\r\n"_s);
        QCOMPARE(shown, Q(helpText()));
    }

    void helpWindowIsModalForTheWholeProgram_data()
    {
        QTest::addColumn<bool>("byCloseBox");
        QTest::newRow("关闭") << false;
        QTest::newRow("close box") << true;
    }

    void helpWindowIsModalForTheWholeProgram()
    {
        QFETCH(bool, byCloseBox);
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(w.host.topLevel()));
        const HelpSeen s = openHelp(w, {}, byCloseBox);
        QVERIFY(s.opened);
        QVERIFY(s.appModal);
        QVERIFY(s.activeModal);
        // The Ctrl+N sent while the window was open made no second tab.
        QCOMPARE(s.tabsAfterKeyToMainWindow, 1);
        // Closed, the window is gone and the main window takes input again.
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QVERIFY(QTest::qWaitForWindowActive(w.host.topLevel()));
        // Once the window is closed, the same shortcut reaches the main window and opens a second
        // tab.
        QTest::keyClick(w.host.topLevel()->windowHandle(), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(w.tabs.tabCount(), 2);
    }

    void typedChangesAreGoneNextTime()
    {
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(w.host.topLevel()));
        QString shown = Q(helpText());
        shown.replace(u"\r\n"_s, u"\n"_s);
        const HelpSeen first = openHelp(w, u"edited "_s);
        QCOMPARE(first.boxText, shown);
        // The box accepts typing, and the edit shows up as a prefix of the text.
        QCOMPARE(first.boxTextAfterTyping, u"edited "_s + shown);  // the box takes typing
        // A fresh opening shows the original text again, so edits are not kept between openings.
        const HelpSeen second = openHelp(w);
        QCOMPARE(second.boxText, shown);
        // Typing in the help box never reaches the document.
        QCOMPARE(w.editor.content(), Text());
    }

    void aboutBox()
    {
        MainWindow w;
        std::vector<std::pair<Text, Text>> messages;
        // Message boxes are recorded instead of shown, so the command returns at once and its text
        // and title can be checked.
        w.dialogs.answerMessage = [&](const Text& text, const Text& title) { messages.push_back({text, title}); };
        w.runCommand("about");
        QCOMPARE(messages.size(), std::size_t(1));
        QCOMPARE(Q(messages[0].second), u"关于……"_s);
        // Splitting on CR LF gives five lines only if every break is CR LF; the loop below rejects
        // any stray CR or LF.
        const QStringList lines = Q(messages[0].first).split(u"\r\n"_s);
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0], u"Qirun高级记事本v1.2"_s);
        QCOMPARE(lines[1], QString());
        // The length check requires something after the three-character label.
        QVERIFY(lines[2].startsWith(u"设计："_s) && lines[2].size() > 3);
        QVERIFY(lines[3].startsWith(u"https://"_s));
        QVERIFY(lines[4].startsWith(u"信箱："_s) && lines[4].contains(u'@'));
        for (const QString& line : lines)
            QVERIFY2(!line.contains(u'\n') && !line.contains(u'\r'), "lines are separated by CR LF only");
    }
};

QTEST_MAIN(TestHelpAbout)
#include "tst_helpabout.moc"
