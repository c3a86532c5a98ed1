/*
 * Collects rows and notes in file-level vectors through addRow and addNote, and prints nothing
 * until printTable lays them out as one aligned table with the notes beneath. The helpers format
 * figures and build the Checks a Row holds.
 */
#include "table.h"

#include <QString>

#include <algorithm>
#include <cstdio>

namespace {

std::vector<Row> rows;
std::vector<std::string> notes;

// Output longer than 63 characters is cut off.
std::string format(const char* f, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

// Characters a terminal shows in two columns (CJK and full-width forms).
std::size_t displayWidth(const std::string& s)
{
    std::size_t w = 0;
    // Counts UTF-16 units: below U+1100 a unit takes one column, from there on two, so "行 12"
    // takes 5 columns.
    for (const QChar c : QString::fromStdString(s))
        w += c.unicode() >= 0x1100 ? 2 : 1;
    return w;
}

std::string pad(const std::string& s, std::size_t w)
{
    // A cell wider than w gets no padding and pushes the later columns right.
    const std::size_t shown = displayWidth(s);
    return s + std::string(shown < w ? w - shown : 0, ' ');
}

std::string ratioText(double r) { return r < 0 ? "-" : format("%.2f", r); }

}  // namespace

// 12345 gives "12.3 s", 250 gives "250 ms" and 12.34 gives "12.3 ms".
std::string fmtMs(double ms)
{
    if (ms >= 10000)
        return format("%.1f s", ms / 1000);
    if (ms >= 100)
        return format("%.0f ms", ms);
    return format("%.1f ms", ms);
}

std::string fmtMb(double kb) { return format("%.0f MB", kb / 1024); }

std::string timesGoal(double limit, const std::string& baseName)
{
    return "<= " + format("%.2g", limit) + " x " + baseName;
}

Check atMostTimes(double ours, double base, double limit, const std::string& baseName)
{
    // A base of 0 or less gives ratio -1, which is shown as "-" and counts as not met. Ours 300
    // against base 200 with limit 2 gives 1.50 and "yes".
    const double r = base > 0 ? ours / base : -1;
    return {r, timesGoal(limit, baseName), r >= 0 && r <= limit ? "yes" : "NO"};
}

Check atMostMs(double ours, double limitMs) { return {-1, "<= " + fmtMs(limitMs), ours <= limitMs ? "yes" : "NO"}; }

Check missing(const std::string& goal, const std::string& why) { return {-1, goal, why}; }

void addRow(Row r) { rows.push_back(std::move(r)); }

void addNote(const std::string& s)
{
    // Several rows may have the same thing to say.
    if (std::find(notes.begin(), notes.end(), s) == notes.end())
        notes.push_back(s);
}

void printTable()
{
    const std::vector<std::string> head = {"operation", "ours", "KWrite", "reference", "ratio", "goal", "met"};
    std::vector<std::size_t> w(head.size());
    for (std::size_t i = 0; i < head.size(); ++i)
        w[i] = head[i].size();
    for (const Row& r : rows) {
        w[0] = std::max(w[0], displayWidth(r.operation));
        w[1] = std::max(w[1], displayWidth(r.ours));
        w[2] = std::max(w[2], displayWidth(r.kwrite));
        w[3] = std::max(w[3], displayWidth(r.reference));
        for (const Check& c : r.checks) {
            w[4] = std::max(w[4], ratioText(c.ratio).size());
            w[5] = std::max(w[5], displayWidth(c.goal));
        }
    }
    const auto line = [&](const std::vector<std::string>& cells) {
        std::string s;
        for (std::size_t i = 0; i < cells.size(); ++i)
            s += (i ? "  " : "") + (i + 1 < cells.size() ? pad(cells[i], w[i]) : cells[i]);
        std::printf("%s\n", s.c_str());
    };
    line(head);
    // The rule covers six gaps of two spaces, the widths of the first six columns, and 3 for the
    // "met" heading.
    std::size_t total = 2 * (head.size() - 1) + 3;
    for (std::size_t i = 0; i + 1 < w.size(); ++i)
        total += w[i];
    std::printf("%s\n", std::string(total, '-').c_str());
    for (const Row& r : rows) {
        // A row without goals still prints, with "-" in the last three columns.
        if (r.checks.empty())
            line({r.operation, r.ours, r.kwrite, r.reference, "-", "-", "-"});
        // A second goal of the same figures goes on a line of its own.
        for (std::size_t i = 0; i < r.checks.size(); ++i) {
            const Check& c = r.checks[i];
            if (i == 0)
                line({r.operation, r.ours, r.kwrite, r.reference, ratioText(c.ratio), c.goal, c.met});
            else
                line({"", "", "", "", ratioText(c.ratio), c.goal, c.met});
        }
    }
    for (const std::string& n : notes)
        std::printf("* %s\n", n.c_str());
    std::fflush(stdout);
}
