#pragma once
// The benchmark's one table: a row per operation with our figure, KWrite's
// and the reference's where measured, and the goals the figure is held to.
#include <string>
#include <vector>

// One goal of a row: the ratio it compares (negative: none), what it says
// and whether it was met ("yes", "NO", "timeout", "failed").
struct Check {
    double ratio = -1;
    std::string goal;
    std::string met;
};

struct Row {
    std::string operation;
    std::string ours, kwrite = "-", reference = "-";
    std::vector<Check> checks;
};

std::string fmtMs(double ms);
std::string fmtMb(double kb);

// "<= limit x baseName".
std::string timesGoal(double limit, const std::string& baseName);
// ours / base within limit; baseName says what the base is.
Check atMostTimes(double ours, double base, double limit, const std::string& baseName);
// An absolute bound in milliseconds.
Check atMostMs(double ours, double limitMs);
// What a row holds when the case ran out of its time or failed.
Check missing(const std::string& goal, const std::string& why);

void addRow(Row r);
// A line printed under the table.
void addNote(const std::string& s);
void printTable();
