/*
 * Thin commands that forward Edit-menu and toolbar actions to the editor; cut and delete choose a
 * key press depending on whether anything is selected.
 */
#include "editcommands.h"

#include "clipboard.h"
#include "editor.h"

void selectAllCommand(Editor& e) { e.selectAll(); }

void cutCommand(Editor& e)
{
    // The Delete key removes the character after the caret.
    if (!e.hasSelection())
        e.pressKey(Qt::Key_Delete);
    else
        e.cut();
}

void copyCommand(Editor& e) { e.copy(); }
void pasteCommand(Editor& e) { e.paste(); }
void undoCommand(Editor& e) { e.undo(); }
void redoCommand(Editor& e) { e.redo(); }

void deleteCommand(Editor& e)
{
    e.pressKey(e.hasSelection() ? Qt::Key_Backspace : Qt::Key_Delete);
}

void selectAllAndCopyCommand(Editor& e)
{
    e.selectAll();
    // The clipboard gets the editor's whole content directly.
    setClipboardText(e.content());
}

void insertLineBreakCommand(Editor& e) { e.setSelectedText("\r\n"); }

void insertSeparatorCommand(Editor& e) { e.setSelectedText(separatorText()); }

Text separatorText()
{
    // The breaks on both sides put the separator on a line of its own.
    Text t = "\r\n";
    for (int i = 0; i < 26; ++i)
        t += "\xA9\xA5";
    t += "\r\n";
    return t;
}
