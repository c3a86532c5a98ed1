#pragma once
// Handing the current text to the word processor through a file of our own,
// and removing that file when the window is closed by its close box.
#include "result.h"
#include "text.h"

#include <QString>

class Dialogs;
class Editor;

// The hand-off file's path ("" when the user has no private folder).
QString handOffFilePath();
// Writes text, the editor's (GB18030, CR LF between lines), as it is to the
// hand-off file, then starts the word processor on it reading it as such;
// fails when the file cannot be written, no word processor is installed or
// it cannot be started.
Result handOffToWordProcessor(const Text& text);
// The command: hands the whole text off and says why when that fails.
void openInWordProcessor(const Editor& editor, Dialogs& dialogs);
// Removes the hand-off file, and with it the lock file the word processor
// left beside it.
void deleteTempFile();
