#pragma once
// Unsaved work kept across exits and crashes. Each running program owns a
// session: a folder of its own in the state folder, locked while it runs,
// holding one snapshot file per document with unsaved changes and an index
// naming the tab on display. Snapshots follow changes within about two
// seconds, written off the user-interface thread; at exit every document
// with unsaved changes is written in full. The next program restores the
// sessions whose owners are gone.
#include "journal.h"
#include "snapshot.h"
#include "statefolder.h"

#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <map>
#include <memory>
#include <vector>

class Dialogs;
class DocumentTabs;

// Whether a document holds work that would be lost: changes not saved,
// unless the document is empty and no file of it exists.
bool hasUnsavedWork(const Document& doc);

class SessionKeeper : public QObject {
    Q_OBJECT
public:
    // How long after a change its snapshot is taken at the latest.
    static constexpr int kSnapshotDelayMs = 1500;
    // From this size on, the journal of a document opened from a file keeps
    // only the edits and reads the rest from the file.
    static constexpr std::size_t kFileBaseFrom = std::size_t(1) << 20;

    // Opens a session of this program's own under stateFolder. When the
    // folder cannot be made, nothing is kept (and nothing is in the way).
    SessionKeeper(DocumentTabs& docs, Dialogs& dialogs, const Text& stateFolder);
    // Waits for the writes under way; the session stays as they leave it.
    ~SessionKeeper() override;

    // Brings back the documents of the sessions whose programs are gone, as
    // tabs after the open ones (the first fills an untouched first tab),
    // those that were hidden last; the one that was on display is shown
    // when nothing else was opened. Each old session is removed once its
    // documents are held in this one; a damaged snapshot is named in a
    // message and left where it is.
    void restore();
    // The way out: every document with unsaved work is written now and the
    // others' snapshots removed; with none left the session goes entirely.
    // Nothing is kept after this. Returns why some work could not be kept,
    // empty when all of it was.
    Text keepAll();
    // Writes every document with unsaved work now, as keepAll does, and
    // goes on keeping: why some of it could not be kept, empty when all was.
    Text keepNow();
    // Why the latest snapshots could not be taken, while some unsaved work
    // is not kept; empty otherwise. The status bar shows it in red.
    Text problem() const;
    // The positions of the documents whose unsaved work is not kept.
    std::vector<int> notKept() const;

    // This session's folder; empty when nothing could be kept.
    const Text& folder() const { return own; }
    // Blocks until the snapshots taken so far are on disk.
    void waitForWrites();

private:
    struct Kept {
        bool changed = false;   // since its last snapshot was taken
        bool writing = false;   // a snapshot of it is queued or being written
        bool onDisk = false;    // a snapshot of it is in the folder (or queued)
        std::optional<SnapshotHeader> written;
        Text failure;           // why its latest snapshot could not be written
        unsigned write = 0;     // which write is its latest, so a late outcome is told apart
        // Its journal, used on the writer's thread only (or while it idles).
        std::shared_ptr<JournalWriter> journal;
        // Its journal's base was the file: a change of that file on disk is
        // watched for, its bytes then copied in.
        bool fileBased = false;
    };
    struct OldSession {
        Text folder;
        std::unique_ptr<FileLock> lock;
        TextList restored;  // its files that are held here now
        std::vector<int> positions;  // where they went
    };

    void watch(int position);
    void noteChange(int position);
    void takeSnapshots();
    void snapshotWritten(int position, unsigned write, const Result& r);
    void removeSnapshot(int position);
    void writeIndex();
    SnapshotHeader headerOf(int position) const;
    Text snapshotPath(int position) const;
    int restoreDocument(const Snapshot& s, bool& firstTabFree);
    // -1 when the file the journal's edits apply to is no longer the one
    // they were made on.
    int restoreJournal(const JournalContents& j, bool& firstTabFree);
    JournalWriter& journalOf(int position);
    void watchBases();
    int restoreRescued(const RescuedFile& r, bool& firstTabFree);
    void dropOldSessions();
    // Writes the snapshots of documents whose work is not on disk as it is;
    // sets anyKept when some document has unsaved work.
    Text writeAllNow(bool& anyKept);
    void showProblem();

    DocumentTabs& docs;
    Dialogs& dialogs;
    Text own;
    Text openFailure;  // why no session folder could be made
    std::unique_ptr<FileLock> lock;
    std::map<int, Kept> kept;
    std::vector<OldSession> oldSessions;
    QTimer snapshotTimer;
    QTimer baseWatch;
    // One writer thread: writes and removals land in the order they were asked.
    QThreadPool writer;
    bool ended = false;
    unsigned writes = 0;
    TextList otherFiles;  // restored paths that now name another file
};
