#pragma once
// Where a TextStore's lines wrap at a width, without laying any text out.
//
// Each character has one advance, given by a function (the view passes one
// backed by its font's cached advances). A logical line is walked forward
// from its start, decoded as GB18030 (a byte that starts no character is one
// unit, asked for as its placeholder U+F700 + byte). When a character would
// pass the width, the display line ends at the last place a line may break
// (after spaces, before and after ideographs, never before closing or after
// opening punctuation); a line with no such place breaks before that
// character, so a line without spaces (base64, minified code) wraps
// anywhere. Spaces hang past the width instead of starting a line. Every
// display line holds at least one character, so a character wider than the
// width stands alone. The line break bytes (the LF and a CR before it) take
// no width.
//
// Counts per logical line sit in running sums, so display line <-> logical
// line lookups cost O(log lines); break offsets are kept only for lines with
// more than one display line.
//
// Lines are laid out when first needed: a new width, font or text, and an
// edit of many lines, leave their lines waiting, each counted as one display
// line meanwhile. A question about a line (its display lines, a display line
// of it, a checkpoint in it) lays it out first; layOutSome() and complete()
// lay out the waiting lines in order, those far into a large text on a
// second thread. Laying a line out changes the display line numbers of the
// lines after it, never of those before.
//
// A long line is laid out in parts: a walk of it stops at a display line
// start once it has gone a stretch of bytes past what was asked, and the
// rest of the line waits, counted as one display line, to go on from there.
// An edit in a long line walks on from before it only that stretch when the
// breaks after it do not meet the old ones (text without spaces shifts
// every later break), and the rest waits again.
//
// Where each part lives: breakrule.h, where a line may break;
// wrapadvances.*, the advance tables a walk reads; wrapwalker.h, the walk
// itself; wraphelper.*, the helper thread; wrapcheckpoints.cpp, the
// checkpoints of long lines wrap off; wrapmodel.cpp, the bookkeeping (which
// lines wait, their counts and breaks, edits, and the questions above).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "breaktable.h"
#include "prefixsums.h"
#include "wrapadvances.h"

class TextStore;

class WrapModel {
public:
    using Advance = wrap::Advance;
    // Wrap off, a long line gets a checkpoint about this often (bytes).
    static constexpr std::size_t kCheckpointSpacing = 2048;

    // A width <= 0 turns wrapping off: one display line per logical line.
    WrapModel(const TextStore& store, Advance advance, double width);
    ~WrapModel();

    // Both leave every line waiting to be laid out again.
    void setWidth(double width);
    void setAdvance(Advance advance);
    double width() const { return t_.width; }
    // Tab characters advance to the next multiple of tabStop; with 0 (the
    // start) a tab is asked for like any other character. Lines wait again.
    void setTabStop(double tabStop);

    // After each change of the store, undo and redo included: removedBytes
    // at offset were replaced by insertedBytes. Only the lines the edit
    // touched are walked again, and within a line only from the display line
    // before the edit until the breaks meet the old ones.
    void edited(std::size_t offset, std::size_t removedBytes, std::size_t insertedBytes);

    // Lays out every waiting line.
    void complete() const;
    // Lays out waiting lines until about budgetBytes of text were walked (at
    // least one line): first those from line fromLine on, then the others
    // from the first; true when none waits any more.
    bool layOutSome(std::size_t budgetBytes, std::size_t fromLine = 0) const;
    bool isComplete() const { return waitingLines_ == 0; }
    // Lays out the waiting lines among [first, end), of a long one the
    // first part.
    void layOutLines(std::size_t first, std::size_t end) const;

    // layOutSome() hands the far part of the waiting lines (a little more
    // than half) to a thread of its own once the walks have measured
    // warmBytes of text (so that most characters are in the tables) and when
    // at least farBytes of text wait past the line it lays out. Tests lower
    // both.
    void setHelperThresholds(std::size_t warmBytes, std::size_t farBytes);
    // How far a walk of a long line goes past what was asked before the rest
    // waits; tests lower it.
    void setPartBytes(std::size_t bytes) { partBytes_ = bytes; }
    bool isHelped() const { return helper_ != nullptr; }
    // Whether a line's fit may be found from all its characters at once
    // (the default) instead of only by the walk's own sum; tests compare
    // the two.
    void setFitAtOnce(bool on) { t_.atOnce = on; }
    // The person is doing something: the helper waits, so that what they do
    // is answered and drawn first, until layOutSome() or complete() is next
    // called.
    void holdHelper() const;

    // Waiting lines count as one display line each.
    std::size_t displayLineCount() const;
    // Lays the whole line out.
    std::size_t displayLinesOf(std::size_t logicalLine) const
    {
        layOut(logicalLine);
        return counts_[logicalLine];
    }
    // The index of the logical line's first display line.
    std::size_t firstDisplayLine(std::size_t logicalLine) const;

    // The bytes [start, end) a display line shows (index below
    // displayLineCount()); the last display line of a logical line takes its
    // line break too, so the ranges tile the text.
    struct DisplayLine {
        std::size_t logicalLine;
        std::size_t start;
        std::size_t end;
        bool operator==(const DisplayLine&) const = default;
    };
    DisplayLine displayLine(std::size_t index) const;
    // The index of the display line that holds offset; atLineEnd takes the
    // line that ends at offset where one ends and the next starts there.
    // Lays out only as much of a long line as that needs.
    std::size_t displayLineAt(std::size_t offset, bool atLineEnd = false) const;
    // Every display line in order, in one pass, after complete().
    std::vector<DisplayLine> displayLines() const;

    // Places where drawing or moving may start without walking a line from
    // its start: a unit boundary and its x from the start of its display
    // line. Wrapping, these are the display line starts. Wrap off, a long
    // line gets one about every kCheckpointSpacing bytes, found when first
    // asked for, only as far as asked, and kept across edits.
    struct Checkpoint {
        std::size_t offset;
        double x;
    };
    // The last one at or before offset (in offset's line).
    Checkpoint checkpointBefore(std::size_t offset) const;
    // Wrap off: the last one of the logical line at or before x.
    Checkpoint checkpointAtX(std::size_t line, double x) const;
    // A unit boundary at or before offset, at most a few KB before it.
    std::size_t syncPoint(std::size_t offset) const;
    // Wrap off: the logical line's width; a long line is walked once.
    double lineWidth(std::size_t line) const;

    // The display lines around offset as they would be with bytes inserted
    // there (as a unit of their own, holding no line break), the text and
    // the model unchanged: the breaks an edit inserting them would make,
    // for text shown before it is typed. They stand in for the display
    // lines [from, to) of the text as it is; starts count in the text with
    // the bytes in (an offset from offset on moves by their length), the
    // first being from. Wrap off: the line holding offset, unbroken.
    struct Inserted {
        std::size_t from = 0, to = 0;
        std::vector<std::size_t> starts;
    };
    Inserted wrapWithInserted(std::size_t offset, std::string_view bytes) const;

    // For tests: "" when the model's own records agree with each other and
    // with the store (counts against breaks, the waiting lines and their
    // count, wrapped lines in order, the lines said to wait or not), else
    // what disagrees. Reads only; costs a pass over every line.
    std::string checkInvariants() const;

private:
    // A line laid out, or (waits) still waiting: then its breaks, if any,
    // are where a walk of it stopped, and the rest counts as one display
    // line.
    struct LineLayout {
        std::size_t count = 1;
        std::vector<std::size_t> breaks;
        bool waits = false;
    };
    struct LineSink;
    struct Helper;
    // A long line's checkpoints (offsets from the line start, the first at
    // 0), and once walked to its end, its width.
    struct LineCheckpoints {
        std::vector<Checkpoint> points{{0, 0}};
        bool complete = false;
        bool tabs = false;  // a walk met a tab: shifts past an edit may not hold
        double width = 0;
    };
    LineCheckpoints* checkpointsOf(std::size_t line) const;  // nullptr for a short line
    void extendCheckpoints(std::size_t line, LineCheckpoints& c, std::size_t uptoOffset, double uptoX) const;
    void moveCheckpoints(std::size_t first, std::size_t lastNew, std::size_t lastOld, std::size_t offset,
                         std::size_t removed, std::size_t inserted);

    bool wrapping() const { return t_.width > 0; }
    // Forgets every layout: all lines wait (wrap off, none needs laying
    // out). Lays nothing out.
    void markAllWaiting();
    // Walks the lines [first, first + count) of the store in order and hands
    // each one's layout to onLine, storing nothing; a long line stops the
    // walk, laid out in part, as the last line given.
    void walkLines(std::size_t first, std::size_t count, const std::function<void(LineLayout&&)>& onLine) const;
    // Walks a line laid out in part on from where it stopped, until a
    // display line starts past uptoRel (from the line start) and the walk
    // has gone partBytes_, or the line ends. Returns the bytes walked.
    std::size_t extendLine(std::size_t line, std::size_t uptoRel) const;
    // A line's breaks and count; waits tells whether the rest waits.
    void storeLine(std::size_t line, std::vector<std::size_t> breaks, bool waits) const;
    // Within one line that stays one line: walks on from the last break the
    // edit cannot have moved until the breaks meet the old ones again.
    void rewrapWithinLine(std::size_t line, std::size_t offset, std::size_t removed, std::size_t inserted);
    // Lines [first, first + oldCount) become the given layouts.
    void replaceLines(std::size_t first, std::size_t oldCount, std::vector<LineLayout> lines) const;
    const std::vector<std::size_t>* breaksOf(std::size_t line) const;
    // Moves a line's breaks out, to be set again.
    std::vector<std::size_t> takeBreaks(std::size_t line) const;
    void setBreaks(std::size_t line, std::vector<std::size_t> breaks) const;
    // A waiting line laid out in part, which has breaks where a waiting
    // line has none.
    bool inPart(std::size_t line) const { return waiting_[line] && counts_[line] > 1; }
    // Lays the whole line out, in one walk.
    void layOut(std::size_t line) const;
    // Lays out the lines [first, end), all of them waiting, or a part of
    // the first when it is long. Returns the bytes walked.
    std::size_t layOutRun(std::size_t first, std::size_t end) const;
    // The helper thread: started on the lines from fromLine on when they are
    // many; what it has laid out is taken in order, and only once no line
    // it was not given waits, so that lines are added at the end.
    void startHelper(std::size_t fromLine) const;
    void takeFromHelper(bool waitForSome) const;
    // Takes in what is done and lets the rest wait again.
    void stopHelper(bool keepDone) const;

    const TextStore& store_;
    mutable wrap::AdvanceTable t_;  // walks fill in pairs as they meet them
    mutable std::map<std::size_t, LineCheckpoints> checkpoints_;  // by logical line
    // Laying out lines on demand happens in queries: these change then.
    mutable PrefixSums<std::uint8_t> counts_;  // display lines per logical line
    mutable BreakTable wrapped_;  // breaks from the line start, ascending
    mutable std::vector<std::uint8_t> waiting_;  // per logical line: 1 while not laid out
    mutable std::size_t waitingLines_ = 0;
    mutable std::size_t waitingFrom_ = 0;  // no line before it waits
    mutable std::size_t clearFrom_ = 0, clearTo_ = 0;  // no line in [from, to) waits
    std::size_t firstWaitingFrom(std::size_t line) const;  // the line count when none
    mutable std::unique_ptr<Helper> helper_;
    mutable std::size_t walkedBytes_ = 0;  // since the tables were last emptied
    std::size_t helperWarmBytes_ = 1024 * 1024;
    std::size_t helperFarBytes_ = 8 * 1024 * 1024;
    std::size_t partBytes_ = 64 * 1024;
};
