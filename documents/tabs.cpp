#include "tabs.h"

#include "editor.h"
#include "qtext.h"
#include "statusbar.h"
#include "tabstrip.h"

#include <QObject>

Text tabTitleCut(std::string_view title) { return cutToWholeChars(title, 10); }

DocumentTabs::DocumentTabs(DocumentTable& table, Editor& editor, TabStrip& tabs, StatusBar& status)
    : table(table), editor(editor), tabs(tabs), status(status)
{
    QObject::connect(&tabs, &TabStrip::tabChanging, &tabs, [this](int) { keepLeavingDocument(); });
    QObject::connect(&tabs, &TabStrip::tabChanged, &tabs, [this] { showCurrentDocument(); });
    QObject::connect(&tabs, &TabStrip::doubleClicked, &tabs, [this] { hideCurrentTab(); });
}

void DocumentTabs::addFirstTab()
{
    table.appendEntry();
    editor.showBuffer(table.buffers.front().get());
}

void DocumentTabs::refreshStatus()
{
    table.openCount = tabs.tabCount() - table.closedCount;
    status.setPanelText(0, textFromUtf8("文章：") + numberToText(tabs.currentTab() + 1) + "/" +
                               numberToText(table.openCount));
    status.setPanelText(1, textFromUtf8("文件：") + table.currentPath);
}

Text DocumentTabs::titleFromContent() const { return tabTitleCut(editor.firstNonEmptyLine(10)); }

void DocumentTabs::keepLeavingDocument()
{
    const int i = tabs.currentTab();
    // The buffer already holds the text; an unsaved document is retitled
    // from it, and keeps its title when there is nothing to take one from.
    if (table.documentPaths.at(std::size_t(i)).empty()) {
        const Text title = titleFromContent();
        if (!title.empty())
            tabs.setTabTitle(i, title);
    }
}

void DocumentTabs::showCurrentDocument()
{
    const std::size_t i = std::size_t(tabs.currentTab());
    editor.showBuffer(table.buffers.at(i).get());
    table.currentPath = table.documentPaths.at(i);
    refreshStatus();
}

int DocumentTabs::appendTab(std::string_view title)
{
    table.appendEntry();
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
    ++table.closedCount;
    refreshStatus();
}

void DocumentTabs::showFirstTab() { tabs.setCurrentTab(0); }

void DocumentTabs::showLastTab() { tabs.setCurrentTab(tabs.tabCount() - 1); }
