// Reading a document's file again: 重新载入 (F5), and the watch on the file
// of the document on display when another process changes it.
#include "fixture.h"
#include "fonts.h"
#include "noticebar.h"

#include <QProcess>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace {

// Another process changes the file: in place, or by writing a new file and
// renaming it over the old one as many editors and tools do.
void changeElsewhere(const Folder& f, const char* name, const QByteArray& bytes, bool byRename)
{
    const QString target = f.native(name);
    const QString script = byRename ? u"printf '%s' \"$1\" > \"$2.new\" && mv \"$2.new\" \"$2\""_s
                                    : u"printf '%s' \"$1\" > \"$2\""_s;
    QCOMPARE(QProcess::execute(u"/bin/sh"_s, {u"-c"_s, script, u"sh"_s, QString::fromLatin1(bytes), target}), 0);
}

}  // namespace

class TestReloading : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installFontSubstitutions(); }

    // F5 reads the file again; with unsaved changes it asks first.
    void reloadCommand_data()
    {
        QTest::addColumn<bool>("typed");   // unsaved changes first
        QTest::addColumn<bool>("answer");  // to the question, when asked
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("no changes: no question") << false << false << QByteArray("one\nTWO\nthree\n");
        QTest::newRow("changes, reload taken") << true << true << QByteArray("one\nTWO\nthree\n");
        QTest::newRow("changes, cancelled") << true << false << QByteArray("XYone\ntwo\nthree\n");
    }
    void reloadCommand()
    {
        QFETCH(bool, typed);
        QFETCH(bool, answer);
        QFETCH(QByteArray, after);
        Folder f;
        const Text path = f.write("r.txt", "one\ntwo\nthree\n");
        MainWindow w;
        Person person(w.dialogs);
        person.overwrite = answer;
        SHOW_WINDOW(w);
        QVERIFY(!w.action("reload")->isEnabled());  // no file yet
        person.toOpen = {path};
        w.runCommand("open");
        QVERIFY(w.action("reload")->isEnabled());
        if (typed) {
            QTest::keyClick(w.editor.viewport(), Qt::Key_Home, Qt::ControlModifier);
            QTest::keyClicks(w.editor.viewport(), "XY");
        }
        w.editor.setSelection(6, 0);  // in the second line
        // Written with the same size, so that only the time tells it apart.
        QFile file(f.native("r.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("one\nTWO\nthree\n");
        file.close();
        QTest::keyClick(w.editor.viewport(), Qt::Key_F5);
        QCOMPARE(person.questions.size(), std::size_t(typed ? 1 : 0));
        QCOMPARE(B(w.table.at(0).buffer().bytes()), after);
        QCOMPARE(w.tabs.isTabModified(0), typed && !answer);
        QCOMPARE(w.editor.caretPosition(), 6L);
        QVERIFY(person.messages.empty());
    }

    // The file of the document on display changed by another process: with
    // no unsaved changes it is read again by itself, the caret where it was.
    void changeOnDiskReloads_data()
    {
        QTest::addColumn<bool>("byRename");
        QTest::newRow("written in place") << false;
        QTest::newRow("replaced by a rename") << true;
    }
    void changeOnDiskReloads()
    {
        QFETCH(bool, byRename);
        Folder f;
        const Text path = f.write("w.txt", "alpha\nbeta\ngamma\n");
        MainWindow w;
        Person person(w.dialogs);
        SHOW_WINDOW(w);
        person.toOpen = {path};
        w.runCommand("open");
        w.editor.setSelection(8, 0);
        changeElsewhere(f, "w.txt", "alpha\nBETA, longer\ngamma\n", byRename);
        QTRY_COMPARE(w.editor.content(), Text("alpha\r\nBETA, longer\r\ngamma\r\n"));
        QCOMPARE(w.editor.caretPosition(), 8L);
        QVERIFY(!w.tabs.isTabModified(0));
        QVERIFY(!w.notice.isVisible());
        // Still watched after the rename: a second change comes in too.
        changeElsewhere(f, "w.txt", "second\n", byRename);
        QTRY_COMPARE(w.editor.content(), Text("second\r\n"));
        QCOMPARE(w.editor.caretPosition(), 7L);  // the end, where the text is shorter
        // The program's own save is no change from elsewhere.
        QTest::keyClicks(w.editor.viewport(), "x");
        w.runCommand("save");
        QTest::qWait(300);
        QVERIFY(!w.notice.isVisible());
        QCOMPARE(w.editor.content(), Text("second\r\nx"));
        QVERIFY(person.questions.empty() && person.messages.empty());
    }

    // With unsaved changes, a bar above the text offers 重新载入 and
    // 保留我的修改; the text moves down for it and back when it goes.
    void changeOnDiskWithUnsavedWorkAsks()
    {
        Folder f;
        const Text path = f.write("u.txt", "disk\n");
        MainWindow w;
        Person person(w.dialogs);
        SHOW_WINDOW(w);
        person.toOpen = {path};
        w.runCommand("open");
        QTest::keyClicks(w.editor.viewport(), "mine ");
        w.layoutMainWindow();  // the tab's unsaved-changes mark may take room
        const QRect textPlace = w.editor.geometry();

        changeElsewhere(f, "u.txt", "other\n", false);
        QTRY_VERIFY(w.notice.isVisible());
        QCOMPARE(w.notice.text(), T("文件已被其他程序修改：") + path);
        QCOMPARE(w.notice.button(0)->text(), u"重新载入"_s);
        QCOMPARE(w.notice.button(1)->text(), u"保留我的修改"_s);
        QVERIFY(w.editor.geometry().top() >= w.notice.geometry().bottom());
        QCOMPARE(w.editor.geometry().bottom(), textPlace.bottom());
        QCOMPARE(w.editor.content(), Text("mine disk\r\n"));

        QTest::mouseClick(w.notice.button(1), Qt::LeftButton);
        QVERIFY(!w.notice.isVisible());
        QCOMPARE(w.editor.geometry(), textPlace);
        QCOMPARE(w.editor.content(), Text("mine disk\r\n"));
        // Another tab and back: the choice holds for this change.
        w.runCommand("new");
        w.runCommand("firstTab");
        QVERIFY(!w.notice.isVisible());

        // A further change asks again; this time the file wins.
        changeElsewhere(f, "u.txt", "third\n", false);
        QTRY_VERIFY(w.notice.isVisible());
        QTest::mouseClick(w.notice.button(0), Qt::LeftButton);
        QVERIFY(!w.notice.isVisible());
        QCOMPARE(w.editor.content(), Text("third\r\n"));
        QVERIFY(!w.tabs.isTabModified(0));
        QVERIFY(person.questions.empty());
    }

    // A document not on display is looked at when its tab is shown; the
    // bar speaks only of the document on display.
    void changeToAnotherTabShowsWhenShown()
    {
        Folder f;
        const Text a = f.write("a.txt", "a\n"), b = f.write("b.txt", "b\n");
        MainWindow w;
        Person person(w.dialogs);
        SHOW_WINDOW(w);
        person.toOpen = {a, b};
        w.runCommand("open");
        QCOMPARE(w.tabs.currentTab(), 1);  // a in a new tab after the empty first
        w.runCommand("lastTab");
        QTest::keyClicks(w.editor.viewport(), "edited ");
        w.tabs.setCurrentTab(1);
        changeElsewhere(f, "a.txt", "A changed\n", false);
        changeElsewhere(f, "b.txt", "B changed\n", false);
        QTRY_COMPARE(w.editor.content(), Text("A changed\r\n"));
        QTest::qWait(200);
        QVERIFY(!w.notice.isVisible());
        QCOMPARE(w.table.at(2).buffer().text(), Text("edited b\r\n"));
        w.runCommand("lastTab");
        QVERIFY(w.notice.isVisible());
        w.tabs.setCurrentTab(1);
        QVERIFY(!w.notice.isVisible());
    }
};

QTEST_MAIN(TestReloading)
#include "tst_reloading.moc"
