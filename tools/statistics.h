#pragma once
// The character and line count of the selection or the whole text.
#include "encoding.h"
#include "partrewrite.h"
#include "text.h"

#include <functional>
#include <optional>

class Dialogs;
class Editor;

// The number of CR LF pairs in t; a lone CR or LF does not count.
long countLineBreaks(std::string_view t);
// The line breaks of bytes in the buffer's own form (a break is an LF, with
// or without a CR before it) as countLineBreaks counts them once every break
// is written CR LF, without writing them so: a break whose CR a lead byte
// before it takes as its second byte is none.
long countBufferLineBreaks(std::string_view bytes, CodePage page = CodePage::Gb18030);

// The three figures of [from, to) of a frozen text, read a part at a time
// on up to four cores; lineStart is the start of the line holding from,
// whence characters are counted. Bytes are counted in form, its byte-order
// mark included when form.bom; in the bytes as held where the form cannot
// carry the text. None when keepGoing said no.
struct TextFigures {
    long characters = 0;
    long lines = 1;
    long long bytes = 0;
};
std::optional<TextFigures> countFigures(const TextStore::Frozen& text, std::size_t lineStart, std::size_t from,
                                        std::size_t to, FileForm form,
                                        const std::function<bool(std::size_t done)>& keepGoing = {},
                                        std::size_t partSize = kRewritePart);

// The message box text for the three figures.
Text countReport(long characters, long lines, long long bytes);

// Characters as the editor counts them (one per character and per line
// break), of the selection or, without one, of the whole text; lines are the
// line breaks plus one; bytes are those the text is held in, line breaks as
// the document has them.
// form: the document's file form, in which its bytes are counted.
void countCharactersCommand(Editor& e, Dialogs& dialogs, FileForm form = {});
