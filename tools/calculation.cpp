#include "calculation.h"

#include "busy.h"
#include "clipboard.h"
#include "dialogs.h"
#include "editor.h"
#include "qtext.h"
#include "scriptevaluator.h"
#include "statusbar.h"
#include "tabs.h"
#include "tabstrip.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

constexpr double kValidThreshold = 1e-7;

Text calculationHelpText()
{
    return textFromUtf8("1、请先输入表达式并选中，然后计算。如：\r\n\r\n") + blankText(20)
        + textFromUtf8("(1234+5678)*90/100=\r\n\r\n2、如果文档中只有一个表达式，无须选中即可计算。   \r\n"
                       "等号可以省略。计算结果被自动保存在剪贴板上。\r\n\r\n"
                       "3、在一个新建文档中，每行一个数字加回车，无须\r\n"
                       "任何运算符号，可以得到求和值及平均值。");
}

// Truncated toward zero; a sum past the 64-bit range stays at its edge.
std::int64_t wholeSum(double x)
{
    constexpr double kEdge = 9223372036854775808.0;  // 2^63
    if (x >= kEdge)
        return std::numeric_limits<std::int64_t>::max();
    if (x <= -kEdge)
        return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(std::trunc(x));
}

}  // namespace

Text columnSumReport(const TextList& lines)
{
    long count = 0;
    // 64 bits, so a column whose sum passes two thousand million still adds up.
    std::int64_t sum = 0;
    for (const Text& line : lines) {
        const double v = textToNumber(line);
        if (std::fabs(v) > kValidThreshold) {
            ++count;
            sum = wholeSum(double(sum) + v);
        }
    }
    const double average = count > 0 ? double(sum) / double(count) : 0.0;
    const Text equals = textFromUtf8(" ＝ ");
    return "\r\n" + textFromUtf8("有效数据 ") + numberToText(count) + textFromUtf8(" 个\r\n") + textFromUtf8("◆求和：\r\n")
        + equals + numberToText(static_cast<long long>(sum)) + "\r\n\r\n" + textFromUtf8("◆平均值：\r\n") + equals
        + numberToText(average) + "\r\n";
}

void calculateExpression(DocumentTabs& docs, Dialogs& dialogs, ScriptEvaluator& evaluator)
{
    Editor& editor = docs.editor;
    docs.status.setPanelText(1, textFromUtf8("请先选定或在空文档中输入表达式，如 (23-16)*2，然后计算"));

    // A long text or a slow expression takes a while; not over the help box.
    std::optional<BusyCursor> busy(std::in_place);
    const TextList lines = splitText(editor.content(), "\r\n");
    const int tab = docs.tabs.currentTab();
    if (docs.document(tab).path().empty() && lines.size() >= 2) {
        // The whole text is summed whatever is selected; the report goes to
        // the end, in one undo step.
        editor.setFocus();
        editor.moveCaretToEnd();
        editor.setSelectedText(columnSumReport(lines));
        return;
    }

    const Text selected = editor.selectedText();
    const bool onSelection = !selected.empty();
    Text expression = onSelection ? selected : editor.content();
    if (rightText(expression, 1) == "=")
        expression = leftText(expression, textLength(expression) - 1);

    bool tooLong = false;
    const Text result = evaluator.evaluate(expression, &tooLong);
    if (tooLong) {
        // Inserting it would leave the window unusable for minutes.
        busy.reset();
        dialogs.message(textFromUtf8("计算结果太长（超过 1 MB），没有写入文档，也没有放入剪贴板。"),
                        textFromUtf8("提示信息"));
        return;
    }
    const Text written = expression + " = " + result;
    if (onSelection)
        editor.setSelectedText(written);
    else
        editor.setContent(written);
    const Result copied = setClipboardText(result);
    Text panel = textFromUtf8("计算结果：") + result;
    if (!copied.ok)
        panel += textFromUtf8("（未能放入剪贴板：") + copied.reason + textFromUtf8("）");
    docs.status.setPanelText(1, panel);
    busy.reset();
    if (result.empty())
        dialogs.message(calculationHelpText(), textFromUtf8("提示信息"));
}
