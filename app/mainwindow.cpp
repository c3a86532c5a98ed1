#include "mainwindow.h"

#include "commands.h"
#include "fonts.h"
#include "icons.h"
#include "qtext.h"

#include <QAction>
#include <QApplication>

using namespace Qt::Literals::StringLiterals;

MainWindow::MainWindow(const TextList& commandLine)
    : backdrop(host.client()),
      tabs(host.client()),
      editor(host.client()),
      status(host.client()),
      dialogs(host.topLevel()),
      docs(table, editor, tabs, status)
{
    host.setCaption(u"Qirun高级记事本v1.2"_s);
    tabs.addTab(textFromUtf8("新文件1"));
    CharFormat start;
    start.faceName = textFromUtf8("宋体");
    start.pointSize = 9;
    editor.setCharFormat(start);
    createCommands();
    bindDocumentCommands(*this);
    bindEditingCommands(*this);
    bindToolCommands(*this);
    bindCalculationCommands(*this);
    bindSettingsCommands(*this);
    buildMenus();
    buildToolbar();
    connect(&host, &HostWindow::sizeChanged, this, &MainWindow::layoutMainWindow);
    connect(&editor, &Editor::rightButtonDown, this, &MainWindow::showEditMenu);
    host.centreOnScreen();
    onMainWindowCreated(commandLine);
}

MainWindow::~MainWindow() = default;

void MainWindow::createCommands()
{
    for (const CommandSpec& c : commandTable()) {
        auto* a = new QAction(commandIcon(c.id), c.text, this);
        a->setShortcut(c.shortcut);
        a->setShortcutContext(Qt::WindowShortcut);
        const std::string id = c.id;
        connect(a, &QAction::triggered, this, [this, id] { runCommand(id); });
        actions[id] = a;
    }
    actions.at("alwaysOnTop")->setCheckable(true);
}

void MainWindow::bind(const char* id, std::function<void()> handler) { handlers[id] = std::move(handler); }

QAction* MainWindow::action(const std::string& id) const
{
    const auto it = actions.find(id);
    return it == actions.end() ? nullptr : it->second;
}

void MainWindow::runCommand(const std::string& id)
{
    const auto it = handlers.find(id);
    if (it != handlers.end())
        it->second();
}

void MainWindow::buildMenus()
{
    for (const MenuSpec& m : menuTable()) {
        const int menu = host.addMenu(m.title);
        for (const char* id : m.items) {
            if (std::string_view(id) == "-")
                host.addMenuSeparator(menu);
            else
                host.addMenuAction(menu, actions.at(id));
        }
    }
    // Toolbar-only commands have no shortcut, so the window needs no copy.
}

void MainWindow::buildToolbar()
{
    for (const char* id : toolbarTable()) {
        if (std::string_view(id) == "-") {
            host.addToolSeparator();
            continue;
        }
        const CommandSpec* entry = nullptr;
        for (const CommandSpec& c : commandTable())
            if (std::string_view(c.id) == id)
                entry = &c;
        host.addToolButton(actions.at(id), entry->toolTip);
    }
}

void MainWindow::dispatchToolbar(int n)
{
    if (QAction* a = host.toolAction(n))
        a->trigger();
}

void MainWindow::onMainWindowCreated(const TextList& commandLine)
{
    actions.at("alwaysOnTop")->setChecked(false);
    tabs.setCurrentTab(0);
    host.setHeight(host.height() + 348 - host.clientHeight());
    layoutMainWindow();
    docs.addFirstTab();
    docs.refreshStatus();
    commandLineArgs = commandLine;
    if (!commandLineArgs.empty())
        runCommand("openFromCommandLine");
    commandLineArgs.clear();
}

void MainWindow::layoutMainWindow()
{
    const int w = host.clientWidth();
    const int h = host.clientHeight();
    host.moveToolBar(0, 0, w, 24);
    status.move(QRect(0, h - 20, w, 20));
    tabs.move(QRect(2, 24, w - 4, h - 44));
    const int pw = tabs.pageWidth();
    const int ph = tabs.pageHeight();
    backdrop.move(5, 49, pw - 4, ph - 4);
    editor.move(QRect(10, 58, pw - 8, ph - 20));
    editor.setFocus();
    tabs.repaint();
}

void MainWindow::showEditMenu(QPoint globalPos) { host.popupMenu(kEditMenu, globalPos); }

void MainWindow::exitProgram() { host.destroy(); }

void MainWindow::show()
{
    host.show();
    editor.setFocus();
}
