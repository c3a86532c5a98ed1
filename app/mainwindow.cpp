#include "mainwindow.h"

#include "chinese.h"
#include "codec.h"
#include "exitmark.h"
#include "fonts.h"
#include "handoff.h"
#include "icons.h"
#include "opening.h"
#include "qtext.h"
#include "saving.h"
#include "statefolder.h"

#include <QAction>
#include <QMenu>
#include <algorithm>
#include <QApplication>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {
// The caption the window has always had: the whole title while the document
// shown has no file, after the file's name when it has one.
const QString kCaption = u"Qirun高级记事本v1.2"_s;

QString fileNameOf(const Text& path)
{
    const std::size_t slash = path.find_last_of('/');
    return toQString(slash == Text::npos ? path : path.substr(slash + 1));
}
}  // namespace

MainWindow::MainWindow(const TextList& commandLine)
    : backdrop(host.client()),
      tabs(host.client()),
      editor(host.client()),
      status(host.client()),
      dialogs(host.topLevel()),
      docs(table, editor, tabs, status),
      recent(settingsFolder() + "/recent")
{
    host.setCaption(kCaption);
    tabs.addTab(textFromUtf8("新文件1"));
    CharFormat start;
    start.faceName = fromQString(startUpFont().family());
    start.pointSize = startUpFont().pointSize();
    editor.setCharFormat(start);
    createCommands();
    buildMenus();
    buildToolbar();
    connectWindowEvents();
    host.centreOnScreen();
    onMainWindowCreated(commandLine);
}

// The table's buffers retire after this and make the editor report; the
// commands are no longer there to follow it.
MainWindow::~MainWindow() { disconnect(&editor, nullptr, this, nullptr); }

void MainWindow::createCommands()
{
    for (Command& c : commandTable(*this)) {
        auto* a = new QAction(iconFrom(c.icon), c.text, this);
        a->setShortcuts(c.shortcuts);
        a->setShortcutContext(Qt::WindowShortcut);
        a->setCheckable(c.checkable);
        // Qt flips a checkable action's mark before this runs; updateCommands
        // then sets it from the window's real state.
        connect(a, &QAction::triggered, this, [this, id = c.id] { runCommand(id); });
        // A shortcut works where its action is: the window, for every
        // command, whether it sits in a menu, on the toolbar or in neither.
        host.topLevel()->addAction(a);
        [[maybe_unused]] const bool added = commands.emplace(c.id, Registered{std::move(c), a}).second;
        Q_ASSERT_X(added, "MainWindow::createCommands", "two commands share an id");
    }
}

const MainWindow::Registered* MainWindow::find(CommandId id) const
{
    const auto it = commands.find(id);
    if (it != commands.end())
        return &it->second;
    const QByteArray name = QByteArray(id.data(), qsizetype(id.size()));
    qCritical("unknown command id \"%s\"", name.constData());
    Q_ASSERT_X(false, "MainWindow", "unknown command id");
    return nullptr;
}

QAction* MainWindow::action(CommandId id) const
{
    const Registered* r = find(id);
    return r ? r->action : nullptr;
}

void MainWindow::runCommand(CommandId id)
{
    const Registered* r = find(id);
    if (!r)
        return;
    // A command works on the text as it stands, not on a half-typed word.
    editor.endComposition();
    // Each command its own undo step: the key 删除 or 剪切 posts does not
    // join the deletion before it.
    editor.markStepBoundary();
    r->command.run();
    updateCommands();
    fileWatch.checkCurrent();
}

void MainWindow::updateCommands()
{
    action(cmd::AlwaysOnTop)->setChecked(host.topMost());
    action(cmd::WordWrap)->setChecked(editor.autoWrap());
    action(cmd::ChineseTaiwan)->setChecked(chosenChineseRegion() == ChineseRegion::Taiwan);
    action(cmd::ChineseHongKong)->setChecked(chosenChineseRegion() == ChineseRegion::HongKong);
    action(cmd::ReopenHiddenTab)->setEnabled(docs.canReopenHiddenTab());
    // The first tab is never hidden, as with a double-click.
    action(cmd::CloseTab)->setEnabled(tabs.currentTab() != 0);
    action(cmd::Undo)->setEnabled(editor.canUndo());
    action(cmd::Redo)->setEnabled(editor.canRedo());
    if (tabs.currentTab() >= table.size())
        return;  // still starting
    const Document& doc = docs.currentDocument();
    const FileForm form = doc.form();
    const auto mark = [this, form](CommandId id, FileForm f) { action(id)->setChecked(form == f); };
    mark(cmd::FormGb18030, {Encoding::Gb18030, false});
    mark(cmd::FormUtf8, {Encoding::Utf8, false});
    mark(cmd::FormUtf8Bom, {Encoding::Utf8, true});
    mark(cmd::FormUtf16Le, {Encoding::Utf16Le, form.bom});
    mark(cmd::FormUtf16Be, {Encoding::Utf16Be, form.bom});
    mark(cmd::FormBig5, {Encoding::Big5, false});
    action(cmd::LineBreakCrLf)->setChecked(doc.lineBreak() == LineBreak::CrLf);
    action(cmd::LineBreakLf)->setChecked(doc.lineBreak() == LineBreak::Lf);
    action(cmd::Reload)->setEnabled(!doc.path().empty());
    notePaths();
    host.setCaption(doc.path().empty() ? kCaption : fileNameOf(doc.path()) + u" — "_s + kCaption);
    for (int p = 0; p < table.size() && p < tabs.tabCount(); ++p)
        tabs.setTabPath(p, table.at(p).path());
}

void MainWindow::notePaths()
{
    bool changed = false;
    knownPaths.resize(std::size_t(table.size()));
    for (int p = 0; p < table.size(); ++p) {
        const Text& path = table.at(p).path();
        if (path == knownPaths[std::size_t(p)])
            continue;
        knownPaths[std::size_t(p)] = path;
        recent.add(path);
        changed = true;
    }
    if (changed)
        fileWatch.follow();
}

void MainWindow::fillRecentMenu(QMenu* menu)
{
    for (QAction* a : recentActions)
        delete a;
    recentActions.clear();
    QAction* first = menu->actions().value(0);
    int n = 0;
    for (const Text& path : recent.paths()) {
        ++n;
        QString shown = toQString(path);
        auto* a = new QAction((n < 10 ? u"&%1 "_s.arg(n) : u"1&0 "_s) + QString(shown).replace(u'&', u"&&"_s), menu);
        a->setToolTip(shown);
        // A file that is gone stays listed, greyed.
        a->setEnabled(stampOf(path).exists);
        connect(a, &QAction::triggered, this, [this, path] {
            openChosenFiles(docs, dialogs, {path});
            updateCommands();
            fileWatch.checkCurrent();
        });
        menu->insertAction(first, a);
        recentActions.push_back(a);
    }
    action(cmd::ClearRecentFiles)->setEnabled(n > 0);
}

void MainWindow::fillMenu(QMenu* menu, const MenuLayout& layout)
{
    for (const CommandId id : layout.items) {
        if (id == kSeparator) {
            menu->addSeparator();
            continue;
        }
        const auto sub = std::find_if(submenuTable().begin(), submenuTable().end(),
                                      [id](const SubmenuLayout& s) { return s.id == id; });
        if (sub != submenuTable().end()) {
            QMenu* inner = host.addSubmenu(menu, sub->menu.title);
            // Its marks follow the document shown, which a tab click changes.
            connect(inner, &QMenu::aboutToShow, this, &MainWindow::updateCommands);
            if (id == cmd::RecentFilesMenu) {
                inner->setToolTipsVisible(true);
                connect(inner, &QMenu::aboutToShow, this, [this, inner] { fillRecentMenu(inner); });
            }
            fillMenu(inner, sub->menu);
        } else if (QAction* a = action(id)) {
            host.addMenuAction(menu, a);
        }
    }
}

void MainWindow::buildMenus()
{
    for (const MenuLayout& m : menuTable())
        fillMenu(host.menu(host.addMenu(m.title)), m);
}

void MainWindow::buildToolbar()
{
    for (const CommandId id : toolbarTable()) {
        if (id == kSeparator)
            host.addToolSeparator();
        else if (const Registered* r = find(id))
            host.addToolButton(r->action, r->command.toolTip);
    }
}

void MainWindow::dispatchToolbar(int n)
{
    if (QAction* a = host.toolAction(n))
        a->trigger();
}

// What the window and the editor report beyond the commands.
void MainWindow::connectWindowEvents()
{
    connect(&host, &HostWindow::sizeChanged, this, &MainWindow::layoutMainWindow);
    connect(&editor, &Editor::rightButtonDown, this, &MainWindow::showEditMenu);
    const auto dropped = [this](const QStringList& paths) {
        openDroppedFiles(docs, dialogs, paths);
        updateCommands();
        fileWatch.checkCurrent();
    };
    connect(&host, &HostWindow::filesDropped, this, dropped);
    connect(&editor, &Editor::filesDropped, this, dropped);
    connect(&host, &HostWindow::closeRequested, this, [] { deleteTempFile(); });
    // The hand-off file goes on every way out (退出 and signals too), not
    // only with the close box.
    connect(&host, &HostWindow::destroying, this, [] {
        deleteTempFile();
        writeExitMark();
    });
    // Hiding a tab by double-click is no command, but changes what can be
    // brought back (the document tabs have hidden it by now).
    connect(&tabs, &TabStrip::doubleClicked, this, &MainWindow::updateCommands);
    // A click on a header changes the document the commands act on.
    connect(&tabs, &TabStrip::tabChanged, this, &MainWindow::updateCommands);
    connect(&tabs, &TabStrip::tabChanged, &fileWatch, &FileWatch::checkCurrent);
    connect(&notice, &NoticeBar::visibilityChanged, this, &MainWindow::layoutMainWindow);
    connect(&findBar, &FindBar::visibilityChanged, this, &MainWindow::layoutMainWindow);
    connect(&editor, &Editor::undoRedoChanged, this, &MainWindow::updateCommands);
    const auto showCaret = [this] {
        const Editor::LineColumn at = editor.caretLineColumn();
        status.setPanelText(StatusBar::kCaretPanel, caretPanelText(at.line, at.column));
    };
    connect(&editor, &Editor::caretMoved, this, showCaret);
    showCaret();
    connect(&editor, &Editor::overwriteModeChanged, this, [this](bool on) {
        status.setPanelText(StatusBar::kOverwritePanel, on ? textFromUtf8("改写") : Text());
    });
}

void MainWindow::onMainWindowCreated(const TextList& commandLine)
{
    updateCommands();  // not on top yet, so no check mark
    tabs.setCurrentTab(0);
    host.setHeight(host.height() + 348 - host.clientHeight());
    layoutMainWindow();
    docs.addFirstTab();
    docs.refreshStatus();
    commandLineArgs = commandLine;
    if (!commandLineArgs.empty())
        runCommand(cmd::OpenFromCommandLine);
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
    // The notice bar, when shown, takes the top of the text's place.
    const int bar = notice.isVisible() ? notice.heightHint() : 0;
    if (bar > 0)
        notice.move(QRect(10, 58, pw - 8, bar));
    // The find bar, when shown, takes the bottom of it.
    const int find = findBar.isVisible() ? findBar.heightHint() : 0;
    const int textHeight = ph - 20 - bar - find;
    editor.move(QRect(10, 58 + bar, pw - 8, textHeight));
    if (find > 0)
        findBar.move(QRect(10, 58 + bar + textHeight, pw - 8, find));
    editor.setFocus();
    tabs.repaint();
}

void MainWindow::showEditMenu(QPoint globalPos) { host.popupMenu(kEditMenu, globalPos); }

void MainWindow::exitProgram()
{
    if (mayLeave())
        host.destroy();
}

int MainWindow::leaveOnSignal()
{
    const Text lost = session ? session->keepAll() : Text();
    host.destroy();
    if (lost.empty())
        return 0;
    const std::string line = codec::toUtf8(textFromUtf8("未能保存恢复副本：") + lost + "\n");
    std::fputs(line.c_str(), stderr);
    return 1;
}

bool MainWindow::mayLeave()
{
    if (!session)
        return true;
    const Text why = session->keepNow();
    const std::vector<int> lost = session->notKept();
    if (why.empty() && lost.empty())
        return true;
    Text text = textFromUtf8("未能保存恢复副本：") + (why.empty() ? session->problem() : why) +
                textFromUtf8("\r\n退出后，以下文章未保存的修改将会丢失：");
    for (const int p : lost)
        text += "\r\n" + tabs.tabTitle(p);
    const int answer = dialogs.choose(text, {textFromUtf8("逐个保存"), textFromUtf8("不保存，退出"), textFromUtf8("继续工作")},
                                      textFromUtf8("退出"));
    if (answer == 1)
        return true;
    if (answer != 0)
        return false;
    const TextList notSaved = saveDocuments(docs, dialogs, lost);
    updateCommands();
    if (notSaved.empty())
        return true;
    Text left = textFromUtf8("以下文章没有保存，程序没有退出：");
    for (const Text& t : notSaved)
        left += "\r\n" + t;
    dialogs.message(left, textFromUtf8("退出"));
    return false;
}

void MainWindow::keepSession(const Text& stateFolder)
{
    session = std::make_unique<SessionKeeper>(docs, dialogs, stateFolder);
    session->restore();
    // Every way out (退出, the close box, a signal) destroys the window.
    connect(&host, &HostWindow::destroying, session.get(), [this] { session->keepAll(); });
    host.mayClose = [this] { return mayLeave(); };
    updateCommands();
}

void MainWindow::show()
{
    host.show();
    editor.setFocus();
}
