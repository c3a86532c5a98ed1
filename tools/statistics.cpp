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

Text countReport(long characters, long lines)
{
    return textFromUtf8("字数/行数统计结果：\r\n\r\n  字数： ") + numberToText(characters) +
           textFromUtf8("\r\n  行数： ") + numberToText(lines);
}

void countCharactersCommand(Editor& e, Dialogs& dialogs)
{
    long characters = 0;
    long lines = 0;
    {
        BusyCursor busy;  // reading a long text takes a while
        if (e.hasSelection()) {
            characters = e.selectionLength();
            lines = countLineBreaks(e.selectedText()) + 1;
        } else {
            const Text content = e.content();
            characters = textLength(content);
            lines = countLineBreaks(content) + 1;
        }
    }
    dialogs.message(countReport(characters, lines), textFromUtf8("字数/行数统计"));
}
