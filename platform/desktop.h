#pragma once
// The desktop around the program: the default application for a file type
// (through xdg-mime of xdg-utils), the user's own folders, and starting the
// word processor. Reasons for failures are plain Chinese sentences.
#include "result.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace desktop {

struct QueryResult : Result {
    QString value;  // what was found or made
};

// The desktop file id of the default application for mimeType ("" when none).
QueryResult defaultApplication(const QString& mimeType);
// Makes desktopId the user's default for mimeType.
Result setDefaultApplication(const QString& desktopId, const QString& mimeType);
// Takes desktopId out of the user's defaults for mimeType (xdg-mime has no
// way to unset a default, so the user's mimeapps.list is edited).
Result clearDefaultApplication(const QString& desktopId, const QString& mimeType);
// The name a desktop entry gives its program (in Chinese where it has one),
// found where the desktop looks for entries; the id itself when none is found.
QString applicationName(const QString& desktopId);
// The user's own list of defaults ($XDG_CONFIG_HOME/mimeapps.list).
QString userMimeAppsPath();
// Whether the user's list says nothing: no file, or only group headers,
// comments and empty lines (what xdg-mime leaves after its line goes).
bool userMimeAppsListIsEmpty();
// The value of mimeType's line under [Default Applications] in that list;
// nullopt when there is no such line.
std::optional<QString> userDefaultLine(const QString& mimeType);
// Gives that line exactly this value, or takes it out (nullopt); every
// other line stays as it is.
Result setUserDefaultLine(const QString& mimeType, const std::optional<QString>& value);

// $XDG_DATA_HOME/applications: where the user's own desktop entries live.
QString userApplicationsFolder();
// Creates folder and its parents.
Result makeFolder(const QString& folder);
// Replaces the file's content as a whole.
Result writeWholeFile(const QString& path, const QByteArray& bytes);
// Succeeds also when there was no file.
Result removeFile(const QString& path);

// A folder for this program's temporary files that only this user may
// enter (mode 0700, under the user's runtime folder). privateFolderPath
// only names it ("" when the user has no runtime folder); makePrivateFolder
// creates it when needed, checks that it is a real folder of this user's
// and gives its path as the value.
QString privateFolderPath();
QueryResult makePrivateFolder();

// The word processor found in PATH and the arguments that open file in it;
// an empty program when none is installed. file holds plain text the way the
// editor holds it: GB18030 with CR LF between lines. The word processor is
// told so, since by itself it reads a text file in the locale's encoding.
struct Launch {
    QString program;
    QStringList arguments;
};
Launch wordProcessorFor(const QString& file);
// Starts it detached on file; fails when none is installed (the reason names
// the package to install) or when it cannot be started.
Result startWordProcessor(const QString& file);
// The file the word processor keeps beside file while it has file open.
QString wordProcessorLockFile(const QString& file);

}  // namespace desktop
