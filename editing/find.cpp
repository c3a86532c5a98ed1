#include "find.h"

#include "busy.h"
#include "dialogs.h"
#include "editor.h"
#include "inputbox.h"
#include "qtext.h"
#include "search.h"
#include "statusbar.h"
#include "tabs.h"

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
    memory.sought = answer;
    return true;
}

// The file panel carries the outcome while it is news; a plain find puts the
// file's path back after a note.
void note(DocumentTabs& docs, FindMemory& memory, const Text& text)
{
    docs.status.setPanelText(1, text);
    memory.noteShown = true;
}

void findSought(DocumentTabs& docs, FindMemory& memory, FindDirection direction)
{
    Editor& e = docs.editor;
    BusyCursor busy;  // a long text takes a while
    const TextStore& text = e.store();
    const Editor::ByteRange selection = e.selectionBytes();
    const SearchPattern pattern(memory.sought);
    const auto hit = direction == FindDirection::Forward ? findNext(text, pattern, selection.end)
                                                         : findPrevious(text, pattern, selection.start);
    if (!hit) {
        note(docs, memory, textFromUtf8("找不到：") + memory.sought);
        return;
    }
    e.selectBytes(hit->offset, pattern.size());
    if (hit->wrapped) {
        note(docs, memory, textFromUtf8(direction == FindDirection::Forward ? "已从文档开头继续查找"
                                                                            : "已从文档末尾继续查找"));
    } else if (memory.noteShown) {
        docs.status.setPanelText(1, filePanelText(docs.table.currentPath));
        memory.noteShown = false;
    }
}

}  // namespace

void findCommand(DocumentTabs& docs, InputBox& box, FindMemory& memory)
{
    if (askSought(box, memory, docs.editor))
        findSought(docs, memory, FindDirection::Forward);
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
