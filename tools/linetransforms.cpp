#include "linetransforms.h"

#include "busy.h"
#include "editor.h"
#include "fileprogress.h"
#include "linebreak.h"
#include "qtext.h"
#include "statusbar.h"
#include "window.h"

#include <QWidget>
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

namespace {

// The offset in a text of the offset k in the same text with CR LF breaks;
// k must not fall between a CR that was added and its LF.
std::size_t offsetWithOwnBreaks(std::string_view in, std::size_t k)
{
    std::size_t o = 0, c = 0;  // the same place in either
    for (std::size_t lf = in.find('\n'); lf != std::string_view::npos; lf = in.find('\n', o)) {
        if (k <= c + (lf - o))
            break;
        const bool added = lf == 0 || in[lf - 1] != '\r';
        c += lf - o + (added ? 2 : 1);
        o = lf + 1;
    }
    return o + (k - c);
}

}  // namespace

PartRewrite deletingAcrossLines(std::string pattern, std::string newBreak, std::shared_ptr<std::atomic<bool>> found)
{
    return PartRewrite([pattern = std::move(pattern), newBreak = std::move(newBreak),
                        found = std::move(found)](std::string_view in, bool last, std::string& out) {
        const Text crlf = withLineBreaks(in, "\r\n");
        // As replacingParts: only matches that begin before the line holding
        // the last place one could begin and still end in the part are sure;
        // the rest is read again with the next part, from a line's start.
        std::size_t sure = crlf.size();
        if (!last) {
            const std::size_t lf =
                pattern.size() > crlf.size() ? std::string_view::npos : crlf.rfind('\n', crlf.size() - pattern.size());
            sure = lf == std::string_view::npos ? 0 : lf + 1;
        }
        Text kept;
        kept.reserve(crlf.size());
        const std::size_t k = replaceMatches(crlf, pattern, {}, sure, kept);
        if (found && kept.size() < k)
            *found = true;
        out += withLineBreaks(kept, newBreak);
        return offsetWithOwnBreaks(in, k);
    });
}

PartRewrite hardReturnParts(std::string newBreak)
{
    return PartRewrite(
        [newBreak = std::move(newBreak)](std::string_view in, bool last, std::string& out) {
            Text lines;
            lines.reserve(in.size() + 1);
            std::size_t from = 0;
            for (std::size_t lf = in.find('\n'); lf != std::string_view::npos; lf = in.find('\n', from)) {
                const std::size_t end = lf > from && in[lf - 1] == '\r' ? lf - 1 : lf;
                lines += trimEnd(in.substr(from, end - from));
                lines += '\n';
                from = lf + 1;
            }
            // The last line, empty or not, ends in a break as well (a part
            // but the last ends after an LF).
            if (last) {
                lines += trimEnd(in.substr(from));
                lines += '\n';
            }
            out += withLineBreaks(lines, newBreak);
            return in.size();
        },
        true);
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
    // each occurrence take, and once one is removed every break is written
    // in the document's form. Whether there is one is known first, so that
    // a text without any stays as it is; then a part at a time.
    const Text find = withLineBreaks(pattern, "\r\n");
    if (find.back() != '\r') {
        const auto found = std::make_shared<std::atomic<bool>>(false);
        const PartRewrite seek = inCodePage(deletingAcrossLines(find, "\r\n", found), e.codePage());
        // Seeking writes nothing: the text goes out as it came in.
        const PartRewrite unchanged([&seek](std::string_view in, bool last, std::string& out) {
            std::string ignored;
            const std::size_t taken = seek(in, last, ignored);
            out.append(in.substr(0, taken));
            return taken;
        });
        const TextStore::Frozen frozen = e.store().freeze();
        bool stopped = false;
        const bool sought = runLongWork(e.viewport()->window(), frozen.size(), [&](const KeepGoing& keepGoing) {
            rewriteInParts(frozen, 0, frozen.size(), unchanged, [](PartEdit&&) {}, [&](std::size_t done) {
                stopped = !keepGoing(done);
                return !stopped && !*found;
            });
            return !stopped;
        });
        if (!sought)
            return;
        if (*found)
            e.rewriteContentInParts(deletingAcrossLines(find, Text(e.lineBreakForm())));
        else
            e.moveCaretToEnd();
        return;
    }
    // A pattern ending in a CR may end inside a break written CR LF: the
    // whole text at once.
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
    if (!e.autoWrap()) {
        // Wrap off, the display lines are the logical lines: a long text
        // goes a part at a time, without laying out any of it.
        if (e.rewriteContentInParts(hardReturnParts(Text(e.lineBreakForm()))))
            window.setWidth(window.width() + 30);
        return;
    }
    {
        // Laying out a long text takes seconds: the busy pointer, and the
        // progress bar while the paragraphs are laid out.
        FileProgress progress(status);
        // The wrap as shown now, before the text or the width changes.
        e.rewriteContent(e.heldBytes(withLineBreaks(hardReturnText(e.displayLines(progress.report())), e.lineBreakForm())));
    }
    window.setWidth(window.width() + 30);
}
