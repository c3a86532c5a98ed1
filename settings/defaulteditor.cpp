#include "defaulteditor.h"

#include "desktop.h"
#include "dialogs.h"
#include "qtext.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kPreviousKey = u"X-Qirun-Previous-Default="_s;

QString id() { return QString::fromUtf16(kDesktopId); }
QString mime() { return QString::fromUtf16(kTextMimeType); }
QString entryPath() { return desktop::userApplicationsFolder() + u'/' + id(); }

QByteArray readEntry()
{
    QFile f(entryPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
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
    e += u"Terminal=false\n"
         u"NoDisplay=true\n"
         u"MimeType=text/plain;\n"_s;
    e += kPreviousKey + escapeValue(previousDefault) + u'\n';
    return e.toUtf8();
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
    const Result folder = desktop::makeFolder(desktop::userApplicationsFolder());
    if (!folder.ok)
        return folder;
    const desktop::QueryResult current = desktop::defaultApplication(mime());
    if (!current.ok)
        return current;
    const QByteArray oldEntry = readEntry();
    // Replacing twice must not forget the default that was there first.
    const QString previous = current.value == id() ? recordedPreviousDefault(oldEntry) : current.value;
    const Result written = desktop::writeWholeFile(entryPath(), desktopEntry(program, previous));
    if (!written.ok)
        return written;
    // Undoing is best effort: the failure that led here is what the user hears of.
    const auto undoEntry = [&] {
        if (oldEntry.isEmpty())
            (void)desktop::removeFile(entryPath());
        else
            (void)desktop::writeWholeFile(entryPath(), oldEntry);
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
    return Result::success();
}

Result giveBackDefaultEditor()
{
    const QString previous = recordedPreviousDefault(readEntry());
    const desktop::QueryResult current = desktop::defaultApplication(mime());
    if (!current.ok)
        return current;
    if (current.value == id()) {
        const Result r = previous.isEmpty() ? desktop::clearDefaultApplication(id(), mime())
                                            : desktop::setDefaultApplication(previous, mime());
        if (!r.ok)
            return r;
    }
    const Result removed = desktop::removeFile(entryPath());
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
