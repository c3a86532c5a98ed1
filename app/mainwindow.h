#pragma once
// The main window: its controls, the document table, and every command
// wired once from the command table.
#include "dialogs.h"
#include "document.h"
#include "editor.h"
#include "settingsdialogs.h"
#include "scriptevaluator.h"
#include "inputbox.h"
#include "statusbar.h"
#include "tabs.h"
#include "tabstrip.h"
#include "window.h"

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QAction;

class MainWindow : public QObject {
    Q_OBJECT
public:
    // commandLine: the arguments after the program's name.
    explicit MainWindow(const TextList& commandLine = {});
    ~MainWindow() override;

    void show();
    QAction* action(const std::string& id) const;
    void runCommand(const std::string& id);
    // Runs the toolbar button at position n; separators do nothing.
    void dispatchToolbar(int n);
    void layoutMainWindow();
    void showEditMenu(QPoint globalPos);
    void exitProgram();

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
    // The expression engine of the calculate command, kept for the window's
    // lifetime so that names one expression assigns serve the next.
    ScriptEvaluator scriptEvaluator;
    // The command-line arguments until start-up has used them.
    TextList commandLineArgs;
    // The font dialog (with the remembered font choice) and the help window.
    SettingsDialogs settingsDialogs{host.topLevel()};

private:
    void createCommands();
    void buildMenus();
    void buildToolbar();
    void bind(const char* id, std::function<void()> handler);
    void onMainWindowCreated(const TextList& commandLine);

    std::map<std::string, QAction*> actions;
    std::map<std::string, std::function<void()>> handlers;

    friend void bindDocumentCommands(MainWindow&);
    friend void bindEditingCommands(MainWindow&);
    friend void bindToolCommands(MainWindow&);
    friend void bindCalculationCommands(MainWindow&);
    friend void bindSettingsCommands(MainWindow&);
};

// Each subsystem binds its own commands (app/bind_*.cpp).
void bindDocumentCommands(MainWindow& w);
void bindEditingCommands(MainWindow& w);
void bindToolCommands(MainWindow& w);
void bindCalculationCommands(MainWindow& w);
void bindSettingsCommands(MainWindow& w);
