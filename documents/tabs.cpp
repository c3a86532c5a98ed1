#include "tabs.h"

#include "editor.h"
#include "names.h"
#include "qtext.h"
#include "statusbar.h"
#include "tabstrip.h"

#include <QObject>


Text formPanelText(const Document& doc)
{
    return formName(doc.form()) + (doc.lineBreak() == LineBreak::Lf ? " | LF" : " | CRLF");
}



DocumentTabs::DocumentTabs(DocumentTable& table, Editor& editor, TabStrip& tabs, StatusBar& status)
    : table(table), editor(editor), tabs(tabs), status(status)
{
    QObject::connect(&tabs, &TabStrip::tabChanging, &tabs, [this](int) { keepLeavingDocument(); });
    QObject::connect(&tabs, &TabStrip::tabChanged, &tabs, [this] { showCurrentDocument(); });
    QObject::connect(&tabs, &TabStrip::doubleClicked, &tabs, [this] { hideCurrentTab(); });
}

void DocumentTabs::addFirstTab()
{
    editor.showBuffer(&table.append().buffer());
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
    status.setPanelText(0, textFromUtf8("文章：") + numberToText(tabs.currentTab() + 1) + "/" +
                               numberToText(openCount()));
    status.setPanelText(1, filePanelText(table.currentPath));
    showForm();
}

void DocumentTabs::showForm()
{
    if (tabs.currentTab() < table.size())
        status.setPanelText(2, formPanelText(currentDocument()));
}

Text DocumentTabs::titleFromContent() const
{
    const TextBuffer* shown = editor.buffer();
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
    editor.showBuffer(&doc.buffer(), &doc.place);
    table.currentPath = doc.path();
    refreshStatus();
}

int DocumentTabs::appendTab(std::string_view title)
{
    table.append();
    table.currentPath.clear();
    const int p = tabs.addTab(title);
    tabs.setCurrentTab(p);
    editor.bringToTop();
    return p;
}

void DocumentTabs::newDocument()
{
    appendTab(textFromUtf8("新文件") + numberToText(tabs.tabCount() + 1));
    editor.setContent("");
    refreshStatus();
}

void DocumentTabs::hideCurrentTab()
{
    if (tabs.currentTab() == 0)
        return;
    tabs.hideTab(tabs.currentTab());
    refreshStatus();
}

void DocumentTabs::showFirstTab() { tabs.setCurrentTab(0); }

void DocumentTabs::showLastTab() { tabs.setCurrentTab(tabs.tabCount() - 1); }
