// Saving through the real window: to the stored path, through the save
// dialog (answered through its seam), save as, save all, failed writes, and
// files that come back byte for byte as they were opened.
#include "fixture.h"
#include "fonts.h"

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

QStringList filesIn(const Folder& f) { return QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden); }

}  // namespace

class TestSaving : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installFontSubstitutions(); }

    void saveToStoredPath()
    {
        Folder f;
        MainWindow w;
        Person person(w.dialogs);
        const Text path = f.write("a.txt", "old text that is longer");
        person.toOpen = {path};
        w.runCommand("open");
        w.editor.setContent(T("新的\r\n两行"));
        w.runCommand("save");
        QCOMPARE(readBytes(path), B(T("新的\r\n两行")));
        QVERIFY(person.proposals.empty());
        QCOMPARE(w.tabs.tabTitle(0), Text("a"));
        QCOMPARE(w.status.panelText(1), T("文件：") + path);

        w.editor.setContent("");
        w.dispatchToolbar(3);
        QCOMPARE(readBytes(path), QByteArray());
        QVERIFY(person.proposals.empty());
        QCOMPARE(filesIn(f), QStringList{u"a.txt"_s});  // no temporary left behind
    }

    // A document without a path: the proposal, the title it gives, and what
    // a cancel leaves.
    void saveWithoutPath_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("selStart");  // -1: no selection
        QTest::addColumn<int>("selLength");
        QTest::addColumn<QString>("answer");  // empty: cancel
        QTest::addColumn<QByteArray>("proposal");
        QTest::addColumn<QByteArray>("title");
        QTest::newRow("first line with text") << QByteArray("\r\n\r\nHello\r\nmore") << -1 << 0 << u"Hello.txt"_s
                                              << QByteArray("Hello") << QByteArray("Hello");
        QTest::newRow("unsafe characters") << QByteArray("a:b/c") << -1 << 0 << u"x.txt"_s
                                           << QByteArray("a\xA3\xBA" "b\xA3\xAF" "c")
                                           << QByteArray("a\xA3\xBA" "b\xA3\xAF" "c");
        QTest::newRow("selection wins") << QByteArray("first\r\nmemo? yes") << 6 << 5 << u"m.txt"_s
                                        << QByteArray("memo\xA3\xBF") << QByteArray("memo\xA3\xBF");
        QTest::newRow("another name typed") << QByteArray("abcdefghijkl") << -1 << 0 << u"other.txt"_s
                                            << QByteArray("abcdefghijkl") << QByteArray("abcdefghij");
        QTest::newRow("empty document") << QByteArray() << -1 << 0 << u"abcdefghijkl.txt"_s << QByteArray()
                                        << QByteArray("abcdefghij");
        QTest::newRow("cancel with text") << QByteArray("Hello\r\nx") << -1 << 0 << QString() << QByteArray("Hello")
                                          << QByteArray("Hello");
        // No title can be made: the tab keeps its own.
        QTest::newRow("cancel when empty") << QByteArray() << -1 << 0 << QString() << QByteArray()
                                           << QByteArray("\xD0\xC2\xCE\xC4\xBC\xFE" "1");
    }
    void saveWithoutPath()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        QFETCH(QString, answer);
        QFETCH(QByteArray, proposal);
        QFETCH(QByteArray, title);
        Folder f;
        MainWindow w;
        Person person(w.dialogs);
        w.editor.setContent(fromBytes(content));
        if (selStart >= 0)
            w.editor.setSelection(selStart, selLength);
        const Text chosen = answer.isEmpty() ? Text() : f.path(answer.toUtf8().constData());
        if (!answer.isEmpty())
            person.saveAs.push_back(chosen);
        w.runCommand("save");

        QCOMPARE(person.proposals.size(), std::size_t(1));
        QCOMPARE(B(person.proposals[0]), proposal);
        QCOMPARE(B(w.tabs.tabTitle(0)), title);
        QCOMPARE(w.table.at(0).path(), chosen);
        QVERIFY(person.messages.empty());
        if (answer.isEmpty()) {
            QVERIFY(filesIn(f).isEmpty());
            QCOMPARE(Q(w.status.panelText(1)), u"文件："_s);
        } else {
            QCOMPARE(readBytes(chosen), content);
            QCOMPARE(w.status.panelText(1), T("文件：") + chosen);
            // From now on the stored path is used without asking.
            w.editor.setContent("again");
            w.runCommand("save");
            QCOMPARE(person.proposals.size(), std::size_t(1));
            QCOMPARE(readBytes(chosen), QByteArray("again"));
        }
    }

    void saveAs()
    {
        Folder f;
        MainWindow w;
        Person person(w.dialogs);
        const Text a = f.write("a.txt", "A"), b = f.path("b.txt"), c = f.path("c.txt");
        person.toOpen = {a};
        w.runCommand("open");
        w.editor.setContent("changed");

        person.saveAs.push_back(b);
        w.runCommand("saveAs");
        QCOMPARE(person.proposals, TextList{a});  // opens on the document's own name
        QCOMPARE(readBytes(b), QByteArray("changed"));
        QCOMPARE(readBytes(a), QByteArray("A"));
        QCOMPARE(w.table.at(0).path(), b);
        QCOMPARE(w.status.panelText(1), T("文件：") + b);
        // The tab, its tooltip and the window follow the new name.
        QCOMPARE(w.tabs.tabTitle(0), Text("b"));
        QCOMPARE(w.tabs.tabToolTip(0), Q(b));
        QCOMPARE(w.host.topLevel()->windowTitle(), u"b.txt — Qirun高级记事本v1.2"_s);

        w.editor.setContent("not written");
        person.saveAs.push_back(std::nullopt);
        w.runCommand("saveAs");
        QCOMPARE(person.proposals, (TextList{a, b}));
        QCOMPARE(readBytes(b), QByteArray("changed"));
        QCOMPARE(readBytes(c), QByteArray("<missing>"));
        QCOMPARE(w.table.at(0).path(), b);
        QCOMPARE(w.status.panelText(1), T("文件：") + b);
        QCOMPARE(w.tabs.tabTitle(0), Text("b"));
    }

    // 另存为 on a document without a file: the tab takes the chosen name,
    // not the first line that 保存 would title it with.
    void saveAsTitlesWithTheChosenName()
    {
        Folder f;
        MainWindow w;
        Person person(w.dialogs);
        w.runCommand("new");
        w.editor.setContent(T("第一行\r\n更多"));
        QCOMPARE(w.host.topLevel()->windowTitle(), u"Qirun高级记事本v1.2"_s);
        const Text notes = f.path("笔记.txt");
        person.saveAs.push_back(notes);
        w.runCommand("saveAs");
        QCOMPARE(B(person.proposals.at(0)), B(T("第一行")));
        QCOMPARE(Q(w.tabs.tabTitle(1)), u"笔记"_s);
        QCOMPARE(w.host.topLevel()->windowTitle(), u"笔记.txt — Qirun高级记事本v1.2"_s);
        QCOMPARE(w.tabs.tabToolTip(1), Q(notes));
        // The window's title is the document shown's.
        w.runCommand("firstTab");
        QCOMPARE(w.host.topLevel()->windowTitle(), u"Qirun高级记事本v1.2"_s);
        QCOMPARE(w.tabs.tabToolTip(0), QString());
    }

    // A write that fails is reported, and nothing shows the document as
    // saved: stored path, title and file panel stay as they were.
    void failedSave_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("hasPath");     // the document was opened from a.txt
        QTest::addColumn<QString>("target");   // where the write goes
        QTest::newRow("folder missing") << u"save"_s << false << u"missing/x.txt"_s;
        QTest::newRow("target is a folder") << u"save"_s << false << u"sub"_s;
        QTest::newRow("stored path's folder gone") << u"save"_s << true << QString();
        QTest::newRow("save as into a missing folder") << u"saveAs"_s << true << u"missing/x.txt"_s;
    }
    void failedSave()
    {
        QFETCH(QString, command);
        QFETCH(bool, hasPath);
        QFETCH(QString, target);
        Folder f;
        f.mkdir("sub");
        f.mkdir("gone");
        MainWindow w;
        Person person(w.dialogs);
        if (hasPath) {
            person.toOpen = {f.write(target.isEmpty() ? "gone/a.txt" : "a.txt", "original")};
            w.runCommand("open");
            if (target.isEmpty())
                QVERIFY(QDir(f.native("gone")).removeRecursively());
        }
        w.editor.setContent("text");
        const Text path = target.isEmpty() ? w.table.at(0).path() : f.path(target.toUtf8().constData());
        if (!target.isEmpty())
            person.saveAs.push_back(path);
        const Text titleBefore = w.tabs.tabTitle(0), pathBefore = w.table.at(0).path();
        const Text panelBefore = w.status.panelText(1);
        w.runCommand(command.toStdString());

        // A stored path whose folder went was changed elsewhere: asked first.
        QCOMPARE(person.questions.size(), std::size_t(hasPath && target.isEmpty() ? 1 : 0));
        QCOMPARE(person.messages.size(), std::size_t(1));
        const Text prefix = T("保存失败：") + path + "\r\n";
        QCOMPARE(Q(person.messages[0].first.substr(0, prefix.size())), Q(prefix));
        QVERIFY(person.messages[0].first.size() > prefix.size());  // the reason
        QCOMPARE(w.tabs.tabTitle(0), titleBefore);
        QCOMPARE(w.table.at(0).path(), pathBefore);
        QCOMPARE(w.status.panelText(1), panelBefore);
        if (hasPath && !target.isEmpty())
            QCOMPARE(readBytes(pathBefore), QByteArray("original"));
        QCOMPARE(QDir(f.native("sub")).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // Every visible document is saved in turn, and the hidden one with
    // unsaved work too, which is hidden again; the last tab saved stays current.
    void saveAllSavesHiddenWork()
    {
        Folder f;
        MainWindow w;
        Person person(w.dialogs);
        const Text f1 = f.write("f1.txt", "1"), f2 = f.write("f2.txt", "2"), f3 = f.write("f3.txt", "3");
        w.editor.setContent("zero");
        person.toOpen = {f1, f2, f3};
        w.runCommand("open");  // positions 1 to 3
        w.runCommand("new");   // position 4
        w.editor.setContent("four");
        for (int p : {1, 2, 3}) {
            w.tabs.setCurrentTab(p);
            w.editor.setContent("edited " + numberToText(p));
        }
        w.tabs.setCurrentTab(2);
        w.docs.hideCurrentTab();
        const Text p0 = f.path("p0.txt"), p4 = f.path("p4.txt");
        person.saveAs = {p0, p4};
        w.dispatchToolbar(4);

        QCOMPARE(person.proposals, (TextList{"zero", "four"}));
        QCOMPARE(readBytes(p0), QByteArray("zero"));
        QCOMPARE(readBytes(f1), QByteArray("edited 1"));
        QCOMPARE(readBytes(f2), QByteArray("edited 2"));
        QCOMPARE(readBytes(f3), QByteArray("edited 3"));
        QCOMPARE(readBytes(p4), QByteArray("four"));
        QVERIFY(w.tabs.isTabHidden(2));
        QCOMPARE(w.tabs.currentTab(), 4);
        QCOMPARE(w.tabs.tabTitle(4), Text("four"));
        QCOMPARE(person.messages.size(), std::size_t(1));
        QCOMPARE(Q(person.messages[0].first), u"全部保存完毕！"_s);
        QCOMPARE(Q(person.messages[0].second), u"全部保存"_s);
    }

    // When some documents were not saved, the closing box names them.
    void saveAllReportsUnsaved()
    {
        Folder f;
        MainWindow w;
        Person person(w.dialogs);
        w.editor.setContent("Hello");  // cancelled
        w.runCommand("new");           // empty; its write fails
        w.runCommand("new");
        const Text ok = f.write("ok.txt", "");
        person.toOpen = {ok};
        w.runCommand("open");          // into the empty position 2
        person.saveAs = {std::nullopt, f.path("missing/x.txt")};
        w.runCommand("saveAll");

        QCOMPARE(person.proposals, (TextList{"Hello", ""}));
        QCOMPARE(w.table.at(2).path(), ok);
        QCOMPARE(person.messages.size(), std::size_t(2));
        QVERIFY(person.messages[0].first.starts_with(T("保存失败：")));
        QCOMPARE(Q(person.messages[1].first), u"以下文章没有保存：\r\nHello\r\n新文件2"_s);
        QCOMPARE(Q(person.messages[1].second), u"全部保存"_s);
    }

    // A hidden document with unsaved work that is not saved is shown and
    // named; one without unsaved work stays hidden and unsaved.
    void saveAllNamesHiddenWorkNotSaved()
    {
        Folder f;
        MainWindow w;
        Person person(w.dialogs);
        const Text kept = f.write("kept.txt", "on disk");
        w.editor.setContent("zero");
        w.runCommand("new");
        w.editor.setContent("hidden work");
        w.docs.hideCurrentTab();
        person.toOpen = {kept};
        w.runCommand("open");
        w.docs.hideCurrentTab();
        person.saveAs = {f.path("first.txt"), std::nullopt};
        w.runCommand("saveAll");
        QCOMPARE(person.proposals.size(), std::size_t(2));
        QCOMPARE(Q(person.proposals[0]), u"zero"_s);
        QCOMPARE(Q(person.proposals[1]), u"hidden work"_s);
        QVERIFY(!w.tabs.isTabHidden(1));
        QVERIFY(w.tabs.isTabHidden(2));
        QCOMPARE(person.messages.size(), std::size_t(1));
        QCOMPARE(Q(person.messages[0].first), u"以下文章没有保存：\r\nhidden wor（隐藏的文章，已重新显示）"_s);
        QCOMPARE(readBytes(kept), QByteArray("on disk"));
    }

    void saveAllCancelKeepsTheTitle()
    {
        MainWindow w;
        Person person(w.dialogs);
        w.runCommand("saveAll");  // the empty first document, cancelled
        QCOMPARE(person.proposals, TextList{""});
        QCOMPARE(Q(w.tabs.tabTitle(0)), u"新文件1"_s);
        QCOMPARE(Q(person.messages.back().first), u"以下文章没有保存：\r\n新文件1"_s);
    }

    // Open, save unchanged, compare: the file comes back byte for byte, in
    // the current tab and after the document was swapped out and back.
    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("LF") << B("one\ntwo\n\nthree\n");
        QTest::newRow("CR LF") << B("one\r\ntwo\r\n\r\nthree");
        QTest::newRow("no line break") << B("just one line");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("invalid bytes") << B("\x80\xFF\x81\n\xFE" "a\x81");
        QTest::newRow("zero byte") << B("ab\0cd\r\n\0");
        QTest::newRow("lone CR") << B("a\rb\r\nc");
        QTest::newRow("Chinese") << B(T("中文，两行\r\n第二行。"));
    }
    void roundTrip()
    {
        QFETCH(QByteArray, file);
        Folder f;
        MainWindow w;
        Person person(w.dialogs);
        const Text one = f.write("one.txt", file), two = f.write("two.txt", file);
        person.toOpen = {one};
        w.runCommand("open");
        QCOMPARE(w.tabs.tabCount(), 1);
        w.runCommand("save");
        QCOMPARE(readBytes(one), file);

        w.editor.setContent("x");
        person.toOpen = {two};
        w.runCommand("open");
        QCOMPARE(w.tabs.currentTab(), 1);
        w.runCommand("firstTab");
        w.runCommand("lastTab");
        w.runCommand("save");
        QCOMPARE(readBytes(two), file);
        QVERIFY(person.messages.empty());
    }

    // Lines added to an LF file get LF too; a new document gets CR LF.
    void lineBreaksOfTheFile()
    {
        Folder f;
        MainWindow w;
        Person person(w.dialogs);
        const Text lf = f.write("lf.txt", "a\nb");
        person.toOpen = {lf};
        w.runCommand("open");
        w.editor.moveCaretToEnd();
        w.editor.setSelectedText("\r\nc\r\n");
        w.runCommand("save");
        QCOMPARE(readBytes(lf), QByteArray("a\nb\nc\n"));

        w.runCommand("new");
        w.editor.setContent("x\r\ny");
        person.saveAs.push_back(f.path("new.txt"));
        w.runCommand("save");
        QCOMPARE(readBytes(f.path("new.txt")), QByteArray("x\r\ny"));
    }

    // A file another program changed or deleted since it was opened or saved
    // here is not written over without a question; an untouched one is.
    void changedElsewhereAsksFirst_data()
    {
        QTest::addColumn<QString>("elsewhere");  // what the other program did
        QTest::addColumn<bool>("overwrite");     // the answer
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("untouched") << u"nothing"_s << true << false << QByteArray("mine");
        QTest::newRow("changed, overwrite") << u"change"_s << true << true << QByteArray("mine");
        QTest::newRow("changed, cancel") << u"change"_s << false << true << QByteArray("theirs, longer");
        QTest::newRow("replaced, cancel") << u"replace"_s << false << true << QByteArray("same");
        QTest::newRow("deleted, overwrite") << u"delete"_s << true << true << QByteArray("mine");
        QTest::newRow("deleted, cancel") << u"delete"_s << false << true << QByteArray("<missing>");
    }
    void changedElsewhereAsksFirst()
    {
        QFETCH(QString, elsewhere);
        QFETCH(bool, overwrite);
        QFETCH(bool, asked);
        QFETCH(QByteArray, after);
        Folder f;
        const Text path = f.write("shared.txt", "same");
        MainWindow w;
        Person person(w.dialogs);
        person.overwrite = overwrite;
        const TextList& questions = person.questions;
        person.toOpen = {path};
        w.runCommand("open");
        w.runCommand("save");  // saved here: still no question
        QVERIFY(questions.empty());

        if (elsewhere == u"change"_s) {
            f.write("shared.txt", "theirs, longer");
        } else if (elsewhere == u"replace"_s) {
            // Same size and bytes, another file: a program that saved by rename.
            f.write("other.txt", "same");
            QVERIFY(::rename(f.native("other.txt").toLocal8Bit().constData(), f.native("shared.txt").toLocal8Bit().constData()) == 0);
        } else if (elsewhere == u"delete"_s) {
            QVERIFY(QFile::remove(f.native("shared.txt")));
        }
        w.editor.setContent("mine");
        w.runCommand("save");
        QCOMPARE(questions.size(), std::size_t(asked ? 1 : 0));
        if (asked)
            QCOMPARE(Q(questions[0]), (elsewhere == u"delete"_s ? u"文件已被其他程序删除："_s : u"文件已被其他程序修改："_s) + Q(path));
        QCOMPARE(readBytes(path), after);
        QVERIFY(person.messages.empty());
        // Once written (or the question answered by a cancel), the next save
        // asks again only for what happens after.
        if (overwrite || !asked) {
            w.runCommand("save");
            QCOMPARE(questions.size(), std::size_t(asked ? 1 : 0));
        }
    }
};

QTEST_MAIN(TestSaving)
#include "tst_saving.moc"
