#pragma once
// The character and line count of the selection or the whole text.
#include "text.h"

class Dialogs;
class Editor;

// The number of CR LF pairs in t; a lone CR or LF does not count.
long countLineBreaks(std::string_view t);
// The message box text for the two figures.
Text countReport(long characters, long lines);

// Without a selection the characters are the text's bytes; with one they are
// the editor's own count of the selection (one per character and per line
// break). Lines are the line breaks plus one.
void countCharactersCommand(Editor& e, Dialogs& dialogs);
