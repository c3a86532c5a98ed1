/*
 * Splits the arguments into one action and a list of files, and supplies the texts printed for
 * help, version and a refused option.
 */
#include "commandline.h"

CommandLine parseCommandLine(const std::vector<std::string>& args)
{
    CommandLine c;
    // Cleared by the first "--". From then on every argument is a file name, including a second
    // "--" or "--help".
    bool options = true;
    for (const std::string& a : args) {
        if (options && a == "--") {
            options = false;
        } else if (options && a == "--help") {
            // --help and --version stop the scan at once, so later arguments are never read; files
            // collected before them stay in c.files.
            c.action = CommandLine::Action::Help;
            return c;
        } else if (options && a == "--version") {
            c.action = CommandLine::Action::Version;
            return c;
        } else if (options && a.size() > 1 && a[0] == '-') {
            c.action = CommandLine::Action::Refuse;
            c.refused = a;
            return c;
        } else {
            c.files.push_back(a);
        }
    }
    return c;
}

std::string usageText()
{
    return "用法：qirun-notepad [选项] [文件...]\n"
           "打开文本文件编辑，每个文件一个标签页。\n"
           "\n"
           "选项：\n"
           "  --help     显示本帮助并退出\n"
           "  --version  显示版本并退出\n"
           "  --         其后的参数都是文件名（文件名以 - 开头时用它）\n";
}

std::string versionText() { return "Qirun高级记事本 1.2\n"; }

std::string refusalText(const std::string& option)
{
    // The option is inserted exactly as it was given.
    return "qirun-notepad：未知选项 " + option + "\n请用 qirun-notepad --help 查看用法。\n";
}
