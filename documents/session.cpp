#include "session.h"

#include "dialogs.h"
#include "editor.h"
#include "opening.h"
#include "qtext.h"
#include "tabs.h"
#include "tabstrip.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <utility>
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
    const std::string_view digits = file.substr(kSnapshotPrefix.size());
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), position);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return position;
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
std::pair<Text, std::unique_ptr<FileLock>> openOwnSession(const Text& base)
{
    if (!makePrivateFolder(base).ok)
        return {};
    const Text name = newSessionName();
    const Text making = inFolder(base, "new-" + name);
    const Text folder = inFolder(base, Text(kSessionPrefix) + name);
    if (!makePrivateFolder(making).ok)
        return {};
    std::unique_ptr<FileLock> lock = FileLock::tryTake(inFolder(making, kLockName));
    if (!lock || std::rename(nativePath(making).c_str(), nativePath(folder).c_str()) != 0) {
        lock.reset();
        deleteFile(inFolder(making, kLockName));
        removeEmptyFolder(making);
        return {};
    }
    return {folder, std::move(lock)};
}

// Removes the named files of a session, its index and lock, and the folder
// when nothing else is left in it (a damaged snapshot stays).
void removeSession(const Text& folder, const TextList& files)
{
    for (const Text& f : files)
        deleteFile(f);
    deleteFile(inFolder(folder, kIndexName));
    deleteFile(inFolder(folder, kLockName));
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
    std::tie(own, lock) = openOwnSession(stateFolder);
    writer.setMaxThreadCount(1);
    snapshotTimer.setSingleShot(true);
    snapshotTimer.setInterval(kSnapshotDelayMs);
    connect(&snapshotTimer, &QTimer::timeout, this, &SessionKeeper::takeSnapshots);
    for (int p = 0; p < docs.table.size(); ++p)
        watch(p);
    docs.documentAdded = [this](int p) { watch(p); };
}

SessionKeeper::~SessionKeeper()
{
    docs.documentAdded = nullptr;
    writer.waitForDone();
}

void SessionKeeper::waitForWrites() { writer.waitForDone(); }

Text SessionKeeper::snapshotPath(int position) const
{
    return inFolder(own, Text(kSnapshotPrefix) + numberToText(position));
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
    h.form = doc.form();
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
        const SnapshotText text = takeSnapshotText(doc);
        k.changed = false;
        k.writing = true;
        k.onDisk = true;
        k.written = header;
        // The text's bytes are read, converted and checksummed here, on the
        // writer's thread; the frozen copy owns them, whatever the document
        // does meanwhile.
        writer.start([this, p, header, text, path = snapshotPath(p)] {
            const bool ok = writePrivateFileChecked(path, encodeSnapshot(header, text.bytes())).ok;
            QMetaObject::invokeMethod(this, [this, p, ok] { snapshotWritten(p, ok); }, Qt::QueuedConnection);
        });
    }
    writeIndex();
    if (later)
        snapshotTimer.start();
}

void SessionKeeper::snapshotWritten(int position, bool ok)
{
    Kept& k = kept[position];
    k.writing = false;
    if (!ok) {
        k.written.reset();
        noteChange(position);  // tried again with the next round
    }
    dropOldSessions();
}

void SessionKeeper::removeSnapshot(int position)
{
    if (ended || own.empty())
        return;
    Kept& k = kept[position];
    k.written.reset();
    if (!k.onDisk)
        return;
    k.onDisk = false;
    writer.start([path = snapshotPath(position)] { deleteFile(path); });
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

void SessionKeeper::keepAll()
{
    if (ended)
        return;
    ended = true;
    snapshotTimer.stop();
    writer.waitForDone();
    if (own.empty())
        return;
    // Writes whose outcome has not been told yet are made again below.
    for (auto& [p, k] : kept)
        if (std::exchange(k.writing, false))
            k.changed = true;
    bool anyKept = false, allWritten = true;
    for (int p = 0; p < docs.table.size(); ++p) {
        const Document& doc = docs.table.at(p);
        Kept& k = kept[p];
        if (!hasUnsavedWork(doc)) {
            if (k.onDisk)
                deleteFile(snapshotPath(p));
            k = Kept{};
            continue;
        }
        anyKept = true;
        const SnapshotHeader header = headerOf(p);
        if (k.onDisk && !k.changed && k.written && sameHeader(*k.written, header))
            continue;  // the snapshot on disk is this document as it is
        const bool ok = writePrivateFileChecked(snapshotPath(p), encodeSnapshot(header, takeSnapshotText(doc).bytes())).ok;
        allWritten = allWritten && ok;
        k = Kept{!ok, false, ok, header};
    }
    if (allWritten)
        dropOldSessions();
    if (anyKept) {
        writePrivateFileChecked(inFolder(own, kIndexName), encodeSessionIndex(docs.tabs.currentTab()));
        return;
    }
    removeSession(own, {});
    lock.reset();
}

void SessionKeeper::restore()
{
    if (own.empty())
        return;
    const Text base = own.substr(0, own.rfind('/'));
    struct Found {
        Snapshot snapshot;
        Text file;
        std::size_t session;
        bool wasCurrent;
    };
    std::vector<Found> visible, hidden;
    TextList damaged;
    for (const Text& name : sortedEntries(base, kSessionPrefix)) {
        const Text folder = inFolder(base, name);
        if (folder == own)
            continue;
        std::unique_ptr<FileLock> oldLock = FileLock::tryTake(inFolder(folder, kLockName));
        if (!oldLock)
            continue;  // its program is still running
        const ReadResult index = readFileChecked(inFolder(folder, kIndexName));
        const std::optional<int> current = index.ok ? decodeSessionIndex(index.bytes) : std::nullopt;
        OldSession old{folder, std::move(oldLock), {}, {}};
        for (const Text& file : sortedEntries(folder, kSnapshotPrefix)) {
            const Text path = inFolder(folder, file);
            const ReadResult r = readFileChecked(path);
            std::optional<Snapshot> s = r.ok ? decodeSnapshot(r.bytes) : std::nullopt;
            if (!s) {
                damaged.push_back(path);
                continue;
            }
            s->header.position = positionInName(file).value_or(s->header.position);
            const bool wasCurrent = current == s->header.position;
            (s->header.hidden ? hidden : visible).push_back({std::move(*s), path, oldSessions.size(), wasCurrent});
        }
        oldSessions.push_back(std::move(old));
    }
    const auto byPosition = [](const Found& a, const Found& b) {
        return std::tie(a.session, a.snapshot.header.position) < std::tie(b.session, b.snapshot.header.position);
    };
    std::sort(visible.begin(), visible.end(), byPosition);
    std::sort(hidden.begin(), hidden.end(), byPosition);
    visible.insert(visible.end(), std::make_move_iterator(hidden.begin()), std::make_move_iterator(hidden.end()));

    const int shownBefore = docs.tabs.currentTab();
    bool firstTabFree = docs.tabs.tabCount() == 1 && untouched(docs.table.at(0));
    // A file named on the command line stays on display.
    const bool showRestored = firstTabFree;
    int show = -1, first = -1;
    for (const Found& f : visible) {
        const int p = restoreDocument(f.snapshot, firstTabFree);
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
    show = show < 0 ? first : show;
    if (!visible.empty()) {
        docs.tabs.setCurrentTab(showRestored ? show : shownBefore);
        docs.table.currentPath = docs.currentDocument().path();
        docs.refreshStatus();
    }
    if (!damaged.empty()) {
        Text text = textFromUtf8("以下快照文件已损坏或无法读取，其中未保存的文章没有恢复（文件留在原处）：");
        for (const Text& d : damaged)
            text += "\r\n" + d;
        dialogs.message(text);
    }
    // The tab on display is named before the old sessions go, so that this
    // session, holding their snapshots now, restores as it shows.
    if (!visible.empty()) {
        writer.waitForDone();
        writePrivateFileChecked(inFolder(own, kIndexName), encodeSessionIndex(docs.tabs.currentTab()));
    }
    // Restored documents count as changed: written into this session at
    // once with their new places.
    takeSnapshots();
    dropOldSessions();
}

int SessionKeeper::restoreDocument(const Snapshot& s, bool& firstTabFree)
{
    const SnapshotHeader& h = s.header;
    const int p = firstTabFree ? 0 : docs.appendTab(h.title);
    firstTabFree = false;
    Document& doc = docs.document(p);
    // The file as it is now is what was saved: an undo goes back to it.
    if (!h.path.empty()) {
        const ReadResult r = readTextFile(h.path, docs.status);
        if (r.ok)
            doc.load(r.bytes);
    }
    // The kept bytes are the text as it would have been written.
    doc.buffer().replace(0, doc.buffer().size(), s.text);
    doc.setPath(h.path);
    doc.buffer().setLineBreak(h.lineBreak);
    doc.convert(h.form);  // the text was in this form when it was kept
    doc.setFileSeen(h.seen);
    doc.place = h.place;
    docs.tabs.setTabTitle(p, h.title);
    if (p == docs.tabs.currentTab())
        docs.editor.restorePlace(h.place);
    return p;
}
