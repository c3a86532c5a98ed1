#include "handoff.h"

#include "desktop.h"
#include "editor.h"
#include "fileops.h"

using namespace Qt::Literals::StringLiterals;

namespace {
QString inFolder(const QString& folder) { return folder.isEmpty() ? QString() : folder + u"/temp1.txt"_s; }
Text asText(const QString& path) { return pathFromNative(path.toStdString()); }
}  // namespace

QString handOffFilePath() { return inFolder(desktop::privateFolderPath()); }

void openInWordProcessor(const Editor& editor)
{
    // A folder only this user may enter, so nobody can put a link in the
    // file's place.
    const QString path = inFolder(desktop::makePrivateFolder());
    if (path.isEmpty())
        return;
    writeFile(asText(path), editor.content());
    desktop::startWordProcessor(path);
}

void deleteTempFile()
{
    const QString path = handOffFilePath();
    if (!path.isEmpty() && fileExists(asText(path)))
        deleteFile(asText(path));
}
