#pragma once
// The font and view commands of the 设置 menu.
#include "editor.h"
#include "fontdialog.h"

class HostWindow;

// The font dialog; face, size and colour of the confirmed choice reach the
// editor, styles never do. A cancel applies the last confirmed choice again
// (before any, the editor keeps its font).
void chooseFont(FontDialog& dialog, Editor& editor);
// The start-up font (startUpFont), black; the dialog's remembered choice stays.
void applyDefaultFont(Editor& editor);
void toggleWordWrap(Editor& editor);
// Flips the window's always-on-top state. The menu item's check mark follows
// the window's state, set where the main window updates its commands.
void toggleAlwaysOnTop(HostWindow& window);
