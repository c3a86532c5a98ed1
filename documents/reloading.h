#pragma once
// Reading a document's file again: 重新载入, and the watch on the files of
// the open documents. When another program changes the file of the document
// on display, a document without unsaved changes is read again by itself,
// the user staying where they were; one with unsaved changes gets a bar
// above the text that offers 重新载入 / 保留我的修改. A document not on
// display is looked at when it is shown.
#include "fileops.h"
#include "text.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <map>

class Dialogs;
class DocumentTabs;
class NoticeBar;

// Reads the current document's file again, asking first when it has unsaved
// changes; the caret and the scroll position stay where they were.
void reloadCommand(DocumentTabs& docs, Dialogs& dialogs);

class FileWatch : public QObject {
    Q_OBJECT
public:
    FileWatch(DocumentTabs& docs, Dialogs& dialogs, NoticeBar& bar);

    // Watches the files the documents have now (after an open or a save).
    void follow();
    // Looks whether the file of the document on display changed elsewhere.
    void checkCurrent();

private:
    void fileChanged(const QString& native);
    void answered(int index);

    DocumentTabs& docs;
    Dialogs& dialogs;
    NoticeBar& bar;
    QFileSystemWatcher watcher;
    int barFor = -1;        // the tab the bar speaks of
    FileStamp barStamp;     // the file as it was when the bar was shown
    // Files whose change the user chose to keep their own work over, by tab.
    std::map<int, FileStamp> kept;
};
