/*
 * DocumentTabs pairs each tab position in the strip with the document at the same position in the
 * table, and keeps the editor and status bar showing the current one. A tab switch arrives in two
 * steps: tabChanging, while the old tab is still current, stores the leaving document's view place
 * and, when it has no path, a title taken from its text; tabChanged then puts the new document's
 * buffer in the editor and redraws panels 0 to 3. Hidden tabs keep their documents, and
 * hiddenOrder lets them come back, latest first.
 */
#include "tabs.h"

#include "editor.h"
#include "names.h"
#include "qtext.h"
#include "statusbar.h"
#include "tabstrip.h"

#include <QObject>
#include <algorithm>


Text formPanelText(const Document& doc)
{
    Text form = formName(doc.form());
    // A UTF-8 file with a few bytes that are no UTF-8 (they show boxed).
    if (doc.strayBytes() > 0)
        form += textFromUtf8("，有 ") + numberToText((long long)doc.strayBytes()) + textFromUtf8(" 个不属于任何字符的字节");
    // Any line break other than Lf is shown as CRLF, e.g. "… | CRLF".
    return form + (doc.lineBreak() == LineBreak::Lf ? " | LF" : " | CRLF");
}



DocumentTabs::DocumentTabs(DocumentTable& table, Editor& editor, TabStrip& tabs, StatusBar& status)
    : table(table), editor(editor), tabs(tabs), status(status)
{
    // keepLeavingDocument reads currentTab() here, before the switch, so it stores the place and
    // title of the tab being left, not of the one arriving.
    QObject::connect(&tabs, &TabStrip::tabChanging, &tabs, [this](int) { keepLeavingDocument(); });
    QObject::connect(&tabs, &TabStrip::tabChanged, &tabs, [this] { showCurrentDocument(); });
    QObject::connect(&tabs, &TabStrip::doubleClicked, &tabs, [this] { hideCurrentTab(); });
    // Only a retitle of the current tab reaches the editor's title; other tabs change only in the
    // strip.
    QObject::connect(&tabs, &TabStrip::titleChanged, &tabs, [this](int p) {
        if (p == this->tabs.currentTab())
            this->editor.setTitle(this->tabs.tabTitle(p));
    });
}

void DocumentTabs::addFirstTab()
{
    // The first document gets position 0, from the table's size at that moment.
    editor.showBuffer(&addDocument().buffer());
    editor.setTitle(tabs.tabTitle(tabs.currentTab()));
}

// A document for the tab at the next position, its unsaved-changes mark kept
// up to date from then on.
Document& DocumentTabs::addDocument()
{
    // The position is the table's size before the append, so the document lines up with a tab only
    // when its tab is added at the same position; appendTab adds the document first, then the tab.
    const int p = table.size();
    Document& doc = table.append();
    // The handler holds the position p, not the document; the connection lives as long as the tab
    // strip.
    QObject::connect(&doc.buffer(), &TextBuffer::modifiedChanged, &tabs, [this, p](bool modified) {
        tabs.setTabModified(p, modified);
        if (p == tabs.currentTab())
            showModified();
    });
    if (documentAdded)
        documentAdded(p);
    return doc;
}

// The state panel: unsaved changes, or a file that the first save will
// create (a name that was missing, or a link to nothing, when opened).
void DocumentTabs::showModified()
{
    // With no document at the current position, nothing is shown, which keeps table.at from being
    // reached.
    if (tabs.currentTab() >= table.size())
        return;
    const Document& doc = currentDocument();
    Text state;
    // Unsaved changes take precedence over the new-file note; with neither, the panel is emptied.
    if (doc.buffer().isModified())
        state = textFromUtf8("已修改");
    else if (!doc.path().empty() && fileWillBeCreated(doc.path()))
        state = textFromUtf8("新文件，保存时创建");
    status.setPanelText(3, state);
}

Document& DocumentTabs::currentDocument() { return table.at(tabs.currentTab()); }

int DocumentTabs::openCount() const
{
    int n = 0;
    for (int i = 0; i < tabs.tabCount(); ++i)
        n += tabs.isTabHidden(i) ? 0 : 1;
    return n;
}

void DocumentTabs::refreshStatus()
{
    // Panel 0 shows position from 1 over visible tabs, e.g. the third tab of five open ones reads
    // 3/5.
    status.setPanelText(0, textFromUtf8("文章：") + numberToText(tabs.currentTab() + 1) + "/" +
                               numberToText(openCount()));
    // currentPath is set by showCurrentDocument and cleared by appendTab, so it must be current
    // before this call.
    status.setPanelText(1, filePanelText(table.currentPath));
    showForm();
    showModified();
}

void DocumentTabs::showForm()
{
    if (tabs.currentTab() < table.size())
        status.setPanelText(2, formPanelText(currentDocument()));
}

Text DocumentTabs::titleFromContent() const
{
    const TextBuffer* shown = editor.buffer();
    // Reads the buffer the editor shows, so it must run before the editor moves to another buffer;
    // with no buffer shown, the title is empty.
    return shown ? cutTitle(shown->firstNonEmptyLine(kTitleBytes)) : Text();
}

void DocumentTabs::keepLeavingDocument()
{
    const int i = tabs.currentTab();
    Document& doc = table.at(i);
    doc.place = editor.place();
    // The buffer already holds the text; an unsaved document is retitled
    // from it, and keeps its title when there is nothing to take one from.
    if (doc.path().empty()) {
        const Text title = titleFromContent();
        if (!title.empty())
            tabs.setTabTitle(i, title);
    }
}

void DocumentTabs::showCurrentDocument()
{
    Document& doc = currentDocument();
    // Passing the stored place brings back where the user was in this document.
    editor.showBuffer(&doc.buffer(), &doc.place);
    editor.setTitle(tabs.tabTitle(tabs.currentTab()));
    // Set before refreshStatus, which reads it for the file panel.
    table.currentPath = doc.path();
    refreshStatus();
}

int DocumentTabs::appendTab(std::string_view title)
{
    addDocument();
    table.currentPath.clear();
    const int p = tabs.addTab(title);
    // The document was appended before the tab, so once this tab is current its position already
    // has an entry in the table.
    tabs.setCurrentTab(p);
    editor.bringToTop();
    return p;
}

void DocumentTabs::newDocument()
{
    // The number counts hidden tabs too: with three tabs, the new one is numbered 4.
    appendTab(textFromUtf8("新文件") + numberToText(tabs.tabCount() + 1));
    editor.setContent("");
    refreshStatus();
}

void DocumentTabs::hideCurrentTab()
{
    // Tab 0 is never hidden, so at least one tab stays visible and showFirstTab always lands on a
    // visible tab.
    if (tabs.currentTab() == 0)
        return;
    const int p = tabs.currentTab();
    tabs.hideTab(p);
    hiddenOrder.push_back(p);
    refreshStatus();
}

bool DocumentTabs::canReopenHiddenTab() const
{
    // A position counts only while its tab is still hidden; entries for tabs shown again by other
    // means are ignored.
    return std::any_of(hiddenOrder.begin(), hiddenOrder.end(), [this](int p) { return tabs.isTabHidden(p); });
}

void DocumentTabs::reopenHiddenTab()
{
    // Entries whose tab is no longer hidden are dropped on the way; an empty list does nothing.
    while (!hiddenOrder.empty()) {
        const int p = hiddenOrder.back();
        hiddenOrder.pop_back();
        if (!tabs.isTabHidden(p))
            continue;
        tabs.showTab(p);
        tabs.setCurrentTab(p);
        refreshStatus();
        return;
    }
}

void DocumentTabs::showFirstTab() { tabs.setCurrentTab(0); }

void DocumentTabs::showNeighbourTab(int step)
{
    const int n = tabs.tabCount();
    // At most n-1 steps, so the current tab is never revisited; if every other tab is hidden,
    // nothing changes. Going back from 0 with n=4: (0-1+4)%4 = 3.
    for (int p = tabs.currentTab(), k = 1; k < n; ++k) {
        p = (p + step + n) % n;
        if (!tabs.isTabHidden(p)) {
            tabs.setCurrentTab(p);
            return;
        }
    }
}

void DocumentTabs::showLastTab() { tabs.setCurrentTab(tabs.tabCount() - 1); }
