#pragma once
// The Edit menu's selection and clipboard commands and the two toolbar
// buttons that insert fixed text. Each acts on the editor and returns at
// once; the keys some of them press reach the editor after they return.
#include "text.h"

class Editor;

void selectAllCommand(Editor& e);
// With nothing selected, cut presses Delete instead of cutting nothing.
void cutCommand(Editor& e);
void copyCommand(Editor& e);
void pasteCommand(Editor& e);
void undoCommand(Editor& e);
void redoCommand(Editor& e);
// Backspace removes a selection; Delete the character after the caret.
void deleteCommand(Editor& e);
// Selects everything and puts the whole text, "\r\n" breaks and all, on the
// clipboard as plain text.
void selectAllAndCopyCommand(Editor& e);
void insertLineBreakCommand(Editor& e);
void insertSeparatorCommand(Editor& e);

// CR LF, 26 heavy horizontal lines (A9 A5 each), CR LF: 56 bytes.
Text separatorText();
