#pragma once
// The character and line count of the selection or the whole text.
#include "encoding.h"
#include "text.h"

class Dialogs;
class Editor;

// The number of CR LF pairs in t; a lone CR or LF does not count.
long countLineBreaks(std::string_view t);
// The message box text for the three figures.
Text countReport(long characters, long lines, long long bytes);

// Characters as the editor counts them (one per character and per line
// break), of the selection or, without one, of the whole text; lines are the
// line breaks plus one; bytes are those the text is held in, line breaks as
// the document has them.
// form: the document's file form, in which its bytes are counted.
void countCharactersCommand(Editor& e, Dialogs& dialogs, FileForm form = {});
