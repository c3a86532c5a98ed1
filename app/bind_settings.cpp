// The 设置 and 帮助 menus, the word-processor button, and what the settings
// do when the window closes.
#include "defaulteditor.h"
#include "exitmark.h"
#include "handoff.h"
#include "helpabout.h"
#include "mainwindow.h"
#include "viewsettings.h"

#include <QAction>

void bindSettingsCommands(MainWindow& w)
{
    w.bind("font", [&w] { chooseFont(w.settingsDialogs.font, w.editor); });
    w.bind("defaultFont", [&w] { applyDefaultFont(w.editor); });
    w.bind("replaceNotepad", [&w] { replaceSystemNotepad(w.dialogs); });
    w.bind("restoreNotepad", [&w] { restoreSystemNotepad(w.dialogs); });
    w.bind("wordWrap", [&w] { toggleWordWrap(w.editor); });
    w.bind("alwaysOnTop", [&w] { toggleAlwaysOnTop(w.host, *w.action("alwaysOnTop")); });
    w.bind("openInWordProcessor", [&w] { openInWordProcessor(w.editor, w.dialogs); });
    w.bind("help", [&w] { showHelp(w.settingsDialogs.help); });
    w.bind("about", [&w] { showAbout(w.dialogs); });

    // A checkable action flips its own check mark before it reports the
    // trigger; the command flips it itself, so that menu, shortcut, toolbar
    // and runCommand all do the same. Undo Qt's flip, then run the command.
    QAction* top = w.action("alwaysOnTop");
    QObject::disconnect(top, &QAction::triggered, &w, nullptr);
    QObject::connect(top, &QAction::triggered, &w, [&w, top] {
        top->setChecked(!top->isChecked());
        w.runCommand("alwaysOnTop");
    });

    QObject::connect(&w.host, &HostWindow::closeRequested, &w, [] { deleteTempFile(); });
    QObject::connect(&w.host, &HostWindow::destroying, &w, [] { writeExitMark(); });
}
