#pragma once
// The document table's handlers: tab switches, new documents, hiding tabs,
// the first/last tab buttons and the status-bar panels.
#include "document.h"

#include <functional>

class Editor;
class TabStrip;
class StatusBar;

// The status bar's form panel: the file's encoding and line breaks, as
// "UTF-8 | LF" or "GB18030 | CRLF".
Text formPanelText(const Document& doc);

class DocumentTabs {
public:
    DocumentTabs(DocumentTable& table, Editor& editor, TabStrip& tabs, StatusBar& status);

    // Start-up: the entries of the form's first tab, shown in the editor.
    void addFirstTab();
    void refreshStatus();
    // The form panel and the state panel for the current document.
    void showForm();
    void showModified();
    // The document of tab i, and of the current tab.
    Document& document(int i) { return table.at(i); }
    Document& currentDocument();
    // The tabs not hidden.
    int openCount() const;
    void newDocument();
    void hideCurrentTab();
    // Shows the most recently hidden tab again, with its text, path and
    // undo history, and makes it current; each use brings back one more.
    void reopenHiddenTab();
    bool canReopenHiddenTab() const;
    void showFirstTab();
    // The next visible tab (step 1) or the one before (-1), going round
    // from the last to the first and back; hidden tabs are passed over.
    void showNeighbourTab(int step);
    void showLastTab();
    // Appends a tab with its entries and switches to it (shared by the new,
    // open and drop paths). Returns its position.
    int appendTab(std::string_view title);
    // The title an unsaved document gets from its text: its first line that
    // is not empty, cut to 10 bytes; empty when the text has none.
    Text titleFromContent() const;

    // Told of every document added, with its tab's position.
    std::function<void(int position)> documentAdded;

    DocumentTable& table;
    Editor& editor;
    TabStrip& tabs;
    StatusBar& status;

private:
    std::vector<int> hiddenOrder;  // positions, most recently hidden last
    Document& addDocument();
    void keepLeavingDocument();
    void showCurrentDocument();
};
