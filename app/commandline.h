#pragma once
// The program's command line: options first, then the files to open.
//   --help       the usage, in Chinese, and exit 0
//   --version    the name and version, and exit 0
//   --           what follows are file names, even when they begin with '-'
// Any other argument that begins with '-' before "--" is refused (exit 2).
// Read before the window exists, so --help and --version need no display.
#include <string>
#include <vector>

struct CommandLine {
    enum class Action { Run, Help, Version, Refuse };
    Action action = Action::Run;
    std::vector<std::string> files;  // as given, native bytes
    std::string refused;             // the option that was not understood
};

CommandLine parseCommandLine(const std::vector<std::string>& args);

// What --help and --version print, and the line for a refused option
// (UTF-8, for the terminal).
std::string usageText();
std::string versionText();
std::string refusalText(const std::string& option);
