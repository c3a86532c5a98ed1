#include "handoff.h"

#include "desktop.h"
#include "dialogs.h"
#include "editor.h"
#include "fileops.h"
#include "qtext.h"

using namespace Qt::Literals::StringLiterals;

namespace {
QString inFolder(const QString& folder) { return folder.isEmpty() ? QString() : folder + u"/temp1.txt"_s; }
Text asText(const QString& path) { return pathFromNative(path.toStdString()); }
}  // namespace

QString handOffFilePath() { return inFolder(desktop::privateFolderPath()); }

Result handOffToWordProcessor(const Text& text)
{
    // A folder only this user may enter, so nobody can put a link in the
    // file's place.
    const desktop::QueryResult folder = desktop::makePrivateFolder();
    if (!folder.ok)
        return folder;
    const Text path = asText(inFolder(folder.value));
    const Result written = writeFileChecked(path, text);
    if (!written.ok)
        return Result::failure(textFromUtf8("无法写入 ") + path + textFromUtf8("：") + written.reason);
    return desktop::startWordProcessor(inFolder(folder.value));
}

void openInWordProcessor(const Editor& editor, Dialogs& dialogs)
{
    const Result r = handOffToWordProcessor(editor.content());
    if (!r.ok)
        dialogs.message(textFromUtf8("无法打开文字处理程序：") + r.reason);
}

void deleteTempFile()
{
    const QString path = handOffFilePath();
    // The window is closing whatever happens here: a file the word processor
    // still holds simply stays, and so does its lock.
    if (path.isEmpty() || !fileExists(asText(path)) || !deleteFile(asText(path)).ok)
        return;
    const Text lock = asText(desktop::wordProcessorLockFile(path));
    if (fileExists(lock))
        (void)deleteFile(lock);
}
