#include "find.h"

#include "busy.h"
#include "dialogs.h"
#include "editor.h"
#include "inputbox.h"
#include "qtext.h"
#include "search.h"
#include "statusbar.h"
#include "tabs.h"
#include "wordbreaks.h"

#include <algorithm>

namespace {

// The field starts with the selection when it is part of one line, and
// otherwise with the text sought last.
bool askSought(InputBox& box, FindMemory& memory, const Editor& editor)
{
    Text selected = editor.hasSelection() ? editor.selectedText() : Text();
    if (selected.find_first_of("\r\n") != Text::npos)
        selected.clear();
    Text answer;
    if (!box.ask(textFromUtf8("要查找的内容："), textFromUtf8("查找"), answer, selected.empty() ? memory.sought : selected) ||
        answer.empty())
        return false;
    memory = {answer, CaseRule::Smart, false, memory.noteShown};
    return true;
}

// The file panel carries the outcome while it is news; a plain find puts the
// file's path back after a note.
void note(DocumentTabs& docs, FindMemory& memory, const Text& text)
{
    docs.status.setPanelText(1, text);
    memory.noteShown = true;
}

// The note goes once the outcome is no longer news.
void clearNote(DocumentTabs& docs, FindMemory& memory)
{
    if (memory.noteShown) {
        docs.status.setPanelText(1, filePanelText(docs.table.currentPath));
        memory.noteShown = false;
    }
}

}  // namespace

SearchPattern patternFor(const FindMemory& memory, const Editor& e)
{
    return SearchPattern(e.heldBytes(memory.sought), memory.rule, e.codePage());
}

MatchFilter matchFilter(const FindMemory& memory, const TextStore& store)
{
    if (!memory.wholeWord)
        return {};
    return [&store](std::size_t at, std::size_t length) { return isWholeWord(store, at, length); };
}

void findSought(DocumentTabs& docs, FindMemory& memory, FindDirection direction)
{
    Editor& e = docs.editor;
    if (memory.sought.empty())
        return;
    BusyCursor busy;  // a long text takes a while
    const TextStore& text = e.store();
    const Editor::ByteRange selection = e.selectionBytes();
    const SearchPattern pattern = patternFor(memory, e);
    const MatchFilter filter = matchFilter(memory, text);
    const auto hit = direction == FindDirection::Forward ? findNext(text, pattern, selection.end, filter)
                                                         : findPrevious(text, pattern, selection.start, filter);
    if (!hit) {
        note(docs, memory, textFromUtf8("找不到：") + memory.sought);
        return;
    }
    e.selectBytes(hit->offset, pattern.size());
    if (hit->wrapped) {
        note(docs, memory, textFromUtf8(direction == FindDirection::Forward ? "已从文档开头继续查找"
                                                                            : "已从文档末尾继续查找"));
    } else {
        clearNote(docs, memory);
    }
}

void replaceSelectedMatch(DocumentTabs& docs, FindMemory& memory, std::string_view replacement)
{
    Editor& e = docs.editor;
    if (memory.sought.empty())
        return;
    const Editor::ByteRange selection = e.selectionBytes();
    const SearchPattern pattern = patternFor(memory, e);
    const auto hit = findNext(e.store(), pattern, selection.start, matchFilter(memory, e.store()));
    if (hit && !hit->wrapped && hit->offset == selection.start && selection.end - selection.start == pattern.size()) {
        const Bytes with = e.heldBytes(replacement);
        const std::size_t after = selection.start + with.size();
        e.replaceBytes(selection.start, selection.end, with, after, after);
    }
    findSought(docs, memory, FindDirection::Forward);
}

long replaceAllMatches(DocumentTabs& docs, FindMemory& memory, std::string_view replacement)
{
    Editor& e = docs.editor;
    if (memory.sought.empty())
        return 0;
    BusyCursor busy;  // a long text takes a while
    const TextStore& text = e.store();
    const SearchPattern pattern = patternFor(memory, e);
    std::vector<std::size_t> found;
    MatchScan scan(text, pattern, 0, matchFilter(memory, text));
    while (scan.advance(text.size(), [&found](std::size_t at) {
        found.push_back(at);
        return true;
    })) {
    }
    if (found.empty()) {
        note(docs, memory, textFromUtf8("找不到：") + memory.sought);
        return 0;
    }
    // Where an end of the selection lands: among the same text as before,
    // or after the replacement of a match it was inside.
    const Bytes with = e.heldBytes(replacement);
    const std::size_t m = pattern.size(), count = found.size();
    const auto mapped = [&found, m, n = with.size()](std::size_t x) {
        const auto after = std::upper_bound(found.begin(), found.end(), x);
        const std::size_t before = std::size_t(after - found.begin());  // matches starting at or before x
        if (before == 0)
            return x;
        const std::size_t last = found[before - 1];
        const std::size_t shifted = last + (before - 1) * n - (before - 1) * m;
        if (x == last)
            return shifted;
        return x < last + m ? shifted + n : x - before * m + before * n;
    };
    // Only the stretch from the first match to the end of the last changes,
    // a part at a time; each part replaces the matches found in it, and
    // one that runs on past the part's end starts the next part.
    const std::size_t from = found.front(), to = found.back() + m;
    const PartRewrite rewrite = [&found, m, with, next = std::size_t(0),
                                 at = from](std::string_view in, bool last, std::string& out) mutable {
        std::size_t copied = 0;
        for (; next < found.size() && found[next] + m <= at + in.size(); ++next) {
            const std::size_t q = found[next] - at;
            out.append(in.substr(copied, q - copied));
            out += with;
            copied = q + m;
        }
        const std::size_t taken = !last && next < found.size() && found[next] < at + in.size() ? found[next] - at : in.size();
        out.append(in.substr(copied, taken - copied));
        at += taken;
        return taken;
    };
    if (!e.rewriteRangeInParts(from, to, rewrite, mapped))
        return 0;
    note(docs, memory, textFromUtf8("已替换 ") + numberToText(long(count)) + textFromUtf8(" 处"));
    return long(count);
}

void findAgainCommand(DocumentTabs& docs, InputBox& box, FindMemory& memory, FindDirection direction)
{
    if (memory.sought.empty() && !askSought(box, memory, docs.editor))
        return;
    findSought(docs, memory, direction);
}

LineAnswer parseLineAnswer(std::string_view answer, long lineCount)
{
    const Text digits = trimBoth(toHalfWidth(answer));
    if (digits.empty())
        return {LineAnswer::Empty, 0};
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {LineAnswer::NotANumber, 0};
    // Past this many digits no document has the line.
    if (digits.size() > 15)
        return {LineAnswer::OutOfRange, 0};
    const long line = std::stol(digits);
    if (line < 1 || line > lineCount)
        return {LineAnswer::OutOfRange, line};
    return {LineAnswer::Line, line};
}

Text goToLinePrompt(long lineCount)
{
    return textFromUtf8("行号（1 - ") + numberToText(lineCount) + textFromUtf8("）：");
}

void goToLineCommand(Editor& e, InputBox& box, Dialogs& dialogs)
{
    const long lines = e.logicalLineCount();
    const Text range = textFromUtf8("请输入 1 到 ") + numberToText(lines) + textFromUtf8(" 之间的行号。");
    Text answer;
    // An answer that is no line of the document is said, then asked again
    // with the answer in the field to be mended.
    while (box.ask(goToLinePrompt(lines), textFromUtf8("转到行"), answer, answer)) {
        const LineAnswer a = parseLineAnswer(answer, lines);
        switch (a.kind) {
        case LineAnswer::Line:
            e.goToLine(a.line - 1);
            return;
        case LineAnswer::Empty:
            return;
        case LineAnswer::NotANumber:
            dialogs.message(textFromUtf8("不是行号：") + answer + "\r\n" + range, textFromUtf8("转到行"));
            break;
        case LineAnswer::OutOfRange:
            dialogs.message(textFromUtf8("文档共 ") + numberToText(lines) + textFromUtf8(" 行，没有这一行。") + "\r\n" +
                                range,
                            textFromUtf8("转到行"));
            break;
        }
    }
}
