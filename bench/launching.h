#pragma once
// Starting a program on a file and timing it from its start to idle, with
// its peak memory (VmHWM). Our program and the reference say when they are
// idle themselves; a program of others is watched from outside.
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

struct Launch {
    double ms = 0;
    double peakKb = 0;
    // From the start to the first paint of the text, for a program that
    // reports it; 0 otherwise.
    double shownMs = 0;
    // The window's title and its size (WxH) at idle, for a watched program.
    QString title, size;
};

// A program that prints "idle <steady ns> <peak kB>" when QIRUN_REPORT_IDLE
// is set. Nothing when it does not report within budgetMs.
std::optional<Launch> launchReporting(const QString& program, const QString& file, int budgetMs);

// Any other program, watched through /proc and the X server: idle is the
// start of the first quiet period (its CPU time grows by at most two clock
// ticks in 300 ms) that ends with a visible window of the process whose
// title matches windowName (a pattern; empty: any title). The quiet period
// itself is not counted. Needs DISPLAY and xdotool.
struct Watched {
    QString program;
    QStringList arguments;
    QProcessEnvironment environment;
    QString windowName;
};
std::optional<Launch> launchWatched(const Watched& w, int budgetMs);
