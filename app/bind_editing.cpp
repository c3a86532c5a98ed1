/*
 * Names the editing commands on w. Most lambdas hold only a reference to the editor and hand it to
 * one free function, while find-and-replace also needs the window's input box. These references
 * are valid only while w and its editor live.
 */
#include "busy.h"
#include "editcommands.h"
#include "findreplace.h"
#include "mainwindow.h"

void bindEditingCommands(MainWindow& w)
{
    Editor& e = w.editor;
    w.bind("selectAll", [&e] { selectAllCommand(e); });
    w.bind("cut", [&e] { cutCommand(e); });
    w.bind("copy", [&e] { copyCommand(e); });
    w.bind("paste", [&e] { pasteCommand(e); });
    w.bind("undo", [&e] { undoCommand(e); });
    w.bind("delete", [&e] { deleteCommand(e); });
    w.bind("findReplace", [&w] { findReplaceCommand(w.editor, w.inputBox); });
    w.bind("selectAllCopy", [&e] {
        BusyCursor busy;  // a long text takes a while to copy
        selectAllAndCopyCommand(e);
    });
    w.bind("insertLineBreak", [&e] { insertLineBreakCommand(e); });
    w.bind("insertSeparator", [&e] { insertSeparatorCommand(e); });
}
