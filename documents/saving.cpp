#include "saving.h"

#include "dialogs.h"
#include "editor.h"
#include "fileprogress.h"
#include "names.h"
#include "qtext.h"
#include "session.h"
#include "tabs.h"
#include "tabstrip.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kSaveFilter = u"文本文件(*.txt);;所有文件(*.*)"_s;

void showPath(DocumentTabs& docs, const Text& path)
{
    docs.status.setPanelText(1, filePanelText(path));
    docs.showModified();
}

// A tab never loses its title: where no title can be made, it keeps its own.
void retitle(DocumentTabs& docs, int i, const Text& title)
{
    if (!title.empty())
        docs.tabs.setTabTitle(i, title);
}

// Writes tab i's document to path with the line breaks its file had. A
// failure is reported here; the caller then leaves everything as it was.
bool writeDocument(DocumentTabs& docs, Dialogs& dialogs, int i, const Text& path)
{
    Result r;
    {
        FileProgress progress(docs.status);
        r = docs.document(i).save(path, progress.report());
    }
    if (r.ok && docs.document(i).path() == path)
        docs.document(i).noteFileSeen();
    if (!r.ok)
        dialogs.message(textFromUtf8("保存失败：") + path + "\r\n" + r.reason);
    return r.ok;
}

SaveOutcome saveToOwnPath(DocumentTabs& docs, Dialogs& dialogs, int i, const Text& path)
{
    // Another program's changes are not written over without a word.
    const Document& doc = docs.document(i);
    if (doc.fileChangedElsewhere()) {
        const FileStamp now = stampOf(path);
        if (!now.exists) {
            if (!dialogs.ask(textFromUtf8("文件已被其他程序删除：") + path, textFromUtf8("保存"), textFromUtf8("取消")))
                return SaveOutcome::Cancelled;
        } else if (!dialogs.ask(textFromUtf8("文件已被其他程序修改：") + path, textFromUtf8("覆盖"), textFromUtf8("取消"))) {
            return SaveOutcome::Cancelled;
        }
    }
    if (!writeDocument(docs, dialogs, i, path))
        return SaveOutcome::Failed;
    showPath(docs, path);
    return SaveOutcome::Saved;
}

enum class Titled { ByProposal, ByFileName };

// A document without a path: the dialog, proposing a name from the text.
// The proposal titles the tab also when the dialog is cancelled; once saved,
// 另存为 titles it with the name the user chose instead.
SaveOutcome saveWithoutPath(DocumentTabs& docs, Dialogs& dialogs, int i, Titled titled = Titled::ByProposal)
{
    const Text proposal = defaultFileName(docs.editor.content(), docs.editor.selectedText());
    const std::optional<Text> chosen = dialogs.chooseSaveFile(proposal, kSaveFilter, u"txt"_s);
    if (!chosen) {
        retitle(docs, i, titleForSave(proposal, {}));
        return SaveOutcome::Cancelled;
    }
    if (!writeDocument(docs, dialogs, i, *chosen))
        return SaveOutcome::Failed;
    retitle(docs, i, titled == Titled::ByFileName ? titleFromPath(*chosen) : titleForSave(proposal, *chosen));
    docs.document(i).setPath(*chosen);
    docs.document(i).noteFileSeen();
    showPath(docs, *chosen);
    return SaveOutcome::Saved;
}

}  // namespace

SaveOutcome saveDocument(DocumentTabs& docs, Dialogs& dialogs)
{
    const int i = docs.tabs.currentTab();
    const Text path = docs.document(i).path();
    return path.empty() ? saveWithoutPath(docs, dialogs, i) : saveToOwnPath(docs, dialogs, i, path);
}

SaveOutcome saveDocumentAs(DocumentTabs& docs, Dialogs& dialogs)
{
    const int i = docs.tabs.currentTab();
    const Text path = docs.document(i).path();
    if (path.empty())
        return saveWithoutPath(docs, dialogs, i, Titled::ByFileName);
    const std::optional<Text> chosen = dialogs.chooseSaveFile(path, kSaveFilter, u"txt"_s);
    if (!chosen) {
        showPath(docs, path);
        return SaveOutcome::Cancelled;
    }
    if (!writeDocument(docs, dialogs, i, *chosen))
        return SaveOutcome::Failed;
    docs.document(i).setPath(*chosen);
    docs.document(i).noteFileSeen();
    retitle(docs, i, titleFromPath(*chosen));
    showPath(docs, *chosen);
    return SaveOutcome::Saved;
}

TextList saveDocuments(DocumentTabs& docs, Dialogs& dialogs, const std::vector<int>& positions)
{
    TextList notSaved;
    for (const int i : positions) {
        // A hidden tab is shown while it is saved, so that the user sees
        // what the save dialog or a failure is about.
        const bool hidden = docs.tabs.isTabHidden(i);
        if (hidden)
            docs.tabs.showTab(i);
        docs.tabs.setCurrentTab(i);
        const Text titleBefore = docs.tabs.tabTitle(i);
        const SaveOutcome outcome = saveDocument(docs, dialogs);
        // Named as the tab now reads; a cancel may have left it without a title.
        Text title = docs.tabs.tabTitle(i);
        if (title.empty())
            title = titleBefore;
        if (title.empty())
            title = textFromUtf8("文章") + numberToText(i + 1);
        if (hidden && outcome == SaveOutcome::Saved) {
            docs.tabs.hideTab(i);
            docs.refreshStatus();
        }
        if (outcome != SaveOutcome::Saved)
            notSaved.push_back(hidden ? title + textFromUtf8("（隐藏的文章，已重新显示）") : title);
    }
    // The last one saved that is still shown ends current, as before hidden
    // documents were saved too.
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
        if (!docs.tabs.isTabHidden(*it)) {
            docs.tabs.setCurrentTab(*it);
            break;
        }
    }
    docs.refreshStatus();
    return notSaved;
}

void saveAll(DocumentTabs& docs, Dialogs& dialogs)
{
    std::vector<int> positions;
    for (int i = 0; i < docs.tabs.tabCount(); ++i)
        if (!docs.tabs.isTabHidden(i) || hasUnsavedWork(docs.document(i)))
            positions.push_back(i);
    const TextList notSaved = saveDocuments(docs, dialogs, positions);
    const Text caption = textFromUtf8("全部保存");
    if (notSaved.empty()) {
        dialogs.message(textFromUtf8("全部保存完毕！"), caption);
        return;
    }
    Text text = textFromUtf8("以下文章没有保存：");
    for (const Text& t : notSaved)
        text += "\r\n" + t;
    dialogs.message(text, caption);
}
