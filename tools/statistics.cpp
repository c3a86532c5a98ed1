#include "statistics.h"

#include "busy.h"
#include "dialogs.h"
#include "editor.h"
#include "lines.h"
#include "qtext.h"

long countLineBreaks(std::string_view t)
{
    const CrLfLines lines(t);
    long count = 0;
    for (const std::string_view line : lines)
        count += lines.endsInBreak(line) ? 1 : 0;
    return count;
}

Text countReport(long characters, long lines, long long bytes)
{
    return textFromUtf8("字数/行数统计结果：\r\n\r\n  字数： ") + numberToText(characters) +
           textFromUtf8("\r\n  行数： ") + numberToText(lines) + textFromUtf8("\r\n  字节数： ") + numberToText(bytes);
}

namespace {

// The bytes a text takes in the document's own form (a selection without
// the byte-order mark); the bytes as held where the form cannot carry it.
long long bytesInForm(std::string_view text, FileForm form, CodePage page)
{
    if (holdsTextAsIs(form, page))
        return (long long)(bomOf(form).size() + text.size());
    const EncodedFile file = encodeFile(text, form, page);
    return (long long)(file.ok ? file.bytes.size() : text.size());
}

}  // namespace

void countCharactersCommand(Editor& e, Dialogs& dialogs, FileForm form)
{
    long characters = 0;
    long lines = 0;
    long long bytes = 0;
    {
        BusyCursor busy;  // reading a long text takes a while
        if (e.hasSelection()) {
            characters = e.selectionLength();
            lines = countLineBreaks(e.selectedText()) + 1;
            bytes = bytesInForm(e.selectedBytes(), FileForm{form.encoding, false}, e.codePage());
        } else {
            characters = e.contentLength();
            lines = countLineBreaks(e.content()) + 1;
            bytes = bytesInForm(e.contentBytes(), form, e.codePage());
        }
    }
    dialogs.message(countReport(characters, lines, bytes), textFromUtf8("字数/行数统计"));
}
