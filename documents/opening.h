#pragma once
// Opening files: the open dialog, files dropped on the window or the editor,
// and the file named on the command line.
#include "fileops.h"
#include "text.h"

#include <QStringList>
#include <cstdint>
#include <string_view>

class DocumentTabs;
class Dialogs;
class StatusBar;

// The memory a file of size bytes takes at the peak, from opening through
// the first edit and the session's first snapshot of it. Taken as read
// (GB18030), that is the bytes, the line index and wrap counts, and what an
// edit and a snapshot add (the snapshot names the file's bytes instead of
// copying them): measured 1.23 times the file at 1 GB. A file whose text
// is converted (UTF-8, UTF-16, Big5) holds its bytes, the text made from
// them and the conversion's own buffers at once: measured 3.07 times a
// UTF-8 file of 940 MB.
constexpr std::uint64_t memoryToOpen(std::uint64_t size, bool converted = false)
{
    return (converted ? size * 13 / 4 : size * 3 / 2) + (std::uint64_t(16) << 20);
}
// Whether a file starting with these bytes is converted when opened (see
// encoding.h), judged from its first lines; a character cut at the end of
// head does not count against UTF-8.
bool convertedOnOpening(std::string_view head);

// The whole file, with progress in the status bar for a large one; a file
// whose memoryToOpen is more than the system has free is refused unread
// (one whose text is converted, once its first bytes tell), saying how
// large it is, what it would need and what the person can do about it.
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
