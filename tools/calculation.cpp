#include "calculation.h"

#include "codec.h"

#include "busy.h"
#include "clipboard.h"
#include "dialogs.h"
#include "editor.h"
#include "linebreak.h"
#include "lines.h"
#include "qtext.h"
#include "scriptevaluator.h"
#include "statusbar.h"
#include "tabs.h"
#include "tabstrip.h"

#include <QElapsedTimer>
#include <QWidget>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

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

// The full-width forms of ASCII (U+FF01 to U+FF5E) as ASCII, and the signs a
// Chinese input method gives for the four operations.
QChar asciiForm(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= 0xFF01 && u <= 0xFF5E)
        return QChar(char16_t(u - 0xFEE0));
    switch (u) {
    case 0x00D7: return u'*';  // ×
    case 0x00F7: return u'/';  // ÷
    case 0x2212: return u'-';  // minus sign
    case 0x3000: return u' ';  // ideographic space
    default: return c;
    }
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// ---- The expression's tokens, enough to find numbers, operands and "^".

struct Token {
    enum Kind { Space, String, Number, Name, Punct } kind;
    QString text;  // as the engine gets it
};

std::vector<Token> tokens(const QString& in)
{
    std::vector<Token> out;
    const qsizetype n = in.size();
    for (qsizetype i = 0; i < n;) {
        const QChar raw = in[i];
        if (raw == u'\'' || raw == u'"' || raw == u'`') {
            // Strings stay exactly as written, full-width forms and all.
            qsizetype j = i + 1;
            while (j < n && in[j] != raw)
                j += in[j] == u'\\' ? 2 : 1;
            j = std::min(j + 1, n);
            out.push_back({Token::String, in.mid(i, j - i)});
            i = j;
            continue;
        }
        const QChar c = asciiForm(raw);
        qsizetype j = i + 1;
        Token t{Token::Punct, QString(c)};
        if (c.isSpace()) {
            t.kind = Token::Space;
            while (j < n && asciiForm(in[j]).isSpace())
                t.text += asciiForm(in[j++]);
        } else if (isDigit(c) || (c == u'.' && i + 1 < n && isDigit(asciiForm(in[i + 1])))) {
            t.kind = Token::Number;
            for (; j < n; ++j) {
                const QChar d = asciiForm(in[j]);
                const QChar before = t.text.back();
                const bool exponentSign = (d == u'+' || d == u'-') && (before == u'e' || before == u'E')
                                          && !t.text.startsWith(u"0x", Qt::CaseInsensitive);
                if (!(d.isLetterOrNumber() || d == u'.' || d == u'_' || exponentSign))
                    break;
                t.text += d;
            }
        } else if (c.isLetter() || c == u'_' || c == u'$') {
            t.kind = Token::Name;
            for (; j < n; ++j) {
                const QChar d = asciiForm(in[j]);
                if (!(d.isLetterOrNumber() || d == u'_' || d == u'$'))
                    break;
                t.text += d;
            }
        }
        out.push_back(t);
        i = j;
    }
    return out;
}

class ScriptWriter {
public:
    explicit ScriptWriter(const QString& in) : t(tokens(in)), before(t.size() + 1) {}

    QString write()
    {
        markPercentages();
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (isPunct(i, u'^'))
                t[i].text = QStringLiteral("**");
            else if ((isPunct(i, u'-') || isPunct(i, u'+')) && isUnary(i))
                wrapSignedPower(i);
        }
        QString out;
        for (std::size_t i = 0; i < t.size(); ++i)
            out += before[i] + t[i].text;
        return out + before[t.size()];
    }

private:
    bool isPunct(std::size_t i, char16_t c) const { return i < t.size() && t[i].kind == Token::Punct && t[i].text == QChar(c); }
    std::size_t skipSpaces(std::size_t i) const
    {
        while (i < t.size() && t[i].kind == Token::Space)
            ++i;
        return i;
    }
    bool startsOperand(std::size_t i) const
    {
        return i < t.size() && (t[i].kind == Token::Number || t[i].kind == Token::Name || t[i].kind == Token::String
                                || isPunct(i, u'('));
    }

    // "15%" is (15/100) where no operand follows the "%"; "10%3" stays the
    // remainder.
    void markPercentages()
    {
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (t[i].kind != Token::Number)
                continue;
            const std::size_t sign = skipSpaces(i + 1);
            if (!isPunct(sign, u'%') || startsOperand(skipSpaces(sign + 1)))
                continue;
            before[i] += u'(';
            t[sign].text = QStringLiteral("/100)");
            percent.push_back(sign);
        }
    }
    bool isPercent(std::size_t i) const { return std::find(percent.begin(), percent.end(), i) != percent.end(); }

    // A sign is unary at the start and after anything that is not the end
    // of an operand.
    bool isUnary(std::size_t i) const
    {
        for (std::size_t k = i; k-- > 0;) {
            if (t[k].kind == Token::Space)
                continue;
            return !(t[k].kind == Token::Number || t[k].kind == Token::Name || t[k].kind == Token::String
                     || isPunct(k, u')') || isPunct(k, u']') || isPercent(k));
        }
        return true;
    }

    // The index after the bracket that closes the one at i.
    std::size_t afterClose(std::size_t i) const
    {
        int depth = 0;
        for (; i < t.size(); ++i) {
            if (isPunct(i, u'(') || isPunct(i, u'[') || isPunct(i, u'{'))
                ++depth;
            else if ((isPunct(i, u')') || isPunct(i, u']') || isPunct(i, u'}')) && --depth == 0)
                return i + 1;
        }
        return t.size();
    }

    // The index after the operand that starts at i (calls, members and a
    // percentage included); i itself when none starts there.
    std::size_t afterOperand(std::size_t i) const
    {
        std::size_t j = i;
        if (i >= t.size())
            return i;
        if (t[i].kind == Token::Number) {
            const std::size_t sign = skipSpaces(i + 1);
            return isPercent(sign) ? sign + 1 : i + 1;
        }
        if (t[i].kind == Token::Name || t[i].kind == Token::String)
            j = i + 1;
        else if (isPunct(i, u'('))
            j = afterClose(i);
        else
            return i;
        for (;;) {
            const std::size_t k = skipSpaces(j);
            if (isPunct(k, u'(') || isPunct(k, u'['))
                j = afterClose(k);
            else if (isPunct(k, u'.') && skipSpaces(k + 1) < t.size() && t[skipSpaces(k + 1)].kind == Token::Name)
                j = skipSpaces(k + 1) + 1;
            else
                return j;
        }
    }

    // "-2^2" is -(2^2), as in arithmetic; the script language refuses a sign
    // right before the base of a power.
    void wrapSignedPower(std::size_t sign)
    {
        std::size_t base = skipSpaces(sign + 1);
        std::size_t end = afterOperand(base);
        if (end == base || !isPunct(skipSpaces(end), u'^'))
            return;
        while (isPunct(skipSpaces(end), u'^')) {
            std::size_t next = skipSpaces(skipSpaces(end) + 1);
            while (isPunct(next, u'-') || isPunct(next, u'+'))
                next = skipSpaces(next + 1);
            const std::size_t after = afterOperand(next);
            if (after == next)
                return;  // a broken expression: the engine says so
            end = after;
        }
        before[base] += u'(';
        before[end] += u')';
    }

    std::vector<Token> t;
    std::vector<QString> before;  // what goes in front of each token, and at the end
    std::vector<std::size_t> percent;
};

}  // namespace

QString scriptFromArithmetic(const QString& expression) { return ScriptWriter(expression).write(); }

double columnValue(std::string_view line)
{
    QString s = toQString(line);
    for (QChar& c : s)
        c = asciiForm(c);
    qsizetype i = 0;
    const qsizetype n = s.size();
    const auto skipSpaces = [&] {
        while (i < n && s[i].isSpace())
            ++i;
    };
    const auto at = [&](qsizetype k) { return k < n ? s[k] : QChar(); };
    std::string num;
    skipSpaces();
    for (int pass = 0; pass < 2; ++pass) {
        // A sign and a currency sign, in either order.
        if (num.empty() && (at(i) == u'-' || at(i) == u'+')) {
            num += char(s[i++].unicode());
            skipSpaces();
        }
        if (at(i).category() == QChar::Symbol_Currency) {
            ++i;
            skipSpaces();
        }
    }
    bool digits = false;
    while (isDigit(at(i))) {
        num += char(s[i++].unicode());
        digits = true;
        // A thousands separator has three digits after it, and no fourth.
        if (at(i) == u',' && isDigit(at(i + 1)) && isDigit(at(i + 2)) && isDigit(at(i + 3)) && !isDigit(at(i + 4)))
            ++i;
    }
    if (at(i) == u'.') {
        num += '.';
        for (++i; isDigit(at(i)); ++i) {
            num += char(s[i].unicode());
            digits = true;
        }
    }
    if (!digits)
        return 0;
    if (at(i) == u'e' || at(i) == u'E') {
        qsizetype k = i + 1;
        std::string exponent = "e";
        if (at(k) == u'+' || at(k) == u'-')
            exponent += char(s[k++].unicode());
        if (isDigit(at(k))) {
            while (isDigit(at(k)))
                exponent += char(s[k++].unicode());
            num += exponent;
        }
    }
    double value = 0;
    const char* first = num.data() + (num[0] == '+' ? 1 : 0);
    const auto res = std::from_chars(first, num.data() + num.size(), value);
    if (res.ec == std::errc::result_out_of_range)
        return 0;  // too large or too small to be a value of the column
    return value;
}

void ColumnTotals::add(std::string_view line)
{
    ++lines;
    const double v = columnValue(line);
    if (std::isfinite(v) && std::fabs(v) > kValidThreshold) {
        ++count;
        sum += v;
    }
}

Text ColumnTotals::report() const
{
    const double average = count > 0 ? sum / double(count) : 0.0;
    const Text equals = textFromUtf8(" ＝ ");
    return "\r\n" + textFromUtf8("有效数据 ") + numberToText(count) + textFromUtf8(" 个\r\n") + textFromUtf8("◆求和：\r\n")
        + equals + numberToText(sum) + "\r\n\r\n" + textFromUtf8("◆平均值：\r\n") + equals + numberToText(average)
        + "\r\n";
}

Text columnSumReport(const TextList& lines)
{
    ColumnTotals totals;
    for (const Text& line : lines)
        totals.add(line);
    return totals.report();
}

std::optional<ColumnTotals> columnTotals(const TextStore::Frozen& text,
                                         const std::function<bool(std::size_t done)>& keepGoing, std::size_t partSize)
{
    ColumnTotals totals;
    // A part ends after an LF, but its pair is no line break when a lead
    // byte before the CR takes it: that line goes on into the next part.
    Text open;
    const bool read = readInParts(
        text, 0, text.size(),
        [&](std::string_view part, std::size_t) {
            // Numbers are read from GB18030 text, whatever the code page.
            open += withLineBreaks(codec::convert(part, text.codePage(), CodePage::Gb18030), "\r\n");
            const CrLfLines lines(open);
            std::size_t ended = 0;  // where the lines ended so far end
            for (const std::string_view line : lines) {
                if (!lines.endsInBreak(line))
                    break;
                totals.add(line);
                ended = std::size_t(line.data() - open.data()) + line.size() + 2;
            }
            open.erase(0, ended);
        },
        keepGoing, partSize, true);
    if (!read)
        return std::nullopt;
    if (!open.empty())
        totals.add(open);  // the last line, without a break
    return totals;
}

void calculateExpression(DocumentTabs& docs, Dialogs& dialogs, ScriptEvaluator& evaluator)
{
    Editor& editor = docs.editor;
    docs.status.setPanelText(1, textFromUtf8("请先选定或在空文档中输入表达式，如 (23-16)*2，然后计算"));

    // A long text or a slow expression takes a while; not over the help box.
    std::optional<BusyCursor> busy(std::in_place);
    const int tab = docs.tabs.currentTab();
    if (docs.document(tab).path().empty()) {
        // A long text is summed a part at a time from a frozen copy, on a
        // worker thread while the window keeps drawing.
        const TextStore::Frozen frozen = editor.store().freeze();
        std::optional<ColumnTotals> totals;
        if (!runLongWork(editor.viewport()->window(), frozen.size(), [&](const KeepGoing& keepGoing) {
                totals = columnTotals(frozen, keepGoing);
                return totals.has_value();
            }))
            return;
        if (totals->lines >= 2) {
            // The whole text is summed whatever is selected; the report goes
            // to the end, in one undo step.
            editor.setFocus();
            editor.moveCaretToEnd();
            editor.setSelectedText(totals->report());
            return;
        }
    }

    const bool onSelection = editor.hasSelection();
    const Text title = textFromUtf8("提示信息");
    // An expression is a line or a few: a long text is not handed whole to
    // the script engine, where it would take seconds and several times its
    // size only to run out of time.
    const Editor::ByteRange range = onSelection ? editor.selectionBytes() : Editor::ByteRange{0, editor.store().size()};
    if (range.end - range.start > kLongestExpression) {
        docs.status.setPanelText(1, textFromUtf8("计算结果：表达式太长"));
        busy.reset();
        dialogs.message(textFromUtf8("要计算的文字太长（超过 1 MB），不像一个表达式，没有计算。"), title);
        return;
    }

    // The target in the buffer's own bytes, so that its line breaks stay.
    Bytes target = onSelection ? editor.selectedBytes() : editor.contentBytes();
    if (!target.empty() && target.back() == '=')  // no character ends in this byte, in either code page
        target.pop_back();
    const Text expression = withLineBreaks(editor.asText(target), "\r\n");

    bool tooLong = false;
    QElapsedTimer clock;
    clock.start();
    const Text result = evaluator.evaluate(fromQString(scriptFromArithmetic(toQString(expression))), &tooLong);
    if (result.empty()) {
        // Nothing is written: the document and the clipboard stay as they
        // were. Only the time limit makes an evaluation fail this late.
        const Text reason = tooLong ? textFromUtf8("结果太长")
                            : clock.elapsed() >= ScriptEvaluator::kTimeLimitMs * 3 / 4 ? textFromUtf8("计算超时")
                                                                                       : textFromUtf8("表达式有误");
        docs.status.setPanelText(1, textFromUtf8("计算结果：") + reason);
        busy.reset();
        if (tooLong)
            dialogs.message(textFromUtf8("计算结果太长（超过 1 MB），没有写入文档，也没有放入剪贴板。"), title);
        else
            dialogs.message(calculationHelpText(), title);
        return;
    }
    const Bytes written = target + editor.heldBytes(" = " + withLineBreaks(result, editor.lineBreakForm()));
    if (onSelection)
        editor.rewriteSelection(written);
    else
        editor.rewriteContent(written);
    const Result copied = setClipboardText(result);
    Text panel = textFromUtf8("计算结果：") + result;
    if (!copied.ok)
        panel += textFromUtf8("（未能放入剪贴板：") + copied.reason + textFromUtf8("）");
    docs.status.setPanelText(1, panel);
}
