#include "opening.h"

#include "dialogs.h"
#include "encoding.h"
#include "fileprogress.h"
#include "names.h"
#include "qtext.h"
#include "tabs.h"
#include "tabstrip.h"

using namespace Qt::Literals::StringLiterals;

namespace {

enum class ReadOutcome { Read, Missing, Failed };

// Reads a file to be opened. A file that exists but cannot be read is
// reported: opening it empty would plant an empty document over it.
ReadOutcome readForOpening(DocumentTabs& docs, Dialogs& dialogs, const Text& path, Bytes& bytes)
{
    ReadResult r = readTextFile(path, docs.status);
    if (r.ok) {
        bytes = std::move(r.bytes);
        return ReadOutcome::Read;
    }
    if (r.notFound)
        return ReadOutcome::Missing;
    dialogs.message(textFromUtf8("无法打开文件：") + path + "\r\n" + r.reason);
    return ReadOutcome::Failed;
}

// Puts the file into tab i's document (no undo step) and gives the tab the
// file's title and path.
void showFile(DocumentTabs& docs, int i, const Text& path, Bytes bytes)
{
    Document& doc = docs.document(i);
    {
        BusyCursor busy;
        doc.load(std::move(bytes));
    }
    docs.tabs.setTabTitle(i, titleFromPath(path));
    doc.setPath(path);
    doc.noteFileSeen();
    docs.showForm();
    docs.showModified();
}

// The largest file whose memoryToOpen fits in what is available.
std::uint64_t largestToOpen(std::uint64_t available, bool converted = false)
{
    const std::uint64_t fixed = memoryToOpen(0);
    if (available <= fixed)
        return 0;
    return converted ? (available - fixed) * 4 / 13 : (available - fixed) * 2 / 3;
}

// Enough of a file to tell its form by.
constexpr std::size_t kHeadBytes = 64 * 1024;

Text tooLargeText(std::uint64_t size, bool converted, std::uint64_t available)
{
    const auto mb = [](std::uint64_t n) { return numberToText((long long)(n / (1 << 20) + (n % (1 << 20) != 0))); };
    // There is no way to open a file partly, nor read-only for less: a
    // document holds its whole text, and editing it and keeping it add
    // little to that.
    return textFromUtf8("文件太大（") + mb(size) + textFromUtf8(" MB）：打开它需要约 ") +
           mb(memoryToOpen(size, converted)) + textFromUtf8(" MB 内存，现在可用的只有 ") + mb(available) +
           textFromUtf8(" MB。") +
           textFromUtf8(converted ? "\r\n这个文件的编码要转换后才能编辑，比 GB18030 文件多用一倍多内存。" : "") +
           textFromUtf8("\r\n可以关闭其他程序或不用的文档后再打开，或者把文件分成几个较小的文件。");
}

// Each file in a tab of its own; the first of those tabs, -1 when none was
// opened.
int openEachInNewTab(DocumentTabs& docs, Dialogs& dialogs, const TextList& paths)
{
    int first = -1;
    for (const Text& path : paths) {
        if (openInNewTab(docs, dialogs, path) && first < 0)
            first = docs.tabs.currentTab();
    }
    return first;
}

// The user goes on with the first file they opened, wherever the tab they
// came from stands; when nothing opened, they stay where they were.
void showFirstOpened(DocumentTabs& docs, int first)
{
    if (first >= 0)
        docs.tabs.setCurrentTab(first);
}

}  // namespace

void readAheadForOpening(const TextList& paths) { readFilesAhead(paths, largestToOpen(availableMemory())); }

bool convertedOnOpening(std::string_view head)
{
    // UTF-16 is told by its mark alone: a cut at a line break may leave
    // half a unit.
    if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF"))
        return true;
    // Whole lines only, so that a character cut at the end reads as none.
    const std::size_t lf = head.rfind('\n');
    if (head.size() >= kHeadBytes && lf != std::string_view::npos)
        head = head.substr(0, lf + 1);
    const DecodedFile d = decodeFile(head);
    return !holdsTextAsIs(d.form, d.page);
}

ReadResult readTextFile(const Text& path, StatusBar& status)
{
    FileProgress progress(status);
    const std::uint64_t available = availableMemory();
    ReadResult r = readFileChecked(path, progress.report(), largestToOpen(available));
    if (r.tooLarge) {
        r.reason = tooLargeText(r.size, false, available);
    } else if (r.ok && r.bytes.size() > largestToOpen(available, true) &&
               convertedOnOpening(std::string_view(r.bytes).substr(0, kHeadBytes))) {
        r.size = r.bytes.size();
        r.bytes = Bytes();
        r.ok = false;
        r.tooLarge = true;
        r.reason = tooLargeText(r.size, true, available);
    }
    return r;
}

bool openInNewTab(DocumentTabs& docs, Dialogs& dialogs, const Text& path)
{
    Bytes bytes;
    if (readForOpening(docs, dialogs, path, bytes) == ReadOutcome::Failed)
        return false;
    // Titled with the full path until the file is in.
    const int p = docs.appendTab(path);
    showFile(docs, p, path, std::move(bytes));
    docs.status.setPanelText(1, filePanelText(path));
    return true;
}

void openFiles(DocumentTabs& docs, Dialogs& dialogs)
{
    openChosenFiles(docs, dialogs,
                    dialogs.chooseFilesToOpen(textFromUtf8("打开文件(可多选)"), u"文本文件(*.txt);;所有文件(*)"_s));
}

void openChosenFiles(DocumentTabs& docs, Dialogs& dialogs, const TextList& files)
{
    const int p = docs.tabs.currentTab();
    if (files.size() == 1 && docs.document(p).buffer().isEmpty()) {
        Bytes bytes;
        if (readForOpening(docs, dialogs, files.front(), bytes) == ReadOutcome::Failed)
            return;
        showFile(docs, p, files.front(), std::move(bytes));
        docs.status.setPanelText(1, filePanelText(files.front()));
        return;
    }
    showFirstOpened(docs, openEachInNewTab(docs, dialogs, files));
}

void openDroppedFiles(DocumentTabs& docs, Dialogs& dialogs, const QStringList& paths)
{
    TextList files;
    for (const QString& path : paths)
        files.push_back(fromQString(path));
    showFirstOpened(docs, openEachInNewTab(docs, dialogs, files));
}

void openFromCommandLine(DocumentTabs& docs, Dialogs& dialogs, const TextList& args)
{
    Text name;
    for (std::size_t k = 0; k < args.size(); ++k)
        name += (k == 0 ? "" : " ") + args[k];
    if (name.empty())
        return;
    // Several names that together are no file's name: each its own file.
    if (args.size() > 1 && !fileExists(name)) {
        showFirstOpened(docs, openEachInNewTab(docs, dialogs, args));
        return;
    }
    Bytes bytes;
    if (readForOpening(docs, dialogs, name, bytes) == ReadOutcome::Failed)
        return;
    showFile(docs, docs.tabs.currentTab(), name, std::move(bytes));
    docs.status.setPanelText(1, commandLineFilePanelText(name));
}
