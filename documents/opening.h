#pragma once
// Opening files: the open dialog, files dropped on the window or the editor,
// and the file named on the command line.
#include "fileops.h"
#include "text.h"

#include <QStringList>
#include <cstdint>

class DocumentTabs;
class Dialogs;
class StatusBar;

// The memory opening a file of size bytes takes at the peak: the bytes, a
// second copy while a UTF-8 or UTF-16 file becomes the editor's text (a
// GB18030 file is taken as read), and the line index and wrap counts.
constexpr std::uint64_t memoryToOpen(std::uint64_t size) { return size * 2 + (std::uint64_t(16) << 20); }

// The whole file, with progress in the status bar for a large one; a file
// whose memoryToOpen is more than the system has free is refused unread,
// saying how large it is and what it would need.
ReadResult readTextFile(const Text& path, StatusBar& status);
// Files named on the command line start being read at once, within the same
// limit, while the window is made (see readFilesAhead).
void readAheadForOpening(const TextList& paths);

// Opens path in a new tab appended after the last one, which becomes
// current. A file that exists but cannot be read is reported and nothing is
// opened (false); a name that does not exist opens an empty document with
// that path, so that saving creates it.
bool openInNewTab(DocumentTabs& docs, Dialogs& dialogs, const Text& path);

// The open command. One file chosen while the editor is empty goes into the
// current tab; otherwise each file gets a new tab, and the first of them is
// on display at the end. A cancel changes nothing.
void openFiles(DocumentTabs& docs, Dialogs& dialogs);

// Files chosen as in the open dialog (or from the recent files): one while
// the editor is empty goes into the current tab, otherwise each in a new tab.
void openChosenFiles(DocumentTabs& docs, Dialogs& dialogs, const TextList& files);

// Dropped files (paths as localFiles gives them, in the order given), each in
// a new tab; then the first of them is on display.
void openDroppedFiles(DocumentTabs& docs, Dialogs& dialogs, const QStringList& paths);

// At start-up: the arguments joined with single spaces name one file, opened
// into the current (first) tab, when there is one argument or the joined
// name is an existing file (a path split by a caller that did not quote
// it); otherwise each argument is opened in a tab of its own, in order, as
// dropped files are.
void openFromCommandLine(DocumentTabs& docs, Dialogs& dialogs, const TextList& args);
