#pragma once
// Making this program the desktop's default plain-text editor for this user,
// and giving the default back: a desktop entry of ours in the user's
// applications folder, registered with xdg-mime; the installed program
// registers its installed entry instead. The entry (or, installed, a record
// of ours) also keeps the default it replaced, so that the restore can give
// it back.
#include "desktop.h"
#include "result.h"

#include <QString>

class Dialogs;

inline constexpr char16_t kDesktopId[] = u"qirun-notepad.desktop";
inline constexpr char16_t kTextMimeType[] = u"text/plain";

// The Exec value that starts program with one file: quoted and escaped as
// desktop entries require.
QString desktopExecLine(const QString& program);
// The whole desktop entry for program, recording previousDefault.
QByteArray desktopEntry(const QString& program, const QString& previousDefault);
// The desktop entry the install put beside program (in its prefix's
// share/applications), when the desktop reads entries from that prefix; ""
// for a program run from elsewhere, such as the build tree.
QString installedDesktopEntry(const QString& program);
// The default recorded in an entry's text ("" when none).
QString recordedPreviousDefault(const QByteArray& entry);

Result makeDefaultEditor(const QString& program);
// Succeeds with the desktop id now the default ("" for none).
desktop::QueryResult giveBackDefaultEditor();
// The restore message's last sentence: the program now the default.
Text restoredDefaultText(const QString& desktopId);

// The commands: they report the outcome in a message box.
void replaceSystemNotepad(Dialogs& dialogs);
void restoreSystemNotepad(Dialogs& dialogs);
