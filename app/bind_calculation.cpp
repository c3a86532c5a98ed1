/*
 * Registers the "calculate" command, passing the window's documents, dialogs and script evaluator
 * to calculateExpression.
 */
#include "calculation.h"
#include "mainwindow.h"

void bindCalculationCommands(MainWindow& w)
{
    w.bind("calculate", [&w] { calculateExpression(w.docs, w.dialogs, w.scriptEvaluator); });
}
