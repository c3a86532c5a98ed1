#pragma once
// The calculate command: a new document's column of numbers is counted,
// summed and averaged; any other text (or the selection) is evaluated as an
// expression and written back with its result.
#include "partrewrite.h"
#include "text.h"

#include <QString>
#include <functional>
#include <optional>

class Dialogs;
class DocumentTabs;
class ScriptEvaluator;

// The number a line of a column holds, as people write it: full-width
// digits, thousands separators ("1,000", "1，000") and a currency sign in
// front or a unit behind ("¥20", "20元", "12kg") read as the number. 0 for
// a line that holds no number.
double columnValue(std::string_view line);

// The report appended below a column: a line break, the count of valid
// lines, the sum and the average. A line is valid when its number is finite
// and its absolute value exceeds 1e-7; the average is the sum over the
// count ('0' with no valid line).
Text columnSumReport(const TextList& lines);

// The figures of that report, a line at a time.
struct ColumnTotals {
    long lines = 0;  // every line, valid or not
    long count = 0;
    double sum = 0;
    void add(std::string_view line);
    Text report() const;
};
// The totals of a frozen text in the buffer's own form, its lines as
// splitText cuts the text with CR LF breaks, read a part at a time in
// order (the sum adds up as over the whole text). None when keepGoing said
// no.
std::optional<ColumnTotals> columnTotals(const TextStore::Frozen& text,
                                         const std::function<bool(std::size_t done)>& keepGoing = {},
                                         std::size_t partSize = kRewritePart);

// Arithmetic as people write it, in the script language the evaluator
// speaks: "^" is a power, "×" "÷" "（" "）" "－" "＋" and full-width digits
// are their ASCII forms, and "%" after a number that no operand follows is
// a percentage ("200*15%" is 30). Everything else, strings included, stays
// as it is.
QString scriptFromArithmetic(const QString& expression);

// Texts longer than this are not taken for an expression: a message says so
// and nothing changes.
constexpr std::size_t kLongestExpression = std::size_t(1) << 20;

// Writes expression " = " result in place of the expression, and the result
// to the clipboard. A failed evaluation changes neither the document nor the
// clipboard: panel 1 says why and the help box is shown.
void calculateExpression(DocumentTabs& docs, Dialogs& dialogs, ScriptEvaluator& evaluator);
