#pragma once
// Replace every occurrence of one text by another, in the selection when
// there is one and otherwise in the whole document. Both texts come from one
// line of input, separated by a half-width space.
#include "text.h"

class Editor;
class InputBox;

struct ReplaceRequest {
    Text find;         // empty: nothing is replaced
    Text replacement;
};

// Cuts the answer at its first half-width space: what follows it, further
// spaces included, is the replacement. Without a space, or with one in front,
// the text to find is empty.
ReplaceRequest parseReplaceAnswer(std::string_view answer);

// The three-line question the command asks.
Text findReplacePrompt();

// Asks, then replaces in one undo step. A cancelled question does nothing
// at all, and a replacement that changes nothing leaves the document as it
// was (the caret moves all the same).
void findReplaceCommand(Editor& e, InputBox& box);
