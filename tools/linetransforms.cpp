#include "linetransforms.h"

#include "editor.h"
#include "fileprogress.h"
#include "linebreak.h"
#include "qtext.h"
#include "statusbar.h"
#include "window.h"

#include <algorithm>

namespace {

// A line and the break that ends it ("" for a last line without one).
struct Line {
    std::string_view text;
    std::string_view lineBreak;
};

// Calls f for each line of t. An LF is never part of a character, so plain
// byte search finds the breaks; an empty rest after the last break is no
// line.
template <class F>
void forEachLine(std::string_view t, F f)
{
    std::size_t from = 0;
    while (from < t.size()) {
        const std::size_t lf = t.find('\n', from);
        if (lf == std::string_view::npos) {
            f(Line{t.substr(from), {}});
            return;
        }
        const std::size_t end = lf > from && t[lf - 1] == '\r' ? lf - 1 : lf;
        f(Line{t.substr(from, end - from), t.substr(end, lf + 1 - end)});
        from = lf + 1;
    }
}

// Kept lines, each ended by its own break or, for the last, newBreak; trim
// decides what of a kept line stays.
template <class Trim>
Text keepLongLines(std::string_view t, std::string_view newBreak, Trim trim)
{
    Text out;
    out.reserve(t.size() + newBreak.size());  // at most one break is added, after the last line
    forEachLine(t, [&](const Line& line) {
        if (line.text.size() < 2)
            return;
        out += trim(line.text);
        out += line.lineBreak.empty() ? newBreak : line.lineBreak;
    });
    return out;
}

// Each line followed by what withBreak gives for its break.
template <class WithBreak>
Text rewriteBreaks(std::string_view t, std::size_t grows, WithBreak withBreak)
{
    Text out;
    out.reserve(t.size() + grows);
    forEachLine(t, [&](const Line& line) {
        out += line.text;
        if (!line.lineBreak.empty())
            withBreak(out, line.lineBreak);
    });
    return out;
}

std::size_t breakCount(std::string_view t) { return std::size_t(std::count(t.begin(), t.end(), '\n')); }

}  // namespace

Text deleteBlankLines(std::string_view t, std::string_view newBreak)
{
    return keepLongLines(t, newBreak, [](std::string_view line) { return line; });
}

Text deleteLeadingSpaces(std::string_view t, std::string_view newBreak)
{
    return keepLongLines(t, newBreak, [](std::string_view line) { return trimBoth(line); });
}

Text deleteSameText(std::string_view t, std::string_view pattern) { return replaceText(t, pattern, ""); }

Text joinLines(std::string_view t)
{
    return rewriteBreaks(t, 0, [](Text&, std::string_view) {});
}

Text indentFirstLines(std::string_view t)
{
    return rewriteBreaks(t, 4 * breakCount(t), [](Text& out, std::string_view lineBreak) {
        out += lineBreak;
        out += "    ";
    });
}

Text blankLineAfter(std::string_view t)
{
    return rewriteBreaks(t, 2 * breakCount(t), [](Text& out, std::string_view lineBreak) {
        out += lineBreak;
        out += lineBreak;
    });
}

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

// Each rewrite below changes lines on their own (a part of the text ends
// after a line break), so a long text goes a part at a time.

void deleteBlankLinesCommand(Editor& e)
{
    e.rewriteContentInParts(
        wholeParts([newBreak = Text(e.lineBreakForm())](std::string_view t) { return deleteBlankLines(t, newBreak); }));
}

void deleteLeadingSpacesCommand(Editor& e)
{
    e.rewriteContentInParts(wholeParts(
        [newBreak = Text(e.lineBreakForm())](std::string_view t) { return deleteLeadingSpaces(t, newBreak); }));
}

void deleteSameTextCommand(Editor& e)
{
    const Text pattern = e.asText(e.selectedBytes());
    if (pattern.find('\n') == Bytes::npos) {
        e.rewriteContentInParts(replacingParts(pattern, {}));
        return;
    }
    // A selection across lines matches its text whatever form the breaks of
    // each occurrence take; the lines the deletions touch are written anew.
    const Text before = e.content();
    const Text result = deleteSameText(before, withLineBreaks(pattern, "\r\n"));
    e.rewriteContent(result == before ? e.contentBytes() : e.heldBytes(withLineBreaks(result, e.lineBreakForm())));
}

void joinSelectedLinesCommand(Editor& e) { e.rewriteSelectionInParts(wholeParts(joinLines)); }

// The caret ends at the end: the user carries on typing after the indented
// text.
void indentFirstLinesCommand(Editor& e) { e.rewriteContentInParts(wholeParts(indentFirstLines)); }

void blankLineAfterCommand(Editor& e) { e.rewriteContentInParts(wholeParts(blankLineAfter)); }

void hardReturnsCommand(Editor& e, StatusBar& status, HostWindow& window)
{
    status.setPanelText(1, textFromUtf8("可以通过改变窗口的宽度增加或减少文本行的字数。"));
    {
        // Laying out a long text takes seconds: the busy pointer, and the
        // progress bar while the paragraphs are laid out.
        FileProgress progress(status);
        // The wrap as shown now, before the text or the width changes.
        e.rewriteContent(e.heldBytes(withLineBreaks(hardReturnText(e.displayLines(progress.report())), e.lineBreakForm())));
    }
    window.setWidth(window.width() + 30);
}
