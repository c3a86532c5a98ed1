#include "session.h"

#include "dialogs.h"
#include "editor.h"
#include "names.h"
#include "opening.h"
#include "statusbar.h"
#include "qtext.h"
#include "tabs.h"
#include "tabstrip.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <utility>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr std::string_view kSessionPrefix = "session-";
constexpr std::string_view kSnapshotPrefix = "doc-";
constexpr std::string_view kIndexName = "index";
constexpr std::string_view kLockName = "lock";

Text inFolder(const Text& folder, std::string_view name) { return folder + "/" + Text(name); }

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

TextList sortedEntries(const Text& folder, std::string_view prefix)
{
    TextList names;
    for (Text& n : folderEntries(folder))
        if (startsWith(n, prefix))
            names.push_back(std::move(n));
    std::sort(names.begin(), names.end());
    return names;
}

// A snapshot file is named by the tab it keeps; a snapshot moved into a later
// session keeps its header, so its name is what tells its tab there.
std::optional<int> positionInName(std::string_view file)
{
    int position = 0;
    std::string_view digits = file.substr(kSnapshotPrefix.size());
    if (digits.size() >= 6 && digits.substr(digits.size() - 6) == ".older")
        digits.remove_suffix(6);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), position);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return position;
}

// The id of the program that made a session: its name ends with it.
long pidInName(std::string_view name)
{
    const std::size_t dash = name.rfind('-');
    long pid = 0;
    if (dash == std::string_view::npos)
        return 0;
    const auto [end, error] = std::from_chars(name.data() + dash + 1, name.data() + name.size(), pid);
    return error == std::errc() && end == name.data() + name.size() ? pid : 0;
}

// Older sessions sort first: the name starts with the time it was opened.
Text newSessionName()
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    char name[64];
    std::snprintf(name, sizeof name, "%020lld-%d", static_cast<long long>(ns), int(::getpid()));
    return Text(name);
}

// A folder of our own, locked before other programs can see it under a
// session's name (they would take an unlocked one for a dead program's).
// Without one, why not.
struct OwnSession {
    Text folder;
    std::unique_ptr<FileLock> lock;
    Text failure;
};
OwnSession openOwnSession(const Text& base)
{
    if (const Result r = makePrivateFolder(base); !r.ok)
        return {{}, nullptr, r.reason};
    const Text name = newSessionName();
    const Text making = inFolder(base, "new-" + name);
    const Text folder = inFolder(base, Text(kSessionPrefix) + name);
    if (const Result r = makePrivateFolder(making); !r.ok)
        return {{}, nullptr, r.reason};
    std::unique_ptr<FileLock> lock = FileLock::tryTake(inFolder(making, kLockName));
    if (!lock || std::rename(nativePath(making).c_str(), nativePath(folder).c_str()) != 0) {
        const Text why = systemReason(errno);
        lock.reset();
        deleteFile(inFolder(making, kLockName));
        removeEmptyFolder(making);
        return {{}, nullptr, why};
    }
    return {folder, std::move(lock), {}};
}

// A snapshot that could not be written over leaves the one before it under
// a name that says it is older, so that it never passes for the latest.
constexpr std::string_view kOlderSuffix = ".older";

// Brings a document's journal to its text. One that could not be written
// leaves the one before it under a name that says it is older.
Result writeJournal(JournalWriter& journal, const SnapshotHeader& header, const TextStore::Frozen& text,
                    const std::optional<JournalBase>& base)
{
    const Result r = journal.write(header, text, base);
    const std::string older = nativePath(journal.path() + Text(kOlderSuffix));
    if (r.ok) {
        ::unlink(older.c_str());
    } else {
        std::rename(nativePath(journal.path()).c_str(), older.c_str());
        journal.forget();
    }
    return r;
}

// The file a document's first bytes were read from, while it is still as
// it was: the journal then needs only the edits. Its size and checksum are
// taken by the journal, off this thread.
// A small file's bytes are copied in all the same: cheap, and the work then
// comes back whatever becomes of the file.
std::optional<JournalBase> journalBaseOf(const Document& doc, const TextStore::Frozen& text)
{
    const std::optional<FileStamp> seen = doc.fileSeen();
    if (text.originalBytes().size() < SessionKeeper::kFileBaseFrom || !doc.loadedFromFile() || doc.path().empty()
        || !seen || !seen->exists || stampOf(doc.path()) != *seen)
        return std::nullopt;
    return JournalBase{*seen, 0, 0};
}

void deleteSnapshotFiles(const Text& path)
{
    deleteFile(path);
    deleteFile(path + Text(kOlderSuffix));
}

bool endsWith(std::string_view s, std::string_view suffix)
{
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Removes the named files of a session, its index and lock, and the folder
// when nothing else is left in it (a damaged snapshot stays).
void removeSession(const Text& folder, const TextList& files)
{
    for (const Text& f : files)
        deleteFile(f);
    deleteFile(inFolder(folder, kIndexName));
    deleteFile(inFolder(folder, kLockName));
    removeEmptyFolder(inFolder(folder, kLockName));  // a lock that was made a folder
    removeEmptyFolder(folder);
}

bool untouched(const Document& doc) { return doc.path().empty() && doc.buffer().isEmpty() && !doc.buffer().isModified(); }

}  // namespace

bool hasUnsavedWork(const Document& doc)
{
    // Empty, with no file behind it to empty: nothing to lose.
    const bool nothing = doc.buffer().isEmpty() && (doc.path().empty() || fileWillBeCreated(doc.path()));
    return doc.buffer().isModified() && !nothing;
}

SessionKeeper::SessionKeeper(DocumentTabs& docs, Dialogs& dialogs, const Text& stateFolder)
    : docs(docs), dialogs(dialogs)
{
    OwnSession opened = openOwnSession(stateFolder);
    own = std::move(opened.folder);
    lock = std::move(opened.lock);
    openFailure = std::move(opened.failure);
    // A save that must write a file in place keeps the old bytes here first.
    setInPlaceRescueFolder(own);
    writer.setMaxThreadCount(1);
    snapshotTimer.setSingleShot(true);
    snapshotTimer.setInterval(kSnapshotDelayMs);
    connect(&snapshotTimer, &QTimer::timeout, this, &SessionKeeper::takeSnapshots);
    baseWatch.setInterval(kSnapshotDelayMs);
    connect(&baseWatch, &QTimer::timeout, this, &SessionKeeper::watchBases);
    for (int p = 0; p < docs.table.size(); ++p)
        watch(p);
    docs.documentAdded = [this](int p) { watch(p); };
}

SessionKeeper::~SessionKeeper()
{
    docs.documentAdded = nullptr;
    setInPlaceRescueFolder({});
    writer.waitForDone();
}

void SessionKeeper::waitForWrites() { writer.waitForDone(); }

Text SessionKeeper::snapshotPath(int position) const
{
    return inFolder(own, Text(kSnapshotPrefix) + numberToText(position));
}

JournalWriter& SessionKeeper::journalOf(int position)
{
    Kept& k = kept[position];
    if (!k.journal)
        k.journal = std::make_shared<JournalWriter>(snapshotPath(position));
    return *k.journal;
}

// A file whose bytes a journal leaves out changed on disk: the next write
// copies them in, while the document still holds them.
void SessionKeeper::watchBases()
{
    bool any = false;
    for (auto& [p, k] : kept) {
        if (!k.fileBased || p >= docs.table.size())
            continue;
        any = true;
        const Document& doc = docs.table.at(p);
        if (hasUnsavedWork(doc) && !journalBaseOf(doc, doc.buffer().store().freeze())) {
            k.changed = true;
            if (!snapshotTimer.isActive())
                snapshotTimer.start(0);
        }
    }
    if (!any)
        baseWatch.stop();
}

void SessionKeeper::watch(int position)
{
    TextBuffer& buffer = docs.document(position).buffer();
    connect(&buffer, &TextBuffer::changed, this, [this, position] { noteChange(position); });
    connect(&buffer, &TextBuffer::loaded, this, [this, position] { noteChange(position); });
    // Saved, or undone back to what was saved: nothing to keep any more.
    connect(&buffer, &TextBuffer::modifiedChanged, this, [this, position](bool modified) {
        if (modified)
            noteChange(position);
        else
            removeSnapshot(position);
    });
}

// Not restarted by later changes, so that steady typing is still kept
// every few seconds.
void SessionKeeper::noteChange(int position)
{
    if (own.empty())
        showProblem();
    if (ended || own.empty())
        return;
    kept[position].changed = true;
    if (!snapshotTimer.isActive())
        snapshotTimer.start();
}

SnapshotHeader SessionKeeper::headerOf(int position) const
{
    const Document& doc = docs.table.at(position);
    SnapshotHeader h;
    h.position = position;
    h.hidden = docs.tabs.isTabHidden(position);
    h.title = docs.tabs.tabTitle(position);
    h.path = doc.path();
    h.lineBreak = doc.lineBreak();
    h.lineBreakChosen = doc.chosenLineBreak().has_value();
    h.form = doc.form();
    h.page = doc.codePage();
    h.place = position == docs.tabs.currentTab() ? docs.editor.place() : doc.place;
    h.seen = doc.fileSeen();
    return h;
}

void SessionKeeper::takeSnapshots()
{
    if (ended || own.empty())
        return;
    bool later = false;
    for (auto& [p, k] : kept) {
        if (!k.changed)
            continue;
        const Document& doc = docs.table.at(p);
        if (!hasUnsavedWork(doc)) {
            k.changed = false;
            removeSnapshot(p);
            continue;
        }
        if (k.writing) {
            later = true;  // one write per document at a time; the next follows it
            continue;
        }
        const SnapshotHeader header = headerOf(p);
        const TextStore::Frozen text = doc.buffer().store().freeze();
        const std::optional<JournalBase> base = journalBaseOf(doc, text);
        journalOf(p);
        k.changed = false;
        k.writing = true;
        k.onDisk = true;
        k.written = header;
        k.fileBased = base.has_value();
        if (k.fileBased && !baseWatch.isActive())
            baseWatch.start();
        const unsigned write = k.write = ++writes;
        // What changed since the last write is found and written here, on
        // the writer's thread; the frozen copy owns the bytes, whatever the
        // document does meanwhile.
        writer.start([this, p, write, header, text, base, journal = k.journal] {
            const Result r = writeJournal(*journal, header, text, base);
            QMetaObject::invokeMethod(this, [this, p, write, r] { snapshotWritten(p, write, r); }, Qt::QueuedConnection);
        });
    }
    writeIndex();
    if (later)
        snapshotTimer.start();
}

void SessionKeeper::snapshotWritten(int position, unsigned write, const Result& r)
{
    Kept& k = kept[position];
    if (k.write != write)
        return;  // written again since, its outcome taken there
    k.writing = false;
    k.failure = r.ok ? Text() : r.reason;
    if (!r.ok) {
        k.written.reset();
        noteChange(position);  // tried again with the next round
    }
    showProblem();
    dropOldSessions();
}

Text SessionKeeper::problem() const
{
    if (own.empty()) {
        for (int p = 0; p < docs.table.size(); ++p)
            if (hasUnsavedWork(docs.table.at(p)))
                return openFailure;
        return {};
    }
    for (const auto& [p, k] : kept)
        if (!k.failure.empty() && p < docs.table.size() && hasUnsavedWork(docs.table.at(p)))
            return k.failure;
    return {};
}

std::vector<int> SessionKeeper::notKept() const
{
    std::vector<int> out;
    for (int p = 0; p < docs.table.size(); ++p) {
        const auto it = kept.find(p);
        if (hasUnsavedWork(docs.table.at(p)) && (own.empty() || (it != kept.end() && !it->second.failure.empty())))
            out.push_back(p);
    }
    return out;
}

void SessionKeeper::showProblem()
{
    const Text why = problem();
    docs.status.setWarning(why.empty() ? Text() : textFromUtf8("未能保存恢复副本：") + why);
}

void SessionKeeper::removeSnapshot(int position)
{
    if (ended || own.empty())
        return;
    Kept& k = kept[position];
    k.written.reset();
    const bool failed = !std::exchange(k.failure, Text()).empty();
    if (failed)
        showProblem();
    if (!k.onDisk && !failed)
        return;
    k.onDisk = false;
    k.fileBased = false;
    writer.start([path = snapshotPath(position), journal = k.journal] {
        deleteSnapshotFiles(path);
        if (journal)
            journal->forget();
    });
    dropOldSessions();
}

void SessionKeeper::writeIndex()
{
    writer.start([path = inFolder(own, kIndexName), bytes = encodeSessionIndex(docs.tabs.currentTab())] {
        writePrivateFileChecked(path, bytes);
    });
}

// An old session goes once every document restored from it is held here:
// its snapshot written in this session, or its work saved or undone.
void SessionKeeper::dropOldSessions()
{
    const auto held = [this](int p) {
        const auto it = kept.find(p);
        const bool unsaved = hasUnsavedWork(docs.table.at(p));
        return !unsaved || (it != kept.end() && it->second.onDisk && !it->second.writing && !it->second.changed);
    };
    std::erase_if(oldSessions, [&](const OldSession& old) {
        if (!std::all_of(old.positions.begin(), old.positions.end(), held))
            return false;
        removeSession(old.folder, old.restored);
        return true;  // its lock goes with it
    });
}

Text SessionKeeper::writeAllNow(bool& anyKept)
{
    anyKept = false;
    writer.waitForDone();
    // The outcomes of finished writes wait in the queue; they are taken
    // here instead, and the writes whose outcome is unknown made again.
    for (auto& [p, k] : kept)
        if (std::exchange(k.writing, false))
            k.changed = true;
    if (own.empty()) {
        for (int p = 0; p < docs.table.size(); ++p)
            anyKept = anyKept || hasUnsavedWork(docs.table.at(p));
        return anyKept ? openFailure : Text();
    }
    Text failure;
    for (int p = 0; p < docs.table.size(); ++p) {
        const Document& doc = docs.table.at(p);
        Kept& k = kept[p];
        if (!hasUnsavedWork(doc)) {
            if (k.onDisk || !k.failure.empty())
                deleteSnapshotFiles(snapshotPath(p));
            std::shared_ptr<JournalWriter> journal = std::move(k.journal);
            if (journal)
                journal->forget();
            k = Kept{};
            k.journal = std::move(journal);
            k.write = ++writes;
            continue;
        }
        anyKept = true;
        const SnapshotHeader header = headerOf(p);
        if (k.onDisk && !k.changed && k.written && sameHeader(*k.written, header))
            continue;  // the snapshot on disk is this document as it is
        const TextStore::Frozen text = doc.buffer().store().freeze();
        const std::optional<JournalBase> base = journalBaseOf(doc, text);
        std::shared_ptr<JournalWriter> journal = (journalOf(p), k.journal);
        const Result r = writeJournal(*journal, header, text, base);
        k = Kept{};
        k.journal = std::move(journal);
        k.fileBased = base.has_value();
        k.changed = !r.ok;
        k.onDisk = r.ok;
        if (r.ok)
            k.written = header;
        k.failure = r.ok ? Text() : r.reason;
        k.write = ++writes;
        if (!r.ok && failure.empty())
            failure = r.reason;
    }
    if (failure.empty())
        dropOldSessions();
    if (anyKept)
        writePrivateFileChecked(inFolder(own, kIndexName), encodeSessionIndex(docs.tabs.currentTab()));
    showProblem();
    return failure;
}

Text SessionKeeper::keepNow()
{
    if (ended)
        return {};
    bool anyKept = false;
    return writeAllNow(anyKept);
}

Text SessionKeeper::keepAll()
{
    if (ended)
        return {};
    ended = true;
    snapshotTimer.stop();
    bool anyKept = false;
    const Text failure = writeAllNow(anyKept);
    if (!anyKept && !own.empty()) {
        removeSession(own, {});
        lock.reset();
    }
    return failure;
}

void SessionKeeper::restore()
{
    if (own.empty())
        return;
    const Text base = own.substr(0, own.rfind('/'));
    struct Found {
        SnapshotHeader header;
        std::optional<Snapshot> snapshot;  // written by an older program
        std::optional<JournalContents> journal;
        Text file;
        std::size_t session;
        bool wasCurrent;
        bool older;  // its last snapshot failed: this is the one before
    };
    std::vector<Found> visible, hidden;
    TextList damaged, unreadable, cutShortJournals, fileGone;
    struct Rescued {
        RescuedFile file;
        Text copy;
        std::size_t session;
    };
    std::vector<Rescued> rescued;
    for (const Text& name : sortedEntries(base, kSessionPrefix)) {
        const Text folder = inFolder(base, name);
        if (folder == own)
            continue;
        int lockError = 0;
        std::unique_ptr<FileLock> oldLock = FileLock::tryTake(inFolder(folder, kLockName), &lockError);
        // Held: its program is still running. A lock that cannot be opened
        // tells nothing; the program named in the folder's name does.
        if (!oldLock && (lockError == EWOULDBLOCK || processRuns(pidInName(name))))
            continue;
        int listError = 0;
        folderEntries(folder, &listError);
        if (listError != 0) {
            unreadable.push_back(folder + textFromUtf8("：") + systemReason(listError));
            continue;
        }
        const ReadResult index = readFileChecked(inFolder(folder, kIndexName));
        const std::optional<int> current = index.ok ? decodeSessionIndex(index.bytes) : std::nullopt;
        OldSession old{folder, std::move(oldLock), {}, {}};
        const TextList files = sortedEntries(folder, kSnapshotPrefix);
        for (const Text& file : files) {
            const Text path = inFolder(folder, file);
            const bool older = endsWith(file, kOlderSuffix);
            // Both names: the latest was written after all, a crash before
            // the older one went.
            if (older && std::find(files.begin(), files.end(), file.substr(0, file.size() - kOlderSuffix.size())) != files.end()) {
                old.restored.push_back(path);
                continue;
            }
            const ReadResult r = readFileChecked(path);
            Found found{{}, {}, {}, path, oldSessions.size(), false, older};
            if (r.ok && isJournal(r.bytes))
                found.journal = readJournal(r.bytes);
            else if (r.ok)
                found.snapshot = decodeSnapshot(r.bytes);
            if (!found.journal && !found.snapshot) {
                damaged.push_back(path);
                continue;
            }
            found.header = found.journal ? found.journal->header : found.snapshot->header;
            found.header.position = positionInName(file).value_or(found.header.position);
            found.wasCurrent = current == found.header.position;
            (found.header.hidden ? hidden : visible).push_back(std::move(found));
        }
        for (const Text& file : sortedEntries(folder, kRescuePrefix)) {
            const Text path = inFolder(folder, file);
            std::optional<RescuedFile> r = readRescuedFile(path);
            if (!r) {
                damaged.push_back(path);
                continue;
            }
            // Killed before it wrote anything: the file is whole.
            const ReadResult now = readFileChecked(r->path);
            if (now.ok && now.bytes == r->bytes) {
                old.restored.push_back(path);
                continue;
            }
            rescued.push_back({std::move(*r), path, oldSessions.size()});
        }
        oldSessions.push_back(std::move(old));
    }
    const auto byPosition = [](const Found& a, const Found& b) {
        return std::tie(a.session, a.header.position) < std::tie(b.session, b.header.position);
    };
    std::sort(visible.begin(), visible.end(), byPosition);
    std::sort(hidden.begin(), hidden.end(), byPosition);
    visible.insert(visible.end(), std::make_move_iterator(hidden.begin()), std::make_move_iterator(hidden.end()));

    const int shownBefore = docs.tabs.currentTab();
    bool firstTabFree = docs.tabs.tabCount() == 1 && untouched(docs.table.at(0));
    // A file named on the command line stays on display.
    const bool showRestored = firstTabFree;
    int show = -1, first = -1;
    TextList olderOnes;
    for (const Found& f : visible) {
        const int p = f.journal ? restoreJournal(*f.journal, firstTabFree) : restoreDocument(*f.snapshot, firstTabFree);
        if (p < 0) {
            // Left where it is: its edits may still be worth something.
            fileGone.push_back(f.header.path);
            continue;
        }
        if (f.older)
            olderOnes.push_back(f.header.title);
        if (f.journal && f.journal->cutShort)
            cutShortJournals.push_back(f.header.title);
        // The snapshot moves into this session at once, so that however this
        // program ends, the work is kept in one session only and never comes
        // back twice. One that cannot move stays until it is held here.
        if (std::rename(nativePath(f.file).c_str(), nativePath(snapshotPath(p)).c_str()) == 0) {
            kept[p].onDisk = true;
        } else {
            oldSessions[f.session].restored.push_back(f.file);
            oldSessions[f.session].positions.push_back(p);
        }
        first = first < 0 ? p : first;
        show = show < 0 && f.wasCurrent ? p : show;
    }
    // The old bytes of a file whose save was cut short, as a tab of its
    // own after the others: the file may be half written.
    TextList cutShort;
    for (const Rescued& r : rescued) {
        const int p = restoreRescued(r.file, firstTabFree);
        oldSessions[r.session].restored.push_back(r.copy);
        oldSessions[r.session].positions.push_back(p);
        cutShort.push_back(r.file.path);
        first = first < 0 ? p : first;
    }
    show = show < 0 ? first : show;
    if (!visible.empty() || !rescued.empty()) {
        docs.tabs.setCurrentTab(showRestored ? show : shownBefore);
        docs.table.currentPath = docs.currentDocument().path();
        docs.refreshStatus();
    }
    // Each list that is not empty in a message of its own, under its heading.
    const auto tell = [&](const char* heading, const TextList& names) {
        if (names.empty())
            return;
        Text text = textFromUtf8(heading);
        for (const Text& n : names)
            text += "\r\n" + n;
        dialogs.message(text);
    };
    tell("以下快照文件已损坏或无法读取，其中未保存的文章没有恢复（文件留在原处）：", damaged);
    tell("以下会话文件夹无法读取，其中未保存的文章没有恢复（文件夹留在原处）：", unreadable);
    tell("保存以下文件时程序中断了，文件可能只写了一部分。保存前的完整内容已在新的标签中打开（尚未保存），"
        "请检查后保存：", cutShort);
    tell("以下文章的路径现在是另一个文件，不是这篇文章原来的文件；保存前请确认：", otherFiles);
    tell("以下文章恢复的是较早的副本，最后的修改未能保存恢复副本，已经丢失：", olderOnes);
    tell("以下文章的恢复副本最后一段没有写完程序就中断了，恢复的是此前最后一次完整记下的修改：", cutShortJournals);
    tell("以下文件在程序中断后被改动、替换或删除了，而恢复副本只记下了对原来文件的修改，这些未保存的修改无法恢复"
        "（恢复副本留在原处）：", fileGone);
    otherFiles.clear();
    // The tab on display is named before the old sessions go, so that this
    // session, holding their snapshots now, restores as it shows.
    if (!visible.empty() || !rescued.empty()) {
        writer.waitForDone();
        writePrivateFileChecked(inFolder(own, kIndexName), encodeSessionIndex(docs.tabs.currentTab()));
    }
    // Restored documents count as changed: written into this session at
    // once with their new places.
    takeSnapshots();
    dropOldSessions();
}

int SessionKeeper::restoreRescued(const RescuedFile& r, bool& firstTabFree)
{
    const int p = firstTabFree ? 0 : docs.appendTab(titleFromPath(r.path));
    firstTabFree = false;
    Document& doc = docs.document(p);
    // Read as it would have been opened; then put over the file as it is
    // now, so that an undo shows what is on disk.
    Document before;
    before.load(r.bytes);
    const ReadResult now = readTextFile(r.path, docs.status);
    if (now.ok)
        doc.load(now.bytes);
    doc.holdIn(before.codePage());
    doc.buffer().replace(0, doc.buffer().size(), before.buffer().bytes());
    doc.setPath(r.path);
    doc.convert(before.form());
    doc.buffer().setLineBreak(before.lineBreak());
    doc.noteFileSeen();
    docs.tabs.setTabTitle(p, titleFromPath(r.path));
    return p;
}

int SessionKeeper::restoreDocument(const Snapshot& s, bool& firstTabFree)
{
    const SnapshotHeader& h = s.header;
    const int p = firstTabFree ? 0 : docs.appendTab(h.title);
    firstTabFree = false;
    Document& doc = docs.document(p);
    // The file as it is now is what was saved: an undo goes back to it,
    // unless the path now names another file than the one last seen.
    const bool another = h.seen && h.seen->exists && stampOf(h.path).exists && !sameFile(*h.seen, stampOf(h.path));
    if (another)
        otherFiles.push_back(h.path);
    if (!h.path.empty() && !another) {
        ReadResult r = readTextFile(h.path, docs.status);
        if (r.ok)
            doc.load(std::move(r.bytes));
    }
    // The kept bytes are the text as it would have been written, in its
    // code page.
    doc.holdIn(h.page);
    doc.buffer().replace(0, doc.buffer().size(), s.text);
    doc.setPath(h.path);
    doc.buffer().setLineBreak(h.lineBreak);
    // The text was in this form when it was kept (checking a large text
    // against a form costs a pass over it: only when it differs).
    if (!(doc.form() == h.form))
        doc.convert(h.form);
    doc.setFileSeen(h.seen);
    doc.place = h.place;
    docs.tabs.setTabTitle(p, h.title);
    if (p == docs.tabs.currentTab())
        docs.editor.restorePlace(h.place);
    return p;
}

int SessionKeeper::restoreJournal(const JournalContents& j, bool& firstTabFree)
{
    const SnapshotHeader& h = j.header;
    // The edits apply to the file's bytes as they were read: that file, as
    // it was then, or nothing is shown.
    if (j.base && stampOf(h.path) != j.base->file)
        return -1;
    const bool another = !j.base && h.seen && h.seen->exists && stampOf(h.path).exists
        && !sameFile(*h.seen, stampOf(h.path));
    if (another)
        otherFiles.push_back(h.path);
    const int p = firstTabFree ? 0 : docs.appendTab(h.title);
    firstTabFree = false;
    Document& doc = docs.document(p);
    // The file as it is now is what was saved: an undo goes back to it.
    if (!h.path.empty() && !another) {
        ReadResult r = readTextFile(h.path, docs.status);
        if (r.ok) {
            doc.load(std::move(r.bytes));
            if (j.base && doc.form().encoding != h.form.encoding)
                doc.reinterpret(h.form.encoding);
        }
    }
    // The records are bytes of the text in its code page, as it was held
    // when they were written: a journal written before UTF-8 files were held
    // as UTF-8 has the file's text converted to GB18030, as it then was.
    doc.holdIn(h.page);
    TextBuffer& buffer = doc.buffer();
    const TextStore::Frozen loaded = buffer.store().freeze();
    const std::string_view base = loaded.originalBytes();
    if (j.base && (base.size() != j.base->size || sampledChecksum(base) != j.base->sample)) {
        // Changed in place with its size and time kept: the file is shown
        // as it is, the journal left for what it is worth.
        docs.tabs.setTabTitle(p, titleFromPath(h.path));
        doc.setPath(h.path);
        doc.noteFileSeen();
        return -1;
    }
    {
        BufferStep step(buffer);
        if (j.base) {
            // The file's bytes in order where the pieces keep them; the rest
            // removed or put in, so that the text shares the file's bytes.
            std::uint64_t at = 0, inBase = 0;
            for (const JournalContents::Piece& piece : j.pieces) {
                if (piece.original && piece.start >= inBase) {
                    buffer.remove(at, piece.start - inBase);
                    at += piece.length;
                    inBase = piece.start + piece.length;
                } else {
                    buffer.insert(at, *pieceBytes(j, piece, base));
                    at += piece.length;
                }
            }
            buffer.remove(at, base.size() - inBase);
        } else {
            Bytes text;
            for (const JournalContents::Piece& piece : j.pieces)
                text += *pieceBytes(j, piece, {});
            buffer.replace(0, buffer.size(), text);
        }
    }
    doc.setPath(h.path);
    if (h.lineBreakChosen)
        doc.setLineBreak(h.lineBreak);
    else
        buffer.setLineBreak(h.lineBreak);
    // The text was in this form when it was kept (checking a large text
    // against a form costs a pass over it: only when it differs).
    if (!(doc.form() == h.form))
        doc.convert(h.form);
    doc.setFileSeen(h.seen);
    doc.place = h.place;
    docs.tabs.setTabTitle(p, h.title);
    if (p == docs.tabs.currentTab())
        docs.editor.restorePlace(h.place);
    return p;
}
