/*
 * Builds the command registry for MainWindow. commandTable gives one row per command: menu text,
 * shortcuts, toolbar icon and tooltip, check-mark flag and a handler closure. The menu, submenu
 * and toolbar tables name those rows by id, with kSeparator marking a dividing line. Ids in the
 * layouts that are not separators are either row ids or the ids of entries in submenuTable.
 * Handlers capture w or its editor by reference, so a table from commandTable must not outlive w.
 * The layout tables are function-local statics, built on the first call and shared after that.
 */
#include "commands.h"

#include "busy.h"
#include "calculation.h"
#include "chinese.h"
#include "conversions.h"
#include "defaulteditor.h"
#include "editcommands.h"
#include "fileform.h"
#include "find.h"
#include "findreplace.h"
#include "handoff.h"
#include "helpabout.h"
#include "linetransforms.h"
#include "mainwindow.h"
#include "opening.h"
#include "printcommands.h"
#include "reloading.h"
#include "saving.h"
#include "statistics.h"
#include "viewsettings.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// These give the bool column of each row a readable name. Rows marked kCheckable are the ones that
// show a check mark.
constexpr bool kCheckable = true;
constexpr bool kPlain = false;

// Turns any number of shortcut strings into a key-sequence list. Each argument is read as Latin-1
// text and parsed by QKeySequence's string constructor. For example, keys("Ctrl+Y",
// "Ctrl+Shift+Z") gives two sequences, in argument order. Rows with no shortcut pass {} instead of
// calling this.
template <class... Portable>
QList<QKeySequence> keys(Portable... portable)
{
    // The pack expansion builds one QKeySequence per argument inside the braced list.
    return {QKeySequence(QString::fromLatin1(portable))...};
}

// A rewrite or copy of a long text takes seconds: the busy pointer meanwhile.
std::function<void()> busy(void (*command)(Editor&), Editor& e)
{
    // Wraps an Editor function so that it runs under a BusyCursor that lives exactly as long as
    // the call. It accepts only functions of the shape void(Editor&), so commands that also need
    // dialogs build their own lambda with a BusyCursor inside, as the Chinese conversions below
    // do.
    return [command, &e] {
        BusyCursor b;
        command(e);
    };
}

}  // namespace

// Builds the rows afresh on each call, in the order listed. Twelve rows are checkable: the two
// Chinese-region choices, word wrap, always-on-top, the six save forms and the two line-break
// choices. A row with a null icon also has an empty tooltip. Only OpenFromCommandLine has empty
// menu text. The read-again rows pass one Encoding. The save-form rows pass an Encoding and a
// bool. That bool is the only difference between FormUtf8 and FormUtf8Bom, and it is true for both
// UTF-16 rows.
std::vector<Command> commandTable(MainWindow& w)
{
    // Rows whose handler needs only the editor capture this reference instead of w.
    Editor& e = w.editor;
    // id, menu text, shortcut, toolbar icon, toolbar tooltip, check mark, handler
    return {
        // 文件
        {cmd::New, u"新建"_s, keys("Ctrl+N"), icons::drawNew, u"新建"_s, kPlain, [&w] { w.docs.newDocument(); }},
        {cmd::Open, u"打开"_s, keys("Ctrl+O"), icons::drawOpen, u"打开"_s, kPlain,
         [&w] { openFiles(w.docs, w.dialogs); }},
        {cmd::Save, u"保存"_s, keys("Ctrl+S"), icons::drawSave, u"保存"_s, kPlain,
         [&w] { saveDocument(w.docs, w.dialogs); }},
        {cmd::SaveAs, u"另存为"_s, keys("Ctrl+Shift+S"), nullptr, {}, kPlain, [&w] { saveDocumentAs(w.docs, w.dialogs); }},
        {cmd::SaveAll, u"全部保存"_s, keys("F2"), icons::drawSaveAll, u"全部保存"_s, kPlain,
         [&w] { saveAll(w.docs, w.dialogs); }},
        {cmd::Reload, u"重新载入"_s, keys("F5"), nullptr, {}, kPlain, [&w] { reloadCommand(w.docs, w.dialogs); }},
        {cmd::ClearRecentFiles, u"清除列表"_s, {}, nullptr, {}, kPlain, [&w] { w.recent.clear(); }},
        {cmd::CloseTab, u"关闭"_s, keys("Ctrl+F4"), nullptr, {}, kPlain, [&w] { w.docs.hideCurrentTab(); }},
        {cmd::ReopenHiddenTab, u"恢复关闭的文章"_s, keys("Ctrl+Shift+T"), nullptr, {}, kPlain,
         [&w] { w.docs.reopenHiddenTab(); }},
        // Shift+Tab comes as Backtab from some keyboards, as Tab with Shift from others.
        {cmd::NextTab, u"下一篇文章"_s, keys("Ctrl+Tab", "Ctrl+PgDown"), nullptr, {}, kPlain,
         [&w] { w.docs.showNeighbourTab(1); }},
        {cmd::PreviousTab, u"上一篇文章"_s, keys("Ctrl+Shift+Tab", "Ctrl+PgUp", "Ctrl+Shift+Backtab"), nullptr, {},
         kPlain, [&w] { w.docs.showNeighbourTab(-1); }},
        {cmd::Print, u"打印"_s, keys("Ctrl+P"), nullptr, {}, kPlain,
         [&w] { printCommand(w.editor, w.dialogs, w.tabs.tabTitle(w.tabs.currentTab())); }},
        {cmd::PrintPreview, u"打印预览"_s, {}, nullptr, {}, kPlain,
         [&w] { printPreviewCommand(w.editor, w.dialogs, w.tabs.tabTitle(w.tabs.currentTab())); }},
        {cmd::Exit, u"退出"_s, keys("Ctrl+Q"), nullptr, {}, kPlain, [&w] { w.exitProgram(); }},
        // 编辑
        {cmd::SelectAll, u"全选"_s, keys("Ctrl+A"), nullptr, {}, kPlain, [&e] { selectAllCommand(e); }},
        {cmd::Cut, u"剪切"_s, keys("Ctrl+X"), icons::drawCut, u"剪切"_s, kPlain, [&e] { cutCommand(e); }},
        {cmd::Copy, u"复制"_s, keys("Ctrl+C"), icons::drawCopy, u"复制"_s, kPlain, [&e] { copyCommand(e); }},
        {cmd::Paste, u"粘贴"_s, keys("Ctrl+V"), icons::drawPaste, u"粘贴"_s, kPlain, [&e] { pasteCommand(e); }},
        {cmd::Undo, u"撤销"_s, keys("Ctrl+Z"), icons::drawUndo, u"撤销"_s, kPlain, [&e] { undoCommand(e); }},
        {cmd::Redo, u"重做"_s, keys("Ctrl+Y", "Ctrl+Shift+Z"), nullptr, {}, kPlain, [&e] { redoCommand(e); }},
        {cmd::Delete, u"删除"_s, keys("Ctrl+D"), icons::drawDelete, u"删除"_s, kPlain, [&e] { deleteCommand(e); }},
        {cmd::FindReplace, u"寻找替换"_s, keys("Ctrl+F"), nullptr, {}, kPlain,
         [&w] { findReplaceCommand(w.editor, w.inputBox); }},
        {cmd::Find, u"查找..."_s, keys("Ctrl+Shift+F"), nullptr, {}, kPlain,
         [&w] { w.findBarControl.open(); }},
        {cmd::FindNext, u"查找下一个"_s, keys("F3"), nullptr, {}, kPlain,
         [&w] { findAgainCommand(w.docs, w.inputBox, w.findMemory, FindDirection::Forward); }},
        {cmd::FindPrevious, u"查找上一个"_s, keys("Shift+F3"), nullptr, {}, kPlain,
         [&w] { findAgainCommand(w.docs, w.inputBox, w.findMemory, FindDirection::Backward); }},
        {cmd::GoToLine, u"转到行"_s, keys("Ctrl+G"), nullptr, {}, kPlain,
         [&w] { goToLineCommand(w.editor, w.inputBox, w.dialogs); }},
        // 工具
        {cmd::SelectAllCopy, u"全选并复制到剪贴板"_s, keys("Ctrl+B"), icons::drawSelectAllCopy,
         u"全选并复制到剪贴板"_s, kPlain, busy(selectAllAndCopyCommand, e)},
        {cmd::DeleteBlankLines, u"删除全部空行"_s, keys("Ctrl+L"), nullptr, {}, kPlain,
         busy(deleteBlankLinesCommand, e)},
        {cmd::DeleteLeadingSpaces, u"删除所有行首空格"_s, keys("Ctrl+K"), nullptr, {}, kPlain,
         busy(deleteLeadingSpacesCommand, e)},
        {cmd::DeleteSameText, u"删除同类字符"_s, keys("Ctrl+W"), nullptr, {}, kPlain, busy(deleteSameTextCommand, e)},
        {cmd::JoinSelectedLines, u"删除选中段落中的换行符"_s, {}, nullptr, {}, kPlain,
         busy(joinSelectedLinesCommand, e)},
        {cmd::IndentFirstLines, u"首行缩进"_s, keys("F7"), nullptr, {}, kPlain, busy(indentFirstLinesCommand, e)},
        {cmd::BlankLineAfter, u"段后插入空行"_s, keys("F8"), nullptr, {}, kPlain, busy(blankLineAfterCommand, e)},
        {cmd::HardReturns, u"行末插入硬回车"_s, keys("F9"), icons::drawHardReturns, u"行末插入硬回车"_s, kPlain,
         [&w] { hardReturnsCommand(w.editor, w.status, w.host); }},
        {cmd::ToLower, u"大写转小写"_s, {}, nullptr, {}, kPlain, busy(toLowerCommand, e)},
        {cmd::ToUpper, u"小写转大写"_s, {}, nullptr, {}, kPlain, busy(toUpperCommand, e)},
        {cmd::ToHalfWidth, u"全角转半角"_s, {}, nullptr, {}, kPlain, busy(toHalfWidthCommand, e)},
        {cmd::ToFullWidth, u"半角转全角"_s, keys("F10"), nullptr, {}, kPlain, busy(toFullWidthCommand, e)},
        {cmd::ToTraditional, u"简体转繁体"_s, {}, nullptr, {}, kPlain,
         [&w] {
             // Held for the whole conversion. busy() cannot be used here because these commands
             // take the dialogs as well as the editor.
             BusyCursor busy;
             toTraditionalCommand(w.editor, w.dialogs);
         }},
        {cmd::ToSimplified, u"繁体转简体"_s, {}, nullptr, {}, kPlain,
         [&w] {
             // Same pattern as the traditional-Chinese row above.
             BusyCursor busy;
             toSimplifiedCommand(w.editor, w.dialogs);
         }},
        {cmd::ChineseTaiwan, u"大陆 ⇄ 台湾"_s, {}, nullptr, {}, kCheckable,
         [] { chooseChineseRegion(ChineseRegion::Taiwan); }},
        {cmd::ChineseHongKong, u"大陆 ⇄ 香港"_s, {}, nullptr, {}, kCheckable,
         [] { chooseChineseRegion(ChineseRegion::HongKong); }},
        {cmd::Calculate, u"计算表达式"_s, keys("Ctrl+M"), icons::drawCalculate, u"计算表达式"_s, kPlain,
         [&w] { calculateExpression(w.docs, w.dialogs, w.scriptEvaluator); }},
        {cmd::CountCharacters, u"字数行数统计"_s, {}, nullptr, {}, kPlain,
         [&w] { countCharactersCommand(w.editor, w.dialogs, w.docs.currentDocument().form()); }},
        // 设置
        {cmd::Font, u"字体"_s, keys("F4"), nullptr, {}, kPlain, [&w] { chooseFont(w.settingsDialogs.font, w.editor); }},
        {cmd::DefaultFont, u"缺省字体"_s, {}, nullptr, {}, kPlain, [&e] { applyDefaultFont(e); }},
        {cmd::ZoomIn, u"放大"_s, keys("Ctrl+=", "Ctrl++"), nullptr, {}, kPlain, [&e] { e.zoomIn(); }},
        {cmd::ZoomOut, u"缩小"_s, keys("Ctrl+-"), nullptr, {}, kPlain, [&e] { e.zoomOut(); }},
        {cmd::ZoomReset, u"原始大小"_s, keys("Ctrl+0"), nullptr, {}, kPlain, [&e] { e.resetZoom(); }},
        {cmd::ReplaceNotepad, u"替换系统记事本"_s, {}, nullptr, {}, kPlain, [&w] { replaceSystemNotepad(w.dialogs); }},
        {cmd::RestoreNotepad, u"还原系统记事本"_s, {}, nullptr, {}, kPlain, [&w] { restoreSystemNotepad(w.dialogs); }},
        {cmd::WordWrap, u"自动折行"_s, {}, nullptr, {}, kCheckable, [&e] { toggleWordWrap(e); }},
        {cmd::AlwaysOnTop, u"总在最前面"_s, keys("F6"), icons::drawAlwaysOnTop, u"总在最前"_s, kCheckable,
         [&w] { toggleAlwaysOnTop(w.host); }},
        // 设置 → 文件编码
        {cmd::ReadAsGb18030, u"按 GB18030 重新读取"_s, {}, nullptr, {}, kPlain,
         [&w] { readAgainAs(w.docs, w.dialogs, Encoding::Gb18030); }},
        {cmd::ReadAsUtf8, u"按 UTF-8 重新读取"_s, {}, nullptr, {}, kPlain,
         [&w] { readAgainAs(w.docs, w.dialogs, Encoding::Utf8); }},
        {cmd::ReadAsUtf16Le, u"按 UTF-16 LE 重新读取"_s, {}, nullptr, {}, kPlain,
         [&w] { readAgainAs(w.docs, w.dialogs, Encoding::Utf16Le); }},
        {cmd::ReadAsUtf16Be, u"按 UTF-16 BE 重新读取"_s, {}, nullptr, {}, kPlain,
         [&w] { readAgainAs(w.docs, w.dialogs, Encoding::Utf16Be); }},
        {cmd::ReadAsBig5, u"按 Big5 重新读取"_s, {}, nullptr, {}, kPlain,
         [&w] { readAgainAs(w.docs, w.dialogs, Encoding::Big5); }},
        {cmd::FormGb18030, u"保存为 GB18030"_s, {}, nullptr, {}, kCheckable,
         [&w] { convertForm(w.docs, w.dialogs, {Encoding::Gb18030, false}); }},
        {cmd::FormUtf8, u"保存为 UTF-8"_s, {}, nullptr, {}, kCheckable,
         [&w] { convertForm(w.docs, w.dialogs, {Encoding::Utf8, false}); }},
        {cmd::FormUtf8Bom, u"保存为 UTF-8 (带 BOM)"_s, {}, nullptr, {}, kCheckable,
         [&w] { convertForm(w.docs, w.dialogs, {Encoding::Utf8, true}); }},
        {cmd::FormUtf16Le, u"保存为 UTF-16 LE"_s, {}, nullptr, {}, kCheckable,
         [&w] { convertForm(w.docs, w.dialogs, {Encoding::Utf16Le, true}); }},
        {cmd::FormUtf16Be, u"保存为 UTF-16 BE"_s, {}, nullptr, {}, kCheckable,
         [&w] { convertForm(w.docs, w.dialogs, {Encoding::Utf16Be, true}); }},
        {cmd::FormBig5, u"保存为 Big5"_s, {}, nullptr, {}, kCheckable,
         [&w] { convertForm(w.docs, w.dialogs, {Encoding::Big5, false}); }},
        {cmd::LineBreakCrLf, u"换行符 CRLF"_s, {}, nullptr, {}, kCheckable,
         [&w] { useLineBreak(w.docs, LineBreak::CrLf); }},
        {cmd::LineBreakLf, u"换行符 LF"_s, {}, nullptr, {}, kCheckable, [&w] { useLineBreak(w.docs, LineBreak::Lf); }},
        // 帮助
        {cmd::Help, u"帮助"_s, keys("Ctrl+H"), nullptr, {}, kPlain, [&w] { showHelp(w.settingsDialogs.help); }},
        {cmd::About, u"关于"_s, keys("Ctrl+F1"), nullptr, {}, kPlain, [&w] { showAbout(w.dialogs); }},
        // on the toolbar, and in 文件 and 编辑 for the keyboard
        {cmd::InsertLineBreak, u"插入回车"_s, {}, icons::drawInsertLineBreak, u"插入回车"_s, kPlain,
         [&e] { insertLineBreakCommand(e); }},
        {cmd::InsertSeparator, u"插入分割线"_s, keys("Ctrl+Shift+Return"), icons::drawInsertSeparator, u"插入分割线"_s,
         kPlain, [&e] { insertSeparatorCommand(e); }},
        {cmd::OpenInWordProcessor, u"在word中打开"_s, {}, icons::drawOpenInWordProcessor, u"在word中打开"_s, kPlain,
         [&w] { openInWordProcessor(w.editor, w.dialogs); }},
        {cmd::FirstTab, u"第一篇文章"_s, keys("Alt+Home"), icons::drawFirstTab, u"第一篇文章"_s, kPlain,
         [&w] { w.docs.showFirstTab(); }},
        {cmd::LastTab, u"最后一篇文章"_s, keys("Alt+End"), icons::drawLastTab, u"最后一篇文章"_s, kPlain,
         [&w] { w.docs.showLastTab(); }},
        // start-up, when the command line names a file
        {cmd::OpenFromCommandLine, {}, {}, nullptr, {}, kPlain,
         [&w] {
             // Opens the names kept in w.commandLineArgs.
             openFromCommandLine(w.docs, w.dialogs, w.commandLineArgs);
             // Emptying the list means running this command again opens nothing a second time.
             w.commandLineArgs.clear();
         }},
    };
}

// Menus in order: index 1 is 编辑, the position kEditMenu names. The vector is built once, on the
// first call, and returned by reference for the rest of the program.
const std::vector<MenuLayout>& menuTable()
{
    // In the items, kSeparator marks a dividing line, and RecentFilesMenu, ChineseRegionMenu and
    // FileFormMenu mark where a submenu from submenuTable goes. Each row with menu text is placed
    // once across these menus and the submenus; OpenFromCommandLine is in none of them.
    static const std::vector<MenuLayout> menus = {
        {u"文件(&F)"_s, {cmd::New, cmd::Open, cmd::RecentFilesMenu, cmd::Save, cmd::SaveAs, cmd::SaveAll, cmd::Reload, kSeparator,
          cmd::CloseTab, cmd::ReopenHiddenTab, cmd::NextTab, cmd::PreviousTab, cmd::FirstTab, cmd::LastTab, kSeparator,
          cmd::Print, cmd::PrintPreview, cmd::OpenInWordProcessor, kSeparator, cmd::Exit}},
        {u"编辑(&E)"_s,
         {cmd::SelectAll, kSeparator, cmd::Cut, cmd::Copy, cmd::Paste, kSeparator, cmd::Undo, cmd::Redo, cmd::Delete,
          cmd::InsertLineBreak, cmd::InsertSeparator,
          kSeparator, cmd::FindReplace, cmd::Find, cmd::FindNext, cmd::FindPrevious, cmd::GoToLine}},
        {u"工具(&T)"_s,
         {cmd::SelectAllCopy, kSeparator, cmd::DeleteBlankLines, cmd::DeleteLeadingSpaces, cmd::DeleteSameText,
          cmd::JoinSelectedLines, kSeparator, cmd::IndentFirstLines, cmd::BlankLineAfter, cmd::HardReturns, kSeparator,
          cmd::ToLower, cmd::ToUpper, cmd::ToHalfWidth, cmd::ToFullWidth, kSeparator, cmd::ToTraditional,
          cmd::ToSimplified, cmd::ChineseRegionMenu, kSeparator, cmd::Calculate,
          cmd::CountCharacters}},
        {u"设置(&S)"_s,
         {cmd::Font, cmd::DefaultFont, cmd::ZoomIn, cmd::ZoomOut, cmd::ZoomReset, kSeparator, cmd::ReplaceNotepad,
          cmd::RestoreNotepad, kSeparator, cmd::WordWrap, cmd::AlwaysOnTop, kSeparator, cmd::FileFormMenu}},
        {u"帮助(&H)"_s, {cmd::Help, kSeparator, cmd::About}},
    };
    return menus;
}

// Pairs each submenu id used in menuTable with the title and items it opens to. For the
// recent-files submenu, only a separator and the clear entry are fixed here.
const std::vector<SubmenuLayout>& submenuTable()
{
    // In the encoding submenu, separators split the read-again rows, the save-form rows and the
    // line-break rows.
    static const std::vector<SubmenuLayout> submenus = {
        {cmd::RecentFilesMenu, {u"最近的文件"_s, {kSeparator, cmd::ClearRecentFiles}}},
        {cmd::FileFormMenu,
         {u"文件编码"_s,
          {cmd::ReadAsGb18030, cmd::ReadAsUtf8, cmd::ReadAsUtf16Le, cmd::ReadAsUtf16Be, cmd::ReadAsBig5, kSeparator,
           cmd::FormGb18030, cmd::FormUtf8, cmd::FormUtf8Bom, cmd::FormUtf16Le, cmd::FormUtf16Be, cmd::FormBig5, kSeparator,
           cmd::LineBreakCrLf, cmd::LineBreakLf}}},
        {cmd::ChineseRegionMenu, {u"转换方式"_s, {cmd::ChineseTaiwan, cmd::ChineseHongKong}}},
    };
    return submenus;
}

// Lists the toolbar in position order from 0: 25 entries including separators, 18 of them buttons.
// Each button id here belongs to a row with a non-null icon, and these 18 are the only such rows.
// Adding a button therefore means giving its row an icon and tooltip and listing it here.
const std::vector<CommandId>& toolbarTable()
{
    // The trailing position comments count separators. Inserting an entry shifts every later
    // position by one.
    static const std::vector<CommandId> buttons = {
        cmd::New, cmd::Open, kSeparator,                                          // 0-2
        cmd::Save, cmd::SaveAll, kSeparator,                                      // 3-5
        cmd::Cut, cmd::Copy, cmd::Paste, kSeparator,                              // 6-9
        cmd::HardReturns, kSeparator,                                             // 10-11
        cmd::Undo, cmd::Delete, cmd::SelectAllCopy, kSeparator,                   // 12-15
        cmd::InsertLineBreak, cmd::InsertSeparator, kSeparator,                   // 16-18
        cmd::OpenInWordProcessor, cmd::Calculate, cmd::AlwaysOnTop, kSeparator,   // 19-22
        cmd::FirstTab, cmd::LastTab,                                              // 23-24
    };
    return buttons;
}
