#pragma once
// The desktop around the program: the default application for a file type
// (through xdg-mime of xdg-utils), the user's own folders, and starting the
// word processor. Reasons for failures are plain Chinese sentences.
#include <QString>
#include <QStringList>

namespace desktop {

struct Result {
    bool ok = false;
    QString value;    // what a query found
    QString reason;   // why it failed
};

// The desktop file id of the default application for mimeType ("" when none).
Result defaultApplication(const QString& mimeType);
// Makes desktopId the user's default for mimeType.
Result setDefaultApplication(const QString& desktopId, const QString& mimeType);
// Takes desktopId out of the user's defaults for mimeType (xdg-mime has no
// way to unset a default, so the user's mimeapps.list is edited).
Result clearDefaultApplication(const QString& desktopId, const QString& mimeType);

// $XDG_DATA_HOME/applications: where the user's own desktop entries live.
QString userApplicationsFolder();
// Creates folder and its parents; false with a reason when it cannot.
bool makeFolder(const QString& folder, QString* reason);
// Replaces the file's content as a whole; false with a reason when it cannot.
bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* reason);
bool removeFile(const QString& path, QString* reason);

// A folder for this program's temporary files that only this user may
// enter (mode 0700, under the user's runtime folder). privateFolderPath
// only names it; makePrivateFolder creates it when needed and checks that it
// is a real folder of this user's; both give "" when there is none.
QString privateFolderPath();
QString makePrivateFolder();

// The word processor found in PATH and the arguments that open file in it;
// an empty program when none is installed.
struct Launch {
    QString program;
    QStringList arguments;
};
Launch wordProcessorFor(const QString& file);
// Starts it detached; false when there is none or it cannot start.
bool startWordProcessor(const QString& file);

}  // namespace desktop
