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

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kPreviousKey = u"X-Qirun-Previous-Default="_s;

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
    const QByteArray content = installed.isEmpty() ? desktopEntry(program, previous)
                                                   : (kPreviousKey + escapeValue(previous) + u'\n').toUtf8();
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
    const Result set = desktop::setDefaultApplication(id(), mime());
    if (!set.ok) {
        undoEntry();
        return set;
    }
    const desktop::QueryResult after = desktop::defaultApplication(mime());
    if (!after.ok || after.value != id()) {
        // xdg-mime may report success without having changed anything: leave
        // the user's defaults and folder as they were.
        if (current.value != id()) {
            if (previous.isEmpty())
                (void)desktop::clearDefaultApplication(id(), mime());
            else
                (void)desktop::setDefaultApplication(previous, mime());
        }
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

Result giveBackDefaultEditor()
{
    const QByteArray record = readFile(previousRecordPath());
    const QString previous = recordedPreviousDefault(record.isEmpty() ? readEntry() : record);
    const desktop::QueryResult current = desktop::defaultApplication(mime());
    if (!current.ok)
        return current;
    if (current.value == id()) {
        const Result r = previous.isEmpty() ? desktop::clearDefaultApplication(id(), mime())
                                            : desktop::setDefaultApplication(previous, mime());
        if (!r.ok)
            return r;
    }
    const Result removed = removeWhatWeWrote();
    if (!removed.ok)
        return removed;
    const desktop::QueryResult after = desktop::defaultApplication(mime());
    if (!after.ok)
        return after;
    if (after.value == id())
        return Result::failure(textFromUtf8("文本文件的默认程序仍是本程序。"));
    return Result::success();
}

void replaceSystemNotepad(Dialogs& dialogs)
{
    const Result r = makeDefaultEditor(QCoreApplication::applicationFilePath());
    if (r.ok)
        dialogs.message(textFromUtf8("已将本程序设置为系统默认文本编辑器。"));
    else
        dialogs.message(textFromUtf8("未能将本程序设置为系统默认文本编辑器。\r\n\r\n") + r.reason);
}

void restoreSystemNotepad(Dialogs& dialogs)
{
    const Result r = giveBackDefaultEditor();
    if (r.ok)
        dialogs.message(textFromUtf8("已成功还原 Notepad.exe 为系统默认文本编辑器。"));
    else
        dialogs.message(textFromUtf8("未能还原系统默认文本编辑器。\r\n\r\n") + r.reason);
}
