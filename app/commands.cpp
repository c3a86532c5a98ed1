#include "commands.h"

using namespace Qt::Literals::StringLiterals;

const std::vector<CommandSpec>& commandTable()
{
    static const std::vector<CommandSpec> table = {
        {"new", u"新建"_s, QKeySequence(u"Ctrl+N"_s), u"新建"_s},
        {"open", u"打开"_s, QKeySequence(u"Ctrl+O"_s), u"打开"_s},
        {"save", u"保存"_s, QKeySequence(u"Ctrl+S"_s), u"保存"_s},
        {"saveAs", u"另存为"_s, {}, {}},
        {"saveAll", u"全部保存"_s, QKeySequence(u"F2"_s), u"全部保存"_s},
        {"exit", u"退出"_s, QKeySequence(u"Ctrl+Q"_s), {}},
        {"selectAll", u"全选"_s, QKeySequence(u"Ctrl+A"_s), {}},
        {"cut", u"剪切"_s, QKeySequence(u"Ctrl+X"_s), u"剪切"_s},
        {"copy", u"复制"_s, QKeySequence(u"Ctrl+C"_s), u"复制"_s},
        {"paste", u"粘贴"_s, QKeySequence(u"Ctrl+V"_s), u"粘贴"_s},
        {"undo", u"撤销"_s, QKeySequence(u"Ctrl+Z"_s), u"撤销"_s},
        {"delete", u"删除"_s, QKeySequence(u"Ctrl+D"_s), u"删除"_s},
        {"findReplace", u"寻找替换"_s, QKeySequence(u"Ctrl+F"_s), {}},
        {"selectAllCopy", u"全选并复制到剪贴板"_s, QKeySequence(u"Ctrl+B"_s), u"全选并复制到剪贴板"_s},
        {"deleteBlankLines", u"删除全部空行"_s, QKeySequence(u"Ctrl+L"_s), {}},
        {"deleteLeadingSpaces", u"删除所有行首空格"_s, QKeySequence(u"Ctrl+K"_s), {}},
        {"deleteSameText", u"删除同类字符"_s, QKeySequence(u"Ctrl+W"_s), {}},
        {"joinSelectedLines", u"删除选中段落中的换行符"_s, {}, {}},
        {"indentFirstLines", u"首行缩进"_s, QKeySequence(u"F7"_s), {}},
        {"blankLineAfter", u"段后插入空行"_s, QKeySequence(u"F8"_s), {}},
        {"hardReturns", u"行末插入硬回车"_s, QKeySequence(u"F9"_s), u"行末插入硬回车"_s},
        {"toLower", u"大写转小写"_s, {}, {}},
        {"toUpper", u"小写转大写"_s, {}, {}},
        {"toHalfWidth", u"全角转半角"_s, {}, {}},
        {"toFullWidth", u"半角转全角"_s, QKeySequence(u"F10"_s), {}},
        {"calculate", u"计算表达式"_s, QKeySequence(u"Ctrl+M"_s), u"计算表达式"_s},
        {"countCharacters", u"字数行数统计"_s, {}, {}},
        {"font", u"字体"_s, QKeySequence(u"F4"_s), {}},
        {"defaultFont", u"缺省字体"_s, {}, {}},
        {"replaceNotepad", u"替换系统记事本"_s, {}, {}},
        {"restoreNotepad", u"还原系统记事本"_s, {}, {}},
        {"wordWrap", u"自动折行"_s, {}, {}},
        {"alwaysOnTop", u"总在最前面"_s, QKeySequence(u"F6"_s), u"总在最前"_s},
        {"help", u"帮助"_s, QKeySequence(u"Ctrl+H"_s), {}},
        {"about", u"关于"_s, QKeySequence(u"Ctrl+F1"_s), {}},
        // Toolbar only.
        {"insertLineBreak", u"插入回车"_s, {}, u"插入回车"_s},
        {"insertSeparator", u"插入分割线"_s, {}, u"插入分割线"_s},
        {"openInWordProcessor", u"在word中打开"_s, {}, u"在word中打开"_s},
        {"firstTab", u"第一篇文章"_s, {}, u"第一篇文章"_s},
        {"lastTab", u"最后一篇文章"_s, {}, u"最后一篇文章"_s},
    };
    return table;
}

const std::vector<MenuSpec>& menuTable()
{
    static const std::vector<MenuSpec> menus = {
        {u"文件(&F)"_s, {"new", "open", "save", "saveAs", "saveAll", "-", "exit"}},
        {u"编辑(&E)"_s, {"selectAll", "-", "cut", "copy", "paste", "-", "undo", "delete", "-", "findReplace"}},
        {u"工具(&T)"_s,
         {"selectAllCopy", "-", "deleteBlankLines", "deleteLeadingSpaces", "deleteSameText", "joinSelectedLines", "-",
          "indentFirstLines", "blankLineAfter", "hardReturns", "-", "toLower", "toUpper", "toHalfWidth", "toFullWidth",
          "-", "calculate", "countCharacters"}},
        {u"设置(&S)"_s, {"font", "defaultFont", "-", "replaceNotepad", "restoreNotepad", "-", "wordWrap", "alwaysOnTop"}},
        {u"帮助(&H)"_s, {"help", "-", "about"}},
    };
    return menus;
}

const std::vector<const char*>& toolbarTable()
{
    static const std::vector<const char*> buttons = {
        "new",    "open",   "-",      "save",          "saveAll",         "-",
        "cut",    "copy",   "paste",  "-",             "hardReturns",     "-",
        "undo",   "delete", "selectAllCopy", "-",      "insertLineBreak", "insertSeparator",
        "-",      "openInWordProcessor", "calculate", "alwaysOnTop", "-", "firstTab", "lastTab",
    };
    return buttons;
}
