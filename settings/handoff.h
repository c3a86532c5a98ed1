#pragma once
// Handing the current text to the word processor through a file of our own,
// and removing that file when the window is closed by its close box.
#include "text.h"

#include <QString>

class Editor;

// The hand-off file's path ("" when the user has no private folder).
QString handOffFilePath();
// Writes the whole text as raw bytes to the hand-off file, then starts the
// word processor on it when one is installed.
void openInWordProcessor(const Editor& editor);
void deleteTempFile();
