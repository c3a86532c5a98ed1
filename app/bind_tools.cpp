/*
 * Names the text-rewriting tools on w. Most are wrapped by busy(), which turns a plain Editor
 * function into a closure. Hard returns and character counting need more of the window, so they
 * are bound directly, without the busy pointer.
 */
#include "busy.h"
#include "conversions.h"
#include "linetransforms.h"
#include "mainwindow.h"
#include "statistics.h"

namespace {

// A rewrite of a long text takes seconds: the busy pointer meanwhile.
std::function<void()> busy(void (*command)(Editor&), Editor& e)
{
    // The function pointer is copied into the closure and the editor is held by reference. The
    // BusyCursor is a local of the closure body, so it exists for exactly as long as command(e)
    // runs.
    return [command, &e] {
        BusyCursor b;
        command(e);
    };
}

}  // namespace

void bindToolCommands(MainWindow& w)
{
    Editor& e = w.editor;
    w.bind("deleteBlankLines", busy(deleteBlankLinesCommand, e));
    w.bind("deleteLeadingSpaces", busy(deleteLeadingSpacesCommand, e));
    w.bind("deleteSameText", busy(deleteSameTextCommand, e));
    w.bind("joinSelectedLines", busy(joinSelectedLinesCommand, e));
    w.bind("indentFirstLines", busy(indentFirstLinesCommand, e));
    w.bind("blankLineAfter", busy(blankLineAfterCommand, e));
    // This command takes the status bar and host window as well, so it cannot go through busy(),
    // which accepts only void(Editor&).
    w.bind("hardReturns", [&w] { hardReturnsCommand(w.editor, w.status, w.host); });
    w.bind("toLower", busy(toLowerCommand, e));
    w.bind("toUpper", busy(toUpperCommand, e));
    w.bind("toHalfWidth", busy(toHalfWidthCommand, e));
    w.bind("toFullWidth", busy(toFullWidthCommand, e));
    w.bind("countCharacters", [&w] { countCharactersCommand(w.editor, w.dialogs); });
}
