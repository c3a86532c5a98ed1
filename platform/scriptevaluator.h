#pragma once
// The expression evaluator: a JavaScript engine in a helper process of ours
// (qirun-script-helper). A script that never ends, eats memory or crashes the
// engine costs at most the time limit and one failed result; the editor goes
// on, and the helper is started afresh for the next evaluation.
#include "text.h"

#include <QObject>
#include <memory>

class QProcess;
class QString;

// Where the helper is run from: beside the program in programDir, else
// where the install puts it relative to the program; a test build also
// takes fromEnvironment (QIRUN_SCRIPT_HELPER), its build tree's helper.
// Nothing else: a path found nowhere is the one beside the program, which
// then fails to start.
QString scriptHelperPath(const QString& programDir, const QString& fromEnvironment);

class ScriptEvaluator : public QObject {
    Q_OBJECT
public:
    // The longest the editor waits for one evaluation, start-up of the
    // helper included. The editor is blocked meanwhile.
    static constexpr int kTimeLimitMs = 2000;

    explicit ScriptEvaluator(QObject* parent = nullptr);
    ~ScriptEvaluator() override;

    // The value of expression as text: a string unchanged, a number with at
    // most 15 significant digits ("0.3", "6220.8", "1e+20"; "NaN",
    // "Infinity"), "true" or "false". Empty on every failure: a syntax or
    // run-time error, a value without a text form (undefined, null, objects,
    // arrays, functions), the time limit, a crash or a missing helper.
    // Names an expression assigns stay defined for later ones while the same
    // helper runs.
    // A value longer than kMaxResultUnits UTF-16 units (about 1 MB of
    // plain text) is a failure too; tooLong then says so.
    Text evaluate(const Text& expression, bool* tooLong = nullptr);
    static constexpr qsizetype kMaxResultUnits = qsizetype(1) << 20;

private:
    bool startHelper(int waitMs);
    void stopHelper();

    std::unique_ptr<QProcess> helper;
};
