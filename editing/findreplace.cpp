/*
 * Find and replace from a single answer that holds the text sought and its replacement separated
 * by a blank. The replacement works on the selection when there is one, or else on the whole
 * content, a part at a time.
 */
#include "findreplace.h"

#include "busy.h"
#include "editor.h"
#include "inputbox.h"
#include "linebreak.h"
#include "qtext.h"

ReplaceRequest parseReplaceAnswer(std::string_view answer)
{
    // With the blank at position p counted from 1, the p-1 units before it are sought and the
    // length-p units after it replace them: "ab cd" gives p 3, "ab" and "cd".
    const long p = findText(answer, blankText(1));
    return {leftText(answer, p - 1), rightText(answer, textLength(answer) - p)};
}

Text findReplacePrompt()
{
    return textFromUtf8("请输入要查找的内容和替换的内容，并用半角空格隔开。\r\n"
                        "    如：电脑 计算机\r\n"
                        "    (如果有选中的文字，则只在选中部分中查找替换。)");
}

void findReplaceCommand(Editor& e, InputBox& box)
{
    Text answer;
    if (!box.ask(findReplacePrompt(), textFromUtf8("查找替换"), answer))
        return;
    const ReplaceRequest r = parseReplaceAnswer(answer);
    BusyCursor busy;  // a long text takes a while
    // In the buffer's own bytes, so that the line breaks stay as they are.
    const Text find = withLineBreaks(r.find, e.lineBreakForm());
    const Text replacement = withLineBreaks(r.replacement, e.lineBreakForm());
    // A selection limits the replacement to itself; otherwise the whole content is rewritten.
    if (e.hasSelection())
        e.rewriteSelectionInParts(replacingParts(find, replacement));
    else
        e.rewriteContentInParts(replacingParts(find, replacement));
}
