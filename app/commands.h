#pragma once
// The command registry: every menu item, toolbar button and right-click entry
// is one row of the command table, and the menus and the toolbar name rows by
// id. Adding a command is one row (and its id below).
#include "icons.h"

#include <QKeySequence>
#include <QList>
#include <QString>
#include <functional>
#include <string_view>
#include <vector>

class MainWindow;

// A command's stable id. Plain text, so that tests and the benchmark can name
// a command the way they read it.
using CommandId = std::string_view;

namespace cmd {
// 文件
inline constexpr CommandId New = "new";
inline constexpr CommandId Open = "open";
inline constexpr CommandId Save = "save";
inline constexpr CommandId SaveAs = "saveAs";
inline constexpr CommandId SaveAll = "saveAll";
inline constexpr CommandId Reload = "reload";
// 文件 → 最近的文件 (the submenu itself is RecentFilesMenu; its files are
// added when it opens)
inline constexpr CommandId RecentFilesMenu = "recentFilesMenu";
inline constexpr CommandId ClearRecentFiles = "clearRecentFiles";
inline constexpr CommandId CloseTab = "closeTab";
inline constexpr CommandId ReopenHiddenTab = "reopenHiddenTab";
inline constexpr CommandId NextTab = "nextTab";
inline constexpr CommandId PreviousTab = "previousTab";
inline constexpr CommandId Print = "print";
inline constexpr CommandId PrintPreview = "printPreview";
inline constexpr CommandId Exit = "exit";
// 编辑
inline constexpr CommandId SelectAll = "selectAll";
inline constexpr CommandId Cut = "cut";
inline constexpr CommandId Copy = "copy";
inline constexpr CommandId Paste = "paste";
inline constexpr CommandId Undo = "undo";
inline constexpr CommandId Redo = "redo";
inline constexpr CommandId Delete = "delete";
inline constexpr CommandId FindReplace = "findReplace";
inline constexpr CommandId Find = "find";
inline constexpr CommandId FindNext = "findNext";
inline constexpr CommandId FindPrevious = "findPrevious";
inline constexpr CommandId GoToLine = "goToLine";
// 工具
inline constexpr CommandId SelectAllCopy = "selectAllCopy";
inline constexpr CommandId DeleteBlankLines = "deleteBlankLines";
inline constexpr CommandId DeleteLeadingSpaces = "deleteLeadingSpaces";
inline constexpr CommandId DeleteSameText = "deleteSameText";
inline constexpr CommandId JoinSelectedLines = "joinSelectedLines";
inline constexpr CommandId IndentFirstLines = "indentFirstLines";
inline constexpr CommandId BlankLineAfter = "blankLineAfter";
inline constexpr CommandId HardReturns = "hardReturns";
inline constexpr CommandId ToLower = "toLower";
inline constexpr CommandId ToUpper = "toUpper";
inline constexpr CommandId ToHalfWidth = "toHalfWidth";
inline constexpr CommandId ToFullWidth = "toFullWidth";
inline constexpr CommandId ToTraditional = "toTraditional";
inline constexpr CommandId ToSimplified = "toSimplified";
// 工具 → 转换方式 (the submenu itself is ChineseRegionMenu)
inline constexpr CommandId ChineseRegionMenu = "chineseRegionMenu";
inline constexpr CommandId ChineseTaiwan = "chineseTaiwan";
inline constexpr CommandId ChineseHongKong = "chineseHongKong";
inline constexpr CommandId Calculate = "calculate";
inline constexpr CommandId CountCharacters = "countCharacters";
// 设置
inline constexpr CommandId Font = "font";
inline constexpr CommandId DefaultFont = "defaultFont";
inline constexpr CommandId ZoomIn = "zoomIn";
inline constexpr CommandId ZoomOut = "zoomOut";
inline constexpr CommandId ZoomReset = "zoomReset";
inline constexpr CommandId ReplaceNotepad = "replaceNotepad";
inline constexpr CommandId RestoreNotepad = "restoreNotepad";
inline constexpr CommandId WordWrap = "wordWrap";
inline constexpr CommandId AlwaysOnTop = "alwaysOnTop";
// 设置 → 文件编码 (the submenu itself is FileFormMenu)
inline constexpr CommandId FileFormMenu = "fileFormMenu";
inline constexpr CommandId ReadAsGb18030 = "readAsGb18030";
inline constexpr CommandId ReadAsUtf8 = "readAsUtf8";
inline constexpr CommandId ReadAsUtf16Le = "readAsUtf16Le";
inline constexpr CommandId ReadAsUtf16Be = "readAsUtf16Be";
inline constexpr CommandId ReadAsBig5 = "readAsBig5";
inline constexpr CommandId FormGb18030 = "formGb18030";
inline constexpr CommandId FormUtf8 = "formUtf8";
inline constexpr CommandId FormUtf8Bom = "formUtf8Bom";
inline constexpr CommandId FormUtf16Le = "formUtf16Le";
inline constexpr CommandId FormUtf16Be = "formUtf16Be";
inline constexpr CommandId FormBig5 = "formBig5";
inline constexpr CommandId LineBreakCrLf = "lineBreakCrLf";
inline constexpr CommandId LineBreakLf = "lineBreakLf";
// 帮助
inline constexpr CommandId Help = "help";
inline constexpr CommandId About = "about";
// On the toolbar, and in 文件 and 编辑
inline constexpr CommandId InsertLineBreak = "insertLineBreak";
inline constexpr CommandId InsertSeparator = "insertSeparator";
inline constexpr CommandId OpenInWordProcessor = "openInWordProcessor";
inline constexpr CommandId FirstTab = "firstTab";
inline constexpr CommandId LastTab = "lastTab";
// Neither: start-up runs it when the command line names a file.
inline constexpr CommandId OpenFromCommandLine = "openFromCommandLine";
}  // namespace cmd

// Stands for a separator line in menus and for a separator on the toolbar.
inline constexpr CommandId kSeparator = "-";

struct Command {
    CommandId id;
    QString text;           // menu text; empty for a command in no menu
    QList<QKeySequence> shortcuts;  // the first is the one the menu shows
    IconDraw icon;          // null when the command has no toolbar button
    QString toolTip;        // toolbar tooltip; empty when it has no button
    bool checkable;         // shows a check mark, set by MainWindow::updateCommands
    std::function<void()> run;
};

// Every command, its handler working on w.
std::vector<Command> commandTable(MainWindow& w);

// Menus in order: title and the ids of the items.
struct MenuLayout {
    QString title;
    std::vector<CommandId> items;
};
const std::vector<MenuLayout>& menuTable();
// Submenus, each named in a menu's items by its id.
struct SubmenuLayout {
    CommandId id;
    MenuLayout menu;
};
const std::vector<SubmenuLayout>& submenuTable();
constexpr int kEditMenu = 1;

// Toolbar buttons by position from 0, separators included.
const std::vector<CommandId>& toolbarTable();
