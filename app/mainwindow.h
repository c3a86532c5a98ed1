#pragma once
// The main window: its controls, the document table, and every command
// wired once from the command table.
#include "commands.h"
#include "dialogs.h"
#include "document.h"
#include "editor.h"
#include "find.h"
#include "findbar.h"
#include "findbarcontrol.h"
#include "settingsdialogs.h"
#include "scriptevaluator.h"
#include "session.h"
#include "inputbox.h"
#include "noticebar.h"
#include "recentfiles.h"
#include "reloading.h"
#include "statusbar.h"
#include "tabs.h"
#include "tabstrip.h"
#include "window.h"

#include <QObject>
#include <map>

class QAction;
class QMenu;

class MainWindow : public QObject {
    Q_OBJECT
public:
    // commandLine: the arguments after the program's name.
    explicit MainWindow(const TextList& commandLine = {});
    ~MainWindow() override;

    void show();
    // The command's menu and toolbar action. An unknown id is a programming
    // error: it asserts, and without assertions logs and gives nullptr.
    QAction* action(CommandId id) const;
    // Runs the command, then updates every command's state. An unknown id
    // asserts, and without assertions logs and does nothing.
    void runCommand(CommandId id);
    // The one place that sets the commands' state from the window's: the
    // check mark of 总在最前面 from the window's always-on-top state, 撤销
    // and 重做 enabled when the editor can undo or redo, and the rest.
    void updateCommands();
    // Runs the toolbar button at position n; separators do nothing.
    void dispatchToolbar(int n);
    void layoutMainWindow();
    void showEditMenu(QPoint globalPos);
    // 退出: asks first when unsaved work could not be kept (see mayLeave).
    void exitProgram();
    // A signal's way out: keeps what can be kept and ends without asking.
    // The exit code: 0 when every unsaved document was kept, 1 (with the
    // reason on standard error) when some work is lost.
    int leaveOnSignal();
    // Whether the program may end now: yes when every unsaved document is
    // kept for the next start; otherwise the user is asked whether to save
    // each such document, leave without them, or keep working.
    bool mayLeave();
    // Keeps unsaved work in a session under stateFolder from now on: what a
    // program that is gone left there comes back as tabs, changes are
    // snapshotted, and every way out keeps what is still unsaved.
    void keepSession(const Text& stateFolder);

    // The controls and the document state, for the command handlers.
    HostWindow host;
    Backdrop backdrop;
    TabStrip tabs;
    Editor editor;
    StatusBar status;
    Dialogs dialogs;
    InputBox inputBox{host.topLevel()};
    DocumentTable table;
    DocumentTabs docs;
    // The bar above the text that tells of a file changed elsewhere, and
    // the watch on the documents' files that raises it.
    NoticeBar notice{host.client()};
    FileWatch fileWatch{docs, dialogs, notice};
    // 文件 → 最近的文件, kept in the settings folder.
    RecentFiles recent;
    // The expression engine of the calculate command, kept for the window's
    // lifetime so that names one expression assigns serve the next.
    ScriptEvaluator scriptEvaluator;
    // The text the find commands sought last.
    FindMemory findMemory;
    // The find bar under the text (查找...), which sets that text too.
    FindBar findBar{host.client()};
    FindBarControl findBarControl{docs, findBar, findMemory};
    // The command-line arguments until start-up has used them.
    TextList commandLineArgs;
    // The font dialog (with the remembered font choice) and the help window.
    SettingsDialogs settingsDialogs{host.topLevel()};
    // Set by keepSession.
    std::unique_ptr<SessionKeeper> session;

private:
    struct Registered {
        Command command;
        QAction* action;
    };

    void createCommands();
    void buildMenus();
    void fillMenu(QMenu* menu, const MenuLayout& layout);
    void buildToolbar();
    void connectWindowEvents();
    void onMainWindowCreated(const TextList& commandLine);
    const Registered* find(CommandId id) const;
    // The recent files as items of the submenu, before its fixed items.
    void fillRecentMenu(QMenu* menu);
    // Follows the documents' paths: a new one is a recent file and watched.
    void notePaths();

    // Keyed by the rows' own ids, which are constants that outlive the map.
    std::map<CommandId, Registered> commands;
    std::vector<QAction*> recentActions;
    TextList knownPaths;  // by tab, as last noted
};
