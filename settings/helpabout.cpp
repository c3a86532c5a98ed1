/*
 * Builds the texts of the help menu and shows them: the help window gets numbered paragraphs
 * joined by blank lines, and the about box gets a fixed block of lines. Neither text depends on
 * any state, so each call builds the same result.
 */
#include "helpabout.h"

#include "dialogs.h"
#include "helpwindow.h"
#include "qtext.h"

#include <array>

Text helpText()
{
    // Nine paragraphs: the title, items 1 to 7 and the date.
    static const std::array<const char*, 9> paragraphs = {
        "【Qirun高级记事本 简单说明】",
        "    1、这是一个用Kelvo编写的多页面记事本。可以同时打开任意多个文本文档。比Windows记事本功能强大n倍，是系统记事本的最佳替代品。 ",
        "    2、可以通过对话框选中多个文本文件同时打开；支持拖放打开方式，可以同时选中多个文本文档，拖到窗口上编辑框以外的任意位置即可。",
        "    3、如果你执行了替换系统记事本功能，那么，在文件夹中双击一个文本文件也可以用Qirun高级记事本打开。",
        "    4、双击文档标题可以关闭(隐藏)当前文档。点击工具栏上的左右箭头可以切换到所有打开文档的第一个文档或最后一个文档。",
        "    5、可以自动取首行做文件名；可以在WORD中打开当前文档；可以在文档中的任意位置计算表达式。",
        "    6、强大的编辑功能：可以插入分割线；可以删除所有行首空格，也可以首行缩进等等。其中最有特色的一个功能就是可以将文本保存为带分行符的文本格式（行末插入硬回车，即工具栏上的小旗图标），你可以通过改变窗口宽度来改变文本行的宽度。其他所有编辑功能都在工具菜单下。",
        "    7、其他功能都在菜单上了。绿色免费软件，没有任何功能限制。但不得用于商业用途。如果有好的建议，请和作者联系。",
        "    2007.5.27",
    };
    Text t;
    for (const char* p : paragraphs) {
        // The break goes only between paragraphs, so the text neither starts nor ends with a blank
        // line. Two CR LF pairs make each blank line, matching the CR LF line ends the editor's
        // text uses.
        if (!t.empty())
            t += "\r\n\r\n";
        t += textFromUtf8(p);
    }
    return t;
}

Text aboutText()
{
    // Lines end in CR LF here too, as in the help text.
    return textFromUtf8("Qirun高级记事本v1.2\r\n"
                        "\r\n"
                        "设计：Qirun记事本开发组\r\n"
                        "https://qirun-notepad.example.org\r\n"
                        "信箱：team@qirun-notepad.example.org");
}

void showHelp(HelpWindow& window) { window.exec(helpText()); }

void showAbout(Dialogs& dialogs) { dialogs.message(aboutText(), textFromUtf8("关于……")); }
