// Opening files through the real window: the open dialog (answered through
// its seam), drops on the window and on the editor, and the command line.
#include "fixture.h"

#include <QFileInfo>
#include "fonts.h"

#include <QMimeData>
#include <QStringEncoder>
#include <QUrl>

#include "opening.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// A window whose tabs 0..count-1 each hold a text, with position current
// shown and position hidden (when not -1) hidden.
void makeTabs(MainWindow& w, int count, int current, int hidden = -1)
{
    w.editor.setContent("t0");
    for (int k = 1; k < count; ++k) {
        w.runCommand("new");
        w.editor.setContent("t" + numberToText(k));
    }
    if (hidden > 0) {
        w.tabs.setCurrentTab(hidden);
        w.docs.hideCurrentTab();
    }
    w.tabs.setCurrentTab(current);
    QCOMPARE(w.tabs.currentTab(), current);
}

}  // namespace

class TestOpening : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installFontSubstitutions(); }

    // What the check before opening a large file takes it for, from the
    // first 64 KB it reads of it, as opening then would: a file whose text
    // is converted needs about twice the memory of one taken as read
    // (GB18030 and UTF-8 are).
    void convertedOnOpening_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("converted");
        const QString line = u"今天天气很好，我们去公园散步。Line %1 of the text.\n"_s;
        QString text;
        for (int k = 0; text.size() < 70000; ++k)
            text += line.arg(k);
        QByteArray utf8 = text.toUtf8();
        // The 64 KB read end inside a three-byte character.
        while ((utf8.indexOf(u"今"_s.toUtf8(), 65536 - 1) != 65536 - 1))
            utf8.prepend(' ');
        QStringEncoder gb("GB18030"), big5("Big5"), utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        QTest::newRow("GB18030") << QByteArray(gb.encode(text)) << false;
        QTest::newRow("ASCII") << QByteArray(70000, 'a') << false;
        QTest::newRow("UTF-8, a character cut by the read") << utf8 << false;
        QTest::newRow("UTF-8 with a mark") << QByteArray("\xEF\xBB\xBF") + utf8 << false;
        // Cut after a line break's LF, half of its last unit is left.
        QTest::newRow("UTF-16 LE") << QByteArray(utf16.encode(text)) << true;
        const QString traditional = u"我們這個軟體的使用者，大多數是在臺灣和香港工作的人。他們每天都要處理很多文件，有的是從大陸寄來的，"
                                    u"有的是自己寫的。資訊、網路、滑鼠與記憶體。\r\n"_s;
        QTest::newRow("Big5") << QByteArray(big5.encode(traditional.repeated(1000))) << true;
    }
    void convertedOnOpening()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, converted);
        QVERIFY(file.size() > 65536);
        QCOMPARE(::convertedOnOpening(V(file.left(65536))), converted);
    }

    // One chosen file goes into the current tab only when the editor is
    // exactly empty; otherwise into a new tab.
    void oneFile_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("newTab");
        QTest::newRow("empty editor") << QByteArray() << false;
        QTest::newRow("a space") << QByteArray(" ") << true;
        QTest::newRow("a line break") << QByteArray("\r\n") << true;
        QTest::newRow("text") << QByteArray("text") << true;
    }
    void oneFile()
    {
        QFETCH(QByteArray, before);
        QFETCH(bool, newTab);
        Folder f;
        MainWindow w;
        Person person(w.dialogs);
        // The tab was saved once and then emptied: the open replaces its path.
        w.table.at(0).setPath(f.path("old.txt"));
        w.tabs.setTabTitle(0, "old");
        w.editor.setContent(fromBytes(before));
        const Text path = f.write("信件.txt", B(T("第一行\r\n第二行")));
        person.toOpen = {path};
        w.runCommand("open");

        QCOMPARE(person.opens, 1);
        const int tab = newTab ? 1 : 0;
        QCOMPARE(w.tabs.tabCount(), tab + 1);
        QCOMPARE(w.tabs.currentTab(), tab);
        QCOMPARE(Q(w.editor.content()), u"第一行\r\n第二行"_s);
        QCOMPARE(Q(w.tabs.tabTitle(tab)), u"信件"_s);
        QCOMPARE(w.table.at(tab).path(), path);
        QCOMPARE(w.status.panelText(1), T("文件：") + path);
        if (newTab) {
            QCOMPARE(w.tabs.tabTitle(0), Text("old"));
            QCOMPARE(w.table.at(0).path(), f.path("old.txt"));
            QCOMPARE(B(w.table.at(0).buffer().text()), before);
        } else {
            w.editor.undo();  // a load is no edit to undo
            QCOMPARE(Q(w.editor.content()), u"第一行\r\n第二行"_s);
        }
    }

    // After opening into new tabs, the tab after the previously current one
    // is selected, when there is one that can be.
    void finalSelection_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("hidden");
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("selected");
        // The first file opened is on display, wherever the tab the user
        // came from stands; a cancel leaves the tab as it was.
        QTest::newRow("one file from the middle") << 3 << 1 << -1 << 1 << 3;
        QTest::newRow("three files after position 1 of 5") << 5 << 1 << -1 << 3 << 5;
        QTest::newRow("three files after the last of 5") << 5 << 4 << -1 << 3 << 5;
        QTest::newRow("one file after the last") << 1 << 0 << -1 << 1 << 1;
        QTest::newRow("cancel at position 0 of 3") << 3 << 0 << -1 << 0 << 0;
        QTest::newRow("cancel at the last of 3") << 3 << 2 << -1 << 0 << 2;
        QTest::newRow("a hidden tab between") << 4 << 1 << 2 << 2 << 4;
    }
    void finalSelection()
    {
        QFETCH(int, count);
        QFETCH(int, current);
        QFETCH(int, hidden);
        QFETCH(int, files);
        QFETCH(int, selected);
        Folder f;
        MainWindow w;
        Person person(w.dialogs);
        makeTabs(w, count, current, hidden);
        const char* names[] = {"a.txt", "b.txt", "c.txt"};
        for (int k = 0; k < files; ++k)
            person.toOpen.push_back(f.write(names[k], QByteArray("file ") + char('a' + k)));
        w.dispatchToolbar(1);

        QCOMPARE(person.opens, 1);
        QCOMPARE(w.tabs.tabCount(), count + files);
        QCOMPARE(w.tabs.currentTab(), selected);
        QCOMPARE(w.table.size(), count + files);
        for (int k = 0; k < files; ++k) {
            const int p = count + k;
            QCOMPARE(w.tabs.tabTitle(p), Text(1, char('a' + k)));
            QCOMPARE(w.table.at(p).path(), person.toOpen[std::size_t(k)]);
            QCOMPARE(w.table.at(p).buffer().text(), Text("file ") + char('a' + k));
        }
        for (int k = 0; k < count; ++k)
            QCOMPARE(w.table.at(k).buffer().text(), "t" + numberToText(k));
        QCOMPARE(w.editor.content(), w.table.at(selected).buffer().text());
        // Both panels tell of the tab on display.
        QCOMPARE(w.status.panelText(0), T("文章：") + numberToText(selected + 1) + "/" +
                                            numberToText(count + files - (hidden > 0 ? 1 : 0)));
        if (files > 0)
            QCOMPARE(w.status.panelText(1), T("文件：") + person.toOpen.front());
    }

    // A file that exists but cannot be read is reported and not opened; the
    // other files of the same open still are. A missing one opens empty.
    void unreadableFiles()
    {
        Folder f;
        MainWindow w;
        Person person(w.dialogs);
        w.editor.setContent("keep");
        const Text a = f.write("a.txt", "A"), folder = f.mkdir("folder.txt"), missing = f.path("gone.txt");
        const Text b = f.write("b.txt", "B");
        person.toOpen = {a, folder, missing, b};
        w.runCommand("open");

        QCOMPARE(person.messages.size(), std::size_t(1));
        const Text prefix = T("无法打开文件：") + folder + "\r\n";
        QCOMPARE(Q(person.messages[0].first.substr(0, prefix.size())), Q(prefix));
        QVERIFY(person.messages[0].first.size() > prefix.size());  // the reason
        QCOMPARE(Q(person.messages[0].second), u"信息："_s);
        QCOMPARE(w.tabs.tabCount(), 4);
        QCOMPARE(w.tabs.tabTitle(1), Text("a"));
        QCOMPARE(w.tabs.tabTitle(2), Text("gone"));
        QCOMPARE(w.table.at(2).path(), missing);
        QCOMPARE(w.table.at(2).buffer().text(), Text());
        QCOMPARE(w.tabs.tabTitle(3), Text("b"));
        QCOMPARE(w.table.at(3).buffer().text(), Text("B"));
        QCOMPARE(w.table.at(0).buffer().text(), Text("keep"));

        // Into an empty editor: the tab stays as it was.
        w.tabs.setCurrentTab(2);
        person.toOpen = {folder};
        w.runCommand("open");
        QCOMPARE(person.messages.size(), std::size_t(2));
        QCOMPARE(w.tabs.tabCount(), 4);
        QCOMPARE(w.table.at(2).path(), missing);
        QCOMPARE(w.tabs.tabTitle(2), Text("gone"));
        QCOMPARE(w.status.panelText(1), T("文件：") + missing);
    }

    // Files dropped on the window or on the editor open in new tabs, in the
    // order given, also when the editor is empty.
    void dropTwoFiles_data()
    {
        QTest::addColumn<bool>("onEditor");
        QTest::newRow("on the window") << false;
        QTest::newRow("on the editor") << true;
    }
    void dropTwoFiles()
    {
        QFETCH(bool, onEditor);
        Folder f;
        MainWindow w;
        Person person(w.dialogs);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(w.host.topLevel()));
        const Text a = f.write("a.txt", "first"), b = f.write("b 中文.txt", B(T("第二")));
        drop(onEditor ? w.editor.viewport() : w.host.topLevel(),
             {QUrl::fromLocalFile(f.native("a.txt")), QUrl::fromLocalFile(f.native("b 中文.txt"))});

        QCOMPARE(w.tabs.tabCount(), 3);
        QCOMPARE(w.tabs.tabTitle(1), Text("a"));
        QCOMPARE(Q(w.tabs.tabTitle(2)), u"b 中文"_s);
        QCOMPARE(w.table.at(1).path(), a);
        QCOMPARE(w.table.at(2).path(), b);
        QCOMPARE(w.table.at(2).buffer().text(), T("第二"));
        QCOMPARE(w.table.at(0).buffer().text(), Text());
        QCOMPARE(w.tabs.currentTab(), 1);  // the first file dropped
        QCOMPARE(w.editor.content(), Text("first"));
        QCOMPARE(Q(w.status.panelText(0)), u"文章：2/3"_s);
        QCOMPARE(w.status.panelText(1), T("文件：") + a);
        QVERIFY(person.messages.empty());
    }

    void droppedTextIsInserted()
    {
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(w.host.topLevel()));
        QMimeData mime;
        mime.setText(u"dropped"_s);
        QWidget* v = w.editor.viewport();
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(v, &enter);
        QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(v, &dropped);
        QCOMPARE(w.editor.content(), Text("dropped"));
        QCOMPARE(w.tabs.tabCount(), 1);
    }

    // The arguments, as the shell split an unquoted path, are joined with
    // single spaces and open into the first tab.
    void commandLine()
    {
        Folder f;
        f.mkdir("My Files");
        const Text path = f.write("My Files/a b.txt", "line 1\r\nline 2");
        const QStringList split = QString::fromStdString(nativePath(path)).split(u' ');
        TextList args;
        for (const QString& s : split)
            args.push_back(pathFromNative(s.toStdString()));
        QCOMPARE(args.size(), std::size_t(3));

        MainWindow w(args);
        QCOMPARE(w.tabs.tabCount(), 1);
        QCOMPARE(w.editor.content(), Text("line 1\r\nline 2"));
        QCOMPARE(w.tabs.tabTitle(0), Text("a b"));
        QCOMPARE(w.table.at(0).path(), path);
        QCOMPARE(w.status.panelText(1), T("文件： ") + path);
        QCOMPARE(Q(w.status.panelText(0)), u"文章：1/1"_s);
        QVERIFY(w.commandLineArgs.empty());
    }

    // Several names that together name no file: a tab each, in order, the
    // first tab kept; a missing one opens empty with its path.
    void commandLineSeveralFiles()
    {
        Folder f;
        const Text a = f.write("a.txt", "first");
        const Text b = f.write("b c.txt", "second");
        const Text missing = f.path("missing.txt");
        MainWindow w({a, b, missing});
        QCOMPARE(w.tabs.tabCount(), 4);
        QCOMPARE(Q(w.tabs.tabTitle(0)), u"新文件1"_s);
        QCOMPARE(w.table.at(0).path(), Text());
        const TextList paths{a, b, missing};
        const TextList texts{"first", "second", ""};
        for (int i = 1; i <= 3; ++i) {
            QCOMPARE(w.table.at(i).path(), paths[std::size_t(i - 1)]);
            QCOMPARE(w.table.at(i).buffer().text(), texts[std::size_t(i - 1)]);
        }
        QCOMPARE(w.tabs.currentTab(), 1);
        QCOMPARE(w.editor.content(), Text("first"));
        QCOMPARE(Q(w.status.panelText(0)), u"文章：2/4"_s);
    }

    // A name that does not exist opens empty with that path; saving creates it.
    void commandLineNameMissing()
    {
        Folder f;
        const Text path = f.path("new notes.txt");
        MainWindow w({path});
        QCOMPARE(w.editor.content(), Text());
        QCOMPARE(Q(w.status.panelText(3)), u"新文件，保存时创建"_s);
        QCOMPARE(w.tabs.tabTitle(0), Text("new notes"));
        QCOMPARE(w.table.at(0).path(), path);
        QCOMPARE(w.status.panelText(1), T("文件： ") + path);
        Person person(w.dialogs);
        w.runCommand("save");  // unchanged and empty: the file is made all the same
        QVERIFY(person.proposals.empty());
        QCOMPARE(readBytes(path), QByteArray());
        QCOMPARE(w.status.panelText(3), Text());
        w.editor.setContent("created");
        w.runCommand("save");
        QCOMPARE(readBytes(path), QByteArray("created"));
    }

    // A link to a file that is not there opens as a missing name does, and
    // the first save creates the file it points to.
    void danglingLinkOpensLikeAMissingName()
    {
        Folder f;
        QVERIFY(QFile::link(f.native("gone.txt"), f.native("link.txt")));
        const Text link = f.path("link.txt");
        MainWindow w;
        Person person(w.dialogs);
        person.toOpen = {link};
        w.runCommand("open");
        QVERIFY(person.messages.empty());
        QCOMPARE(w.docs.currentDocument().path(), link);
        QCOMPARE(w.editor.content(), Text());
        QCOMPARE(Q(w.status.panelText(3)), u"新文件，保存时创建"_s);
        w.editor.setContent("made");
        w.runCommand("save");
        QCOMPARE(w.status.panelText(3), Text());
        QCOMPARE(readBytes(f.path("gone.txt")), QByteArray("made"));
        QVERIFY(QFileInfo(f.native("link.txt")).isSymLink());
    }

    void commandLineNameUnreadable()
    {
        Folder f;
        MainWindow w;
        Person person(w.dialogs);
        const Text folder = f.mkdir("a folder");
        w.commandLineArgs = {folder};
        w.runCommand("openFromCommandLine");
        QCOMPARE(person.messages.size(), std::size_t(1));
        QVERIFY(person.messages[0].first.starts_with(T("无法打开文件：") + folder + "\r\n"));
        QCOMPARE(Q(w.tabs.tabTitle(0)), u"新文件1"_s);
        QCOMPARE(w.table.at(0).path(), Text());
        QCOMPARE(Q(w.status.panelText(1)), u"文件："_s);
    }
};

QTEST_MAIN(TestOpening)
#include "tst_opening.moc"
