#pragma once
// Finding a text and going to its next or previous occurrence (查找...,
// 查找下一个, 查找上一个) and going to a line (转到行). A match is selected
// and scrolled into view, so typing replaces it; a miss or a search that went
// round the end is told in the status bar, never in a box.
#include "text.h"

class Dialogs;
class DocumentTabs;
class Editor;
class InputBox;

// The text sought last, for the whole window: finding again does not ask.
struct FindMemory {
    Text sought;
    bool noteShown = false;  // the file panel shows a note of the last search
};

enum class FindDirection { Forward, Backward };

// Asks for the text to find (any text, spaces included), then finds it
// forward from the caret. A cancel or an empty answer does nothing.
void findCommand(DocumentTabs& docs, InputBox& box, FindMemory& memory);
// Finds the text sought last, forward from the end of the selection or
// backward from its start; asks first when nothing was sought yet.
void findAgainCommand(DocumentTabs& docs, InputBox& box, FindMemory& memory, FindDirection direction);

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
