#include "defaulteditor.h"

#include "desktop.h"
#include "dialogs.h"
#include "qtext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

QString escapeValue(const QString& s);

const QString kPreviousKey = u"X-Qirun-Previous-Default="_s;
// What the user's own list said for text before: the line's exact value, or
// that there was none. Restoring puts that back instead of making the
// default that came from the system an explicit line of the user's.
const QString kPreviousLineKey = u"X-Qirun-Previous-Line="_s;
const QString kNoPreviousLineKey = u"X-Qirun-No-Previous-Line=true"_s;
// What did not exist before the first replacement, so that restoring leaves
// it missing again: the user's list, and the folder the record went into.
const QString kNoListKey = u"X-Qirun-No-List=true"_s;
const QString kNoFolderKey = u"X-Qirun-No-Folder=true"_s;

QString id() { return QString::fromUtf16(kDesktopId); }
QString mime() { return QString::fromUtf16(kTextMimeType); }
QString entryPath() { return desktop::userApplicationsFolder() + u'/' + id(); }

// Where the default we replaced is kept when the installed entry is the one
// registered: that entry is not ours to write.
QString previousRecordPath()
{
    return QDir::cleanPath(desktop::userApplicationsFolder() + u"/../qirun-notepad/previous-default"_s);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray readEntry() { return readFile(entryPath()); }

// The line state a record keeps: nullopt inside when it says there was no
// line; nullopt outside for a record from before line states were kept.
std::optional<std::optional<QString>> recordedLine(const QByteArray& record)
{
    for (const QString& line : QString::fromUtf8(record).split(u'\n')) {
        if (line.startsWith(kPreviousLineKey))
            return std::optional<QString>(line.mid(kPreviousLineKey.size()));
        if (line == kNoPreviousLineKey)
            return std::optional<QString>();
    }
    return std::nullopt;
}

bool recordedFlag(const QByteArray& record, const QString& key)
{
    return QString::fromUtf8(record).split(u'\n').contains(key);
}

QString lineStateText(const std::optional<QString>& line)
{
    return (line ? kPreviousLineKey + escapeValue(*line) : kNoPreviousLineKey) + u'\n';
}

// The user's list as it is, to be put back exactly when a change fails.
struct ListSnapshot {
    bool existed = false;
    QByteArray bytes;
};

ListSnapshot snapshotList()
{
    ListSnapshot s;
    QFile f(desktop::userMimeAppsPath());
    s.existed = f.exists();
    if (s.existed && f.open(QIODevice::ReadOnly))
        s.bytes = f.readAll();
    return s;
}

void putBack(const ListSnapshot& s)
{
    // Best effort: the failure that led here is what the user hears of.
    if (s.existed)
        (void)desktop::writeWholeFile(desktop::userMimeAppsPath(), s.bytes);
    else
        (void)desktop::removeFile(desktop::userMimeAppsPath());
}

bool writtenByUs(const QByteArray& entry)
{
    const QByteArray key = kPreviousKey.toUtf8();
    return entry.startsWith(key) || entry.contains('\n' + key);
}

// Our entry and record go; an entry in our entry's place that we did not
// write stays: with the user's own folder as prefix it is the installed one.
Result removeWhatWeWrote()
{
    const bool foreign = QFileInfo(entryPath()).isFile() && !writtenByUs(readEntry());
    if (!foreign) {
        const Result entry = desktop::removeFile(entryPath());
        if (!entry.ok)
            return entry;
    }
    return desktop::removeFile(previousRecordPath());
}

// Line breaks and tabs cannot stand in a desktop entry's value as they are.
QString escapeValue(const QString& s)
{
    QString out;
    for (const QChar c : s) {
        if (c == u'\\')
            out += u"\\\\"_s;
        else if (c == u'\n')
            out += u"\\n"_s;
        else if (c == u'\t')
            out += u"\\t"_s;
        else if (c == u'\r')
            out += u"\\r"_s;
        else
            out += c;
    }
    return out;
}

}  // namespace

QString desktopExecLine(const QString& program)
{
    // A path without reserved characters stands bare: xdg-mime checks that a
    // default application exists by looking up the Exec line's first word as
    // it stands, quotes included, and would pass over a quoted path.
    static const QString reserved = u" \t\n\"'\\><~|&;$*?#()`"_s;
    const bool needsQuotes = std::any_of(program.begin(), program.end(), [](QChar c) { return reserved.contains(c); });
    QString arg = program;
    if (needsQuotes) {
        // Inside the quotes ", `, $ and \ take a backslash.
        arg = u"\""_s;
        for (const QChar c : program) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                arg += u'\\';
            arg += c;
        }
        arg += u'"';
    }
    arg.replace(u"%"_s, u"%%"_s);
    // Then the value's own escapes apply on top.
    return escapeValue(arg) + u" %f"_s;
}

QByteArray desktopEntry(const QString& program, const QString& previousDefault)
{
    QString e = u"[Desktop Entry]\n"
                u"Type=Application\n"
                u"Name=Qirun高级记事本\n"
                u"Comment=多页面文本编辑器\n"_s;
    e += u"Exec="_s + desktopExecLine(program) + u'\n';
    e += u"Icon=qirun-notepad\n"
         u"Terminal=false\n"
         u"NoDisplay=true\n"
         u"MimeType=text/plain;\n"_s;
    e += kPreviousKey + escapeValue(previousDefault) + u'\n';
    return e.toUtf8();
}

QString installedDesktopEntry(const QString& program)
{
#ifdef QIRUN_DESKTOP_ENTRY_FROM_BIN
    const QString entry = QDir::cleanPath(QFileInfo(program).absolutePath() + u'/' + QStringLiteral(QIRUN_DESKTOP_ENTRY_FROM_BIN));
    if (!QFileInfo(entry).isFile())
        return {};
    // Only an entry in a folder the desktop reads can be the default.
    const QString dataDir = QFileInfo(QFileInfo(entry).absolutePath()).canonicalPath();
    for (const QString& d : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        if (QFileInfo(d).canonicalFilePath() == dataDir)
            return entry;
    }
#else
    Q_UNUSED(program);
#endif
    return {};
}

QString recordedPreviousDefault(const QByteArray& entry)
{
    for (const QString& line : QString::fromUtf8(entry).split(u'\n')) {
        if (line.startsWith(kPreviousKey)) {
            // Desktop file ids hold none of the escaped characters.
            return line.mid(kPreviousKey.size()).trimmed();
        }
    }
    return {};
}

Result makeDefaultEditor(const QString& program)
{
    // Installed, the program's own entry is registered as it stands and the
    // replaced default goes into a record; otherwise an entry of ours holds both.
    const QString installed = installedDesktopEntry(program);
    const QString record = installed.isEmpty() ? entryPath() : previousRecordPath();
    const bool hadFolder = QFileInfo(QFileInfo(record).absolutePath()).isDir();
    const bool hadList = QFileInfo::exists(desktop::userMimeAppsPath());
    const Result folder = desktop::makeFolder(QFileInfo(record).absolutePath());
    if (!folder.ok)
        return folder;
    const desktop::QueryResult current = desktop::defaultApplication(mime());
    if (!current.ok)
        return current;
    const QByteArray oldEntry = readFile(record);
    // Replacing twice must not forget the default that was there first, nor
    // the one an entry of ours from an uninstalled run recorded.
    const QString previous = current.value == id() ? recordedPreviousDefault(oldEntry.isEmpty() ? readEntry() : oldEntry)
                                                   : current.value;
    // A second replacement keeps the first one's record of the user's line.
    const auto oldLine = current.value == id() ? recordedLine(oldEntry.isEmpty() ? readEntry() : oldEntry)
                                               : std::nullopt;
    const std::optional<QString> line = oldLine ? *oldLine : desktop::userDefaultLine(mime());
    const QString recordText = installed.isEmpty() ? QString::fromUtf8(desktopEntry(program, previous))
                                                   : kPreviousKey + escapeValue(previous) + u'\n';
    // A second replacement keeps what the first one found missing.
    const QByteArray firstRecord = current.value == id() ? (oldEntry.isEmpty() ? readEntry() : oldEntry) : QByteArray();
    const bool noList = current.value == id() ? recordedFlag(firstRecord, kNoListKey) : !hadList;
    const bool noFolder = current.value == id() ? recordedFlag(firstRecord, kNoFolderKey) : !hadFolder;
    QString missing;
    if (noList)
        missing += kNoListKey + u'\n';
    if (noFolder)
        missing += kNoFolderKey + u'\n';
    const QByteArray content = (recordText + lineStateText(line) + missing).toUtf8();
    const Result written = desktop::writeWholeFile(record, content);
    if (!written.ok)
        return written;
    // Undoing is best effort: the failure that led here is what the user hears of.
    const auto undoEntry = [&] {
        if (oldEntry.isEmpty())
            (void)desktop::removeFile(record);
        else
            (void)desktop::writeWholeFile(record, oldEntry);
    };
    const ListSnapshot list = snapshotList();
    const Result set = desktop::setDefaultApplication(id(), mime());
    if (!set.ok) {
        putBack(list);
        undoEntry();
        return set;
    }
    const desktop::QueryResult after = desktop::defaultApplication(mime());
    if (!after.ok || after.value != id()) {
        // xdg-mime may report success without having changed anything: leave
        // the user's defaults and folder exactly as they were.
        putBack(list);
        undoEntry();
        if (!after.ok)
            return after;
        return Result::failure(fromQString(
            u"设置之后，文本文件的默认程序仍是 %1。"_s.arg(after.value.isEmpty() ? u"（无）"_s : after.value)));
    }
    // An entry of ours from an uninstalled run would hide the installed one;
    // leaving it costs nothing worse than that, so its removal is best effort.
    if (!installed.isEmpty() && entryPath() != installed && writtenByUs(readEntry()))
        (void)desktop::removeFile(entryPath());
    return Result::success();
}

desktop::QueryResult giveBackDefaultEditor()
{
    const bool installedRecord = QFileInfo::exists(previousRecordPath());
    QByteArray record = readFile(previousRecordPath());
    if (record.isEmpty())
        record = readEntry();
    const QString previous = recordedPreviousDefault(record);
    const desktop::QueryResult current = desktop::defaultApplication(mime());
    if (!current.ok)
        return current;
    if (current.value == id()) {
        const auto line = recordedLine(record);
        const ListSnapshot list = snapshotList();
        const Result r = line                ? desktop::setUserDefaultLine(mime(), *line)
                         : previous.isEmpty() ? desktop::clearDefaultApplication(id(), mime())
                                              : desktop::setDefaultApplication(previous, mime());
        if (!r.ok) {
            putBack(list);
            return {r};
        }
    }
    const QString folder = QFileInfo(installedRecord ? previousRecordPath() : entryPath()).absolutePath();
    const Result removed = removeWhatWeWrote();
    if (!removed.ok)
        return {removed};
    // What the replacement had to make goes again when nothing else is in it.
    if (recordedFlag(record, kNoListKey) && desktop::userMimeAppsListIsEmpty())
        (void)desktop::removeFile(desktop::userMimeAppsPath());
    if (recordedFlag(record, kNoFolderKey) || installedRecord)
        QDir().rmdir(folder);  // only when empty
    const desktop::QueryResult after = desktop::defaultApplication(mime());
    if (!after.ok)
        return after;
    if (after.value == id())
        return {Result::failure(textFromUtf8("文本文件的默认程序仍是本程序。"))};
    return after;
}

void replaceSystemNotepad(Dialogs& dialogs)
{
    const Result r = makeDefaultEditor(QCoreApplication::applicationFilePath());
    if (r.ok)
        dialogs.message(textFromUtf8("已将本程序设置为系统默认文本编辑器。"));
    else
        dialogs.message(textFromUtf8("未能将本程序设置为系统默认文本编辑器。\r\n\r\n") + r.reason);
}

// Which program now opens text files, after the restore's message.
Text restoredDefaultText(const QString& desktopId)
{
    if (desktopId.isEmpty())
        return textFromUtf8("\r\n\r\n文本文件现在没有默认程序。");
    return fromQString(u"\r\n\r\n文本文件现在由“%1”打开。"_s.arg(desktop::applicationName(desktopId)));
}

void restoreSystemNotepad(Dialogs& dialogs)
{
    const desktop::QueryResult r = giveBackDefaultEditor();
    if (r.ok)
        dialogs.message(textFromUtf8("已还原系统默认文本编辑器。") + restoredDefaultText(r.value));
    else
        dialogs.message(textFromUtf8("未能还原系统默认文本编辑器。\r\n\r\n") + r.reason);
}
