#pragma once
// Finding a text and going to its next or previous occurrence (查找下一个,
// 查找上一个, the find bar's buttons), replacing matches, and going to a line
// (转到行). A match is selected and scrolled into view, so typing replaces
// it; a miss or a search that went round the end is told in the status bar,
// never in a box.
#include "search.h"
#include "text.h"

class Dialogs;
class DocumentTabs;
class Editor;
class InputBox;

// The text sought last, for the whole window: finding again does not ask.
// The find bar sets its switches; the question of 查找下一个 asks with the
// smart case rule and no whole words.
struct FindMemory {
    Text sought;
    CaseRule rule = CaseRule::Smart;
    bool wholeWord = false;
    bool noteShown = false;  // the file panel shows a note of the last search
};

// The text sought as the editor's text is held (its code page).
SearchPattern patternFor(const FindMemory& memory, const Editor& e);

// Whole words only, where the memory asks for them, judged in store.
MatchFilter matchFilter(const FindMemory& memory, const TextStore& store);

enum class FindDirection { Forward, Backward };

// Finds the text sought last, forward from the end of the selection or
// backward from its start; asks first when nothing was sought yet.
void findAgainCommand(DocumentTabs& docs, InputBox& box, FindMemory& memory, FindDirection direction);

// Finds the text sought, as findAgainCommand does, never asking.
void findSought(DocumentTabs& docs, FindMemory& memory, FindDirection direction);
// When the selection is a match of the text sought, it becomes replacement;
// then the next match is found and selected. One undo step.
void replaceSelectedMatch(DocumentTabs& docs, FindMemory& memory, std::string_view replacement);
// Every match of the text sought in the document becomes replacement, in
// one undo step; the caret stays where it was among the text around it. The
// status bar says how many ("已替换 12 处"). The number replaced.
long replaceAllMatches(DocumentTabs& docs, FindMemory& memory, std::string_view replacement);

// The answer to 转到行.
struct LineAnswer {
    enum Kind { Line, Empty, NotANumber, OutOfRange } kind;
    long line;  // from 1, for Line and OutOfRange (0 when too long to hold)
};
// Digits, half- or full-width, with spaces around them allowed.
LineAnswer parseLineAnswer(std::string_view answer, long lineCount);
Text goToLinePrompt(long lineCount);
// Asks for a line number and puts the caret at the start of that line, the
// line in the middle of the view; an answer that is not a line of the
// document says so and asks again.
void goToLineCommand(Editor& e, InputBox& box, Dialogs& dialogs);
