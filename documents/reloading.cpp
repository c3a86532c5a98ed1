/*
 * Reads a document's file again, either for the reload command or when the watch on the open
 * documents' files reports a change. follow keeps the watcher's list in step with the tabs' paths.
 * A change signal, or the application becoming active again, leads to checkCurrent, which looks
 * only at the tab on display. An unmodified document is reloaded at once through reloadShown; a
 * modified one gets the notice bar, and answered either reloads it or records the file's stamp in
 * kept. barFor and barStamp tie the bar to one tab and one state of the file.
 */
#include "reloading.h"

#include "dialogs.h"
#include "editor.h"
#include "noticebar.h"
#include "opening.h"
#include "qtext.h"
#include "statusbar.h"
#include "tabs.h"
#include "tabstrip.h"

#include <QFile>
#include <QGuiApplication>
#include <algorithm>
#include <set>

namespace {

QString nativeName(const Text& path)
{
    const std::string native = nativePath(path);
    return QFile::decodeName(QByteArray(native.data(), qsizetype(native.size())));
}

// Reads tab i's file into its document, which must be on display; false
// (with a message) when the file cannot be read.
bool reloadShown(DocumentTabs& docs, Dialogs& dialogs)
{
    Document& doc = docs.currentDocument();
    ReadResult r = readTextFile(doc.path(), docs.status);
    if (!r.ok) {
        dialogs.message(textFromUtf8("无法重新载入文件：") + doc.path() + "\r\n" + r.reason);
        return false;
    }
    // The place is taken before the load and clamped after it, since the new text can be shorter:
    // a caret at 500 in a file now 300 bytes long lands at 300.
    ViewPlace place = docs.editor.place();
    doc.load(std::move(r.bytes));
    doc.noteFileSeen();
    const std::size_t size = doc.buffer().size();
    place.anchor = std::min(place.anchor, size);
    place.caret = std::min(place.caret, size);
    docs.editor.restorePlace(place);
    docs.showForm();
    docs.showModified();
    return true;
}

}  // namespace

void reloadCommand(DocumentTabs& docs, Dialogs& dialogs)
{
    const Document& doc = docs.currentDocument();
    if (doc.path().empty())
        return;
    // Only a modified document asks; a false answer from dialogs.ask leaves the document as it is.
    if (doc.buffer().isModified() &&
        !dialogs.ask(textFromUtf8("重新载入会丢失未保存的修改：") + doc.path(), textFromUtf8("重新载入"),
                     textFromUtf8("取消"), textFromUtf8("重新载入")))
        return;
    reloadShown(docs, dialogs);
}

FileWatch::FileWatch(DocumentTabs& docs, Dialogs& dialogs, NoticeBar& bar) : docs(docs), dialogs(dialogs), bar(bar)
{
    connect(&watcher, &QFileSystemWatcher::fileChanged, this, &FileWatch::fileChanged);
    connect(&bar, &NoticeBar::answered, this, &FileWatch::answered);
    // Back from another program: what it did shows at once.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive)
            checkCurrent();
    });
}

void FileWatch::follow()
{
    // Paths are kept in their decoded native form, the form they are added in and so listed in,
    // and the set drops duplicates when two tabs share a file.
    std::set<QString> wanted;
    for (int i = 0; i < docs.table.size(); ++i)
        if (!docs.document(i).path().empty())
            wanted.insert(nativeName(docs.document(i).path()));
    const QStringList watched = watcher.files();
    for (const QString& f : watched)
        if (!wanted.count(f))
            watcher.removePath(f);
    // Only existing files are added; a name not yet on disk is left for a later follow.
    for (const QString& f : wanted)
        if (!watched.contains(f) && QFile::exists(f))
            watcher.addPath(f);
}

void FileWatch::fileChanged(const QString& native)
{
    // A file replaced by a rename is no longer watched under its name.
    if (!watcher.files().contains(native) && QFile::exists(native))
        watcher.addPath(native);
    checkCurrent();
}

void FileWatch::checkCurrent()
{
    const int i = docs.tabs.currentTab();
    if (i < 0 || i >= docs.table.size())
        return;
    // The bar speaks of one tab, so switching tabs hides it until the new tab's own check shows it
    // again.
    if (barFor != i)
        bar.hide();
    Document& doc = docs.document(i);
    if (doc.path().empty() || !doc.fileChangedElsewhere()) {
        bar.hide();
        return;
    }
    const FileStamp now = stampOf(doc.path());
    // A deleted file is left to the next save, which asks.
    if (!now.exists) {
        bar.hide();
        return;
    }
    // A change the user kept their own work over stays quiet until the file's stamp differs again.
    if (const auto k = kept.find(i); k != kept.end() && k->second == now)
        return;
    if (!doc.buffer().isModified()) {
        bar.hide();
        reloadShown(docs, dialogs);
        return;
    }
    // The same change for the same tab is not shown again while the bar is up, as when the watcher
    // reports one write twice.
    if (bar.isVisible() && barFor == i && barStamp == now)
        return;
    barFor = i;
    barStamp = now;
    bar.show(textFromUtf8("文件已被其他程序修改：") + doc.path(), {textFromUtf8("重新载入"), textFromUtf8("保留我的修改")});
}

void FileWatch::answered(int index)
{
    // An answer about a tab no longer on display is ignored; index 0 is the first button, 重新载入.
    if (barFor != docs.tabs.currentTab())
        return;
    if (index == 0)
        reloadShown(docs, dialogs);
    else
        kept[barFor] = barStamp;
}
