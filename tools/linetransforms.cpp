#include "linetransforms.h"

#include "editor.h"
#include "fileprogress.h"
#include "lines.h"
#include "qtext.h"
#include "statusbar.h"
#include "window.h"

namespace {

constexpr std::string_view kCrLf = "\r\n";

// Kept lines, each ended by "\r\n"; trim decides what of a kept line stays.
template <class Trim>
Text keepLongLines(std::string_view t, Trim trim)
{
    Text out;
    out.reserve(t.size() + 2);  // at most one "\r\n" is added, after the last line
    for (const std::string_view line : CrLfLines(t)) {
        if (line.size() < 2)
            continue;
        out += trim(line);
        out += kCrLf;
    }
    return out;
}

}  // namespace

Text deleteBlankLines(std::string_view t)
{
    return keepLongLines(t, [](std::string_view line) { return line; });
}

Text deleteLeadingSpaces(std::string_view t)
{
    return keepLongLines(t, [](std::string_view line) { return trimBoth(line); });
}

Text deleteSameText(std::string_view t, std::string_view pattern) { return replaceText(t, pattern, ""); }

Text joinLines(std::string_view t) { return replaceText(t, kCrLf, ""); }

Text indentFirstLines(std::string_view t) { return replaceText(t, kCrLf, "\r\n    "); }

Text blankLineAfter(std::string_view t) { return replaceText(t, kCrLf, "\r\n\r\n"); }

Text hardReturnText(const TextList& displayLines)
{
    std::size_t size = 0;
    for (const Text& line : displayLines)
        size += line.size() + 1;
    Text out;
    out.reserve(size);
    for (const Text& line : displayLines) {
        out += trimEnd(line);
        out += '\n';
    }
    return out;
}

void deleteBlankLinesCommand(Editor& e) { e.setContent(deleteBlankLines(e.content())); }

void deleteLeadingSpacesCommand(Editor& e) { e.setContent(deleteLeadingSpaces(e.content())); }

void deleteSameTextCommand(Editor& e)
{
    const Text pattern = e.selectedText();
    e.setContent(deleteSameText(e.content(), pattern));
}

void joinSelectedLinesCommand(Editor& e) { e.setSelectedText(joinLines(e.selectedText())); }

void indentFirstLinesCommand(Editor& e)
{
    e.setContent(indentFirstLines(e.content()));
    e.moveCaretToEnd();  // the user carries on typing after the indented text
}

void blankLineAfterCommand(Editor& e) { e.setContent(blankLineAfter(e.content())); }

void hardReturnsCommand(Editor& e, StatusBar& status, HostWindow& window)
{
    status.setPanelText(1, textFromUtf8("可以通过改变窗口的宽度增加或减少文本行的字数。"));
    {
        // Laying out a long text takes seconds: the busy pointer, and the
        // progress bar while the paragraphs are laid out.
        FileProgress progress(status);
        // The wrap as shown now, before the text or the width changes.
        e.setContent(hardReturnText(e.displayLines(progress.report())));
    }
    window.setWidth(window.width() + 30);
}
