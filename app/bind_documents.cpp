/*
 * Names the file and tab commands on w. Each is a lambda that hands the window's document set and
 * dialogs to a free function. Files dropped on the host window or on the editor go down one shared
 * open path. Every lambda holds a reference to w, so w must outlive these bindings.
 */
#include "mainwindow.h"
#include "opening.h"
#include "saving.h"

void bindDocumentCommands(MainWindow& w)
{
    w.bind("new", [&w] { w.docs.newDocument(); });
    w.bind("open", [&w] { openFiles(w.docs, w.dialogs); });
    w.bind("save", [&w] { saveDocument(w.docs, w.dialogs); });
    w.bind("saveAs", [&w] { saveDocumentAs(w.docs, w.dialogs); });
    w.bind("saveAll", [&w] { saveAll(w.docs, w.dialogs); });
    w.bind("openFromCommandLine", [&w] {
        openFromCommandLine(w.docs, w.dialogs, w.commandLineArgs);
        // Emptying the list means a second run of this command finds nothing left to open.
        w.commandLineArgs.clear();
    });
    w.bind("exit", [&w] { w.exitProgram(); });
    w.bind("firstTab", [&w] { w.docs.showFirstTab(); });
    w.bind("lastTab", [&w] { w.docs.showLastTab(); });

    const auto dropped = [&w](const QStringList& paths) { openDroppedFiles(w.docs, w.dialogs, paths); };
    // w is the context object, so both drop connections end when w is destroyed.
    QObject::connect(&w.host, &HostWindow::filesDropped, &w, dropped);
    QObject::connect(&w.editor, &Editor::filesDropped, &w, dropped);
}
