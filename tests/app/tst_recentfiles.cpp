// 文件 → 最近的文件: the files last opened or saved, newest first, kept in
// the settings folder from one run of the window to the next.
#include "commands.h"
#include "fonts.h"
#include "mainwindow.h"
#include "statefolder.h"
#include "testing.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

namespace {

QMenu* recentMenu(MainWindow& w)
{
    for (QAction* a : w.host.menu(0)->actions())
        if (a->menu() && a->text() == u"最近的文件"_s)
            return a->menu();
    return nullptr;
}

// The submenu's items as it shows them when opened: text, and "(greyed)"
// after a file that is gone.
QStringList shownItems(MainWindow& w)
{
    QMenu* m = recentMenu(w);
    if (!m)
        return {u"<no menu>"_s};
    emit m->aboutToShow();
    QStringList out;
    for (QAction* a : m->actions())
        out << (a->isSeparator() ? u"-"_s : a->text() + (a->isEnabled() ? QString() : u" (greyed)"_s));
    return out;
}

QAction* item(MainWindow& w, int i) { return recentMenu(w)->actions().value(i); }

}  // namespace

class TestRecentFiles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installFontSubstitutions(); }
    void init()
    {
        // Each case starts with no list from the one before.
        QFile::remove(QString::fromStdString(nativePath(settingsFolder() + "/recent")));
    }

    void listedAcrossARestart()
    {
        QTemporaryDir dir;
        const auto file = [&](const char* name) {
            const Text path = pathFromNative(QFile::encodeName(dir.filePath(QString::fromUtf8(name))).toStdString());
            if (!writeFileChecked(path, name).ok)
                qFatal("cannot write %s", name);
            return path;
        };
        const Text a = file("a.txt"), b = file("笔记 & b.txt"), saved = pathFromNative(QFile::encodeName(dir.filePath(u"s.txt"_s)).toStdString());
        {
            MainWindow w;
            QCOMPARE(shownItems(w), (QStringList{u"-"_s, u"清除列表 (greyed)"_s}));
            w.dialogs.answerOpen = [&] { return TextList{a, b}; };
            w.runCommand("open");
            w.runCommand("new");
            w.editor.setContent("text");
            w.dialogs.answerSave = [&](const Text&) { return std::optional<Text>(saved); };
            w.runCommand("save");
            // Opened again: it moves up, not in twice.
            w.dialogs.answerOpen = [&] { return TextList{a}; };
            w.runCommand("open");
        }
        QVERIFY(QFile::remove(Q(b)));
        MainWindow w;
        QCOMPARE(shownItems(w), (QStringList{u"&1 "_s + Q(a), u"&2 "_s + Q(saved),
                                             u"&3 "_s + Q(b).replace(u"&"_s, u"&&"_s) + u" (greyed)"_s, u"-"_s,
                                             u"清除列表"_s}));
        QCOMPARE(item(w, 2)->toolTip(), Q(b));  // the full path of a greyed one too
        // An item opens its file: into the empty first tab.
        item(w, 1)->trigger();
        QCOMPARE(w.tabs.tabCount(), 1);
        QCOMPARE(w.table.at(0).path(), saved);
        QCOMPARE(w.editor.content(), Text("text"));

        w.action(cmd::ClearRecentFiles)->trigger();
        QCOMPARE(shownItems(w), (QStringList{u"-"_s, u"清除列表 (greyed)"_s}));
        MainWindow again;
        QCOMPARE(shownItems(again), (QStringList{u"-"_s, u"清除列表 (greyed)"_s}));
    }

    void tenAtMost()
    {
        QTemporaryDir dir;
        TextList paths;
        for (int i = 0; i < 12; ++i) {
            const Text path = pathFromNative(QFile::encodeName(dir.filePath(u"f%1.txt"_s.arg(i))).toStdString());
            QVERIFY(writeFileChecked(path, "x").ok);
            paths.push_back(path);
        }
        {
            MainWindow w;
            for (const Text& p : paths) {
                w.dialogs.answerOpen = [p] { return TextList{p}; };
                w.runCommand("open");
            }
        }
        MainWindow w;
        const QStringList items = shownItems(w);
        QCOMPARE(items.size(), 12);  // ten, the separator and 清除列表
        QCOMPARE(items.first(), u"&1 "_s + Q(paths[11]));
        QCOMPARE(items[8], u"&9 "_s + Q(paths[3]));
        QCOMPARE(items[9], u"1&0 "_s + Q(paths[2]));
    }
};

QTEST_MAIN(TestRecentFiles)
#include "tst_recentfiles.moc"
