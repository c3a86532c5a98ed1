#pragma once
// The font and view commands of the 设置 menu.
#include "editor.h"
#include "fontdialog.h"

class HostWindow;
class QAction;

// The font dialog; face, size and colour of the confirmed choice reach the
// editor, styles never do. A cancel applies the last confirmed choice again
// (before any, the editor keeps its font).
void chooseFont(FontDialog& dialog, Editor& editor);
// The start-up font (startUpFont), black; the dialog's remembered choice stays.
void applyDefaultFont(Editor& editor);
void toggleWordWrap(Editor& editor);
// Flips the window's always-on-top state and the item's check mark, each
// from its own current value.
void toggleAlwaysOnTop(HostWindow& window, QAction& item);
