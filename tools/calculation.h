#pragma once
// The calculate command: a new document's column of numbers is counted,
// summed and averaged; any other text (or the selection) is evaluated as an
// expression and written back with its result.
#include "text.h"

class Dialogs;
class DocumentTabs;
class ScriptEvaluator;

// The report appended below a column: a line break, the count of valid
// lines, the sum and the average. A line is valid when its number's absolute
// value exceeds 1e-7; the sum is made whole (toward zero) after every valid
// line, and the average is that whole sum over the count ('0' with no valid
// line).
Text columnSumReport(const TextList& lines);

void calculateExpression(DocumentTabs& docs, Dialogs& dialogs, ScriptEvaluator& evaluator);
