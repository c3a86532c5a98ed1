// The wrap model's bookkeeping: which lines wait, their counts and breaks,
// laying lines out on demand and after edits, and the questions about
// display lines.
#include "wrapmodel.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "codec.h"
#include "textstore.h"
#include "wraphelper.h"
#include "wrapwalker.h"

namespace {

// An edit whose lines hold more than this lays them out when they are needed
// instead of at once: a whole-text change or its undo.
constexpr std::size_t kEagerBytes = 256 * 1024;

// A text with bytes inserted at one place, read as a walk reads the store:
// the bytes start a unit of their own, and so does what follows them.
class WithBytesAt {
public:
    WithBytesAt(const TextStore& store, std::size_t at, std::string_view bytes) : store_(store), at_(at), bytes_(bytes) {}
    std::size_t size() const { return store_.size() + bytes_.size(); }
    CodePage codePage() const { return store_.codePage(); }
    template <class F>
    void visit(std::size_t offset, std::size_t length, F&& f) const
    {
        const std::size_t end = std::min(size(), offset + length), n = bytes_.size();
        if (offset < at_)
            store_.visit(offset, std::min(end, at_) - offset, f);
        if (const std::size_t a = std::max(offset, at_), b = std::min(end, at_ + n); a < b)
            f(bytes_.substr(a - at_, b - a));
        if (end > at_ + n) {
            const std::size_t a = std::max(offset, at_ + n);
            store_.visit(a - n, end - a, f);
        }
    }
    std::vector<std::size_t> unitStartsIn(std::size_t offset, std::size_t length) const
    {
        const std::size_t end = offset + length, n = bytes_.size();
        std::vector<std::size_t> out;
        if (offset < at_)
            out = store_.unitStartsIn(offset, std::min(end, at_) - offset);
        for (const std::size_t s : {at_, at_ + n})
            if (s > offset && s < end && (out.empty() || out.back() < s))
                out.push_back(s);
        if (end > at_ + n) {
            const std::size_t a = std::max(offset, at_ + n);
            for (const std::size_t s : store_.unitStartsIn(a - n, end - a))
                out.push_back(s + n);
        }
        return out;
    }

private:
    const TextStore& store_;
    std::size_t at_;
    std::string_view bytes_;
};

}  // namespace

WrapModel::WrapModel(const TextStore& store, Advance advance, double width)
    : store_(store)
{
    t_.advance = std::move(advance);
    t_.width = width;
    markAllWaiting();
}

void WrapModel::setWidth(double width)
{
    t_.width = width;
    markAllWaiting();
}

void WrapModel::setAdvance(Advance advance)
{
    t_.advance = std::move(advance);
    t_.filled = false;
    t_.pairs.reset();
    t_.codePoints.reset();
    walkedBytes_ = 0;
    markAllWaiting();
}

void WrapModel::setTabStop(double tabStop)
{
    t_.tabStop = tabStop;
    t_.exact = t_.exact && (tabStop == 0 || wrap::isExact(tabStop));
    if (t_.filled)
        t_.fillFit();
    markAllWaiting();
}

void WrapModel::markAllWaiting()
{
    stopHelper(false);
    checkpoints_.clear();
    wrapped_.clear();
    const std::size_t lines = store_.lineCount();
    counts_.assignOnes(lines);
    waiting_.assign(lines, wrapping() ? 1 : 0);
    waitingLines_ = wrapping() ? lines : 0;
    waitingFrom_ = 0;
    clearFrom_ = clearTo_ = 0;
}

// Gathers the breaks of the lines a walk goes through, handing each line on
// at its end; a line that reaches part bytes from its start is handed on at
// the next break, its rest waiting, and the walk stops.
struct WrapModel::LineSink {
    std::size_t lineStart;
    std::size_t left;
    std::size_t part;
    LineLayout line;
    const std::function<void(LineLayout&&)>& onLine;
    bool brk(std::size_t at)
    {
        line.breaks.push_back(at - lineStart);
        ++line.count;
        if (at - lineStart < part)
            return true;
        line.waits = true;
        onLine(std::move(line));
        return false;
    }
    bool lineEnd(std::size_t next)
    {
        if (left == 0)  // the text's end after the last line asked for
            return false;
        onLine(std::move(line));
        line = {};
        lineStart = next;
        return --left > 0;
    }
};

std::size_t WrapModel::layOutRun(std::size_t first, std::size_t end) const
{
    if (inPart(first))  // on from where it stopped
        return extendLine(first, 0);
    std::vector<LineLayout> lines;
    lines.reserve(end - first);
    walkLines(first, end - first, [&](LineLayout&& l) { lines.push_back(std::move(l)); });
    const std::size_t done = lines.size();
    std::size_t walked = store_.lineStart(first + done) - store_.lineStart(first);
    if (done > 0 && lines.back().waits)  // of a long line, the part walked
        walked = store_.lineStart(first + done - 1) - store_.lineStart(first) + lines.back().breaks.back();
    // The lines after a long one laid out in part still wait.
    lines.resize(end - first, LineLayout{1, {}, true});
    replaceLines(first, end - first, std::move(lines));
    return walked;
}

void WrapModel::layOut(std::size_t line) const
{
    if (waiting_[line])
        extendLine(line, store_.lineStart(line + 1) - store_.lineStart(line));
}

std::size_t WrapModel::extendLine(std::size_t line, std::size_t uptoRel) const
{
    const std::size_t start = store_.lineStart(line), end = store_.lineStart(line + 1);
    std::vector<std::size_t> breaks = takeBreaks(line);
    const std::size_t resume = breaks.empty() ? 0 : breaks.back();
    LineLayout done;
    const std::function<void(LineLayout&&)> onLine = [&](LineLayout&& l) { done = std::move(l); };
    // The walk of a whole line, started where this one stopped: the same
    // code, as fast.
    const std::size_t stopFrom = std::max(uptoRel + 1, resume + partBytes_);
    LineSink sink{start, 1, stopFrom, LineLayout{breaks.size() + 1, std::move(breaks), false}, onLine};
    wrap::Walker(store_, t_, std::min(end, start + stopFrom + wrap::kWindow)).run(start + resume, sink);
    const std::size_t walked = (done.waits ? done.breaks.back() : end - start) - resume;
    storeLine(line, std::move(done.breaks), done.waits);
    return walked;
}

void WrapModel::storeLine(std::size_t line, std::vector<std::size_t> breaks, bool waits) const
{
    counts_.set(line, std::uint32_t(breaks.size() + 1));
    setBreaks(line, std::move(breaks));
    if (bool(waiting_[line]) == waits)
        return;
    waiting_[line] = std::uint8_t(waits);
    if (!waits) {
        --waitingLines_;
        return;
    }
    ++waitingLines_;
    waitingFrom_ = std::min(waitingFrom_, line);
    if (clearFrom_ <= line && line < clearTo_)
        clearTo_ = line;
}

bool WrapModel::layOutSome(std::size_t budgetBytes, std::size_t fromLine) const
{
    const std::size_t lines = waiting_.size();
    fromLine = std::min(fromLine, lines);
    // Slice after slice asks from the same line: the lines laid out by the
    // slices before need not be looked through again.
    std::size_t next = clearFrom_ <= fromLine && fromLine <= clearTo_ ? clearTo_ : fromLine;
    if (helper_ && helper_->held)
        helper_->setHeld(false);
    while (waitingLines_ > 0) {
        // While the helper works, the lines it was given are its own.
        const std::size_t mine = helper_ ? helper_->first : lines;
        next = firstWaitingFrom(next);
        if (next < mine) {
            clearFrom_ = fromLine;
            clearTo_ = next;
        } else {  // none of ours waits from fromLine on: the others
            waitingFrom_ = firstWaitingFrom(waitingFrom_);
            next = waitingFrom_;
            if (next >= mine) {
                takeFromHelper(true);
                break;
            }
        }
        if (!helper_ && walkedBytes_ >= helperWarmBytes_ && wrapping())
            startHelper(next);
        const std::size_t start = store_.lineStart(next);
        const std::size_t limit = store_.lineOfOffset(start + budgetBytes) + 1;
        std::size_t end = next + 1;
        // A line laid out in part goes on by itself, from where it stopped.
        const std::size_t runLimit = std::min({limit, lines, next + wrap::kRunLines, helper_ ? helper_->first : lines});
        while (end < runLimit && waiting_[end] && !inPart(end))
            ++end;
        const std::size_t runStart = next;
        const std::size_t walked = layOutRun(next, end);
        // A long line laid out in part still waits, and the lines after it.
        while (next < end && !waiting_[next])
            ++next;
        if (clearTo_ == runStart)
            clearTo_ = next;
        walkedBytes_ += walked;
        if (walked >= budgetBytes)
            break;
        budgetBytes -= walked;
    }
    return waitingLines_ == 0;
}

std::size_t WrapModel::firstWaitingFrom(std::size_t line) const
{
    const std::size_t lines = waiting_.size();
    if (line >= lines)
        return lines;
    const void* found = std::memchr(waiting_.data() + line, 1, lines - line);
    return found ? std::size_t(static_cast<const std::uint8_t*>(found) - waiting_.data()) : lines;
}

void WrapModel::layOutLines(std::size_t first, std::size_t end) const
{
    end = std::min(end, waiting_.size());
    // A line laid out in part goes on only as far as a question needs.
    const auto fresh = [&](std::size_t line) { return waiting_[line] && !inPart(line); };
    for (std::size_t line = first; line < end;) {
        if (!fresh(line)) {
            ++line;
            continue;
        }
        std::size_t runEnd = line + 1;
        while (runEnd < end && fresh(runEnd))
            ++runEnd;
        layOutRun(line, runEnd);
        line = runEnd;
    }
}

void WrapModel::complete() const
{
    while (!layOutSome(std::size_t(-1) / 2)) {
    }
}

void WrapModel::walkLines(std::size_t first, std::size_t count, const std::function<void(LineLayout&&)>& onLine) const
{
    if (!wrapping()) {
        for (std::size_t i = 0; i < count; ++i)
            onLine({});
        return;
    }
    if (count == 0)
        return;
    const std::size_t start = store_.lineStart(first);
    LineSink sink{start, count, partBytes_, {}, onLine};
    wrap::Walker(store_, t_, store_.lineStart(first + count)).run(start, sink);
}

void WrapModel::edited(std::size_t offset, std::size_t removedBytes, std::size_t insertedBytes)
{
    const std::size_t oldLines = counts_.size();
    const std::size_t newLines = store_.lineCount();
    // Lines before the edit keep their starts; lines after it keep their
    // bytes, so only [first, lastNew] is new, replacing [first, lastOld].
    const std::size_t first = store_.lineOfOffset(offset);
    const std::size_t lastNew = store_.lineOfOffset(offset + insertedBytes);
    const std::size_t lastOld = lastNew + oldLines - newLines;
    // The helper's lines stay valid while no edit touches them or moves them.
    if (helper_ && (oldLines != newLines || lastOld >= helper_->first))
        stopHelper(true);
    if (!checkpoints_.empty())
        moveCheckpoints(first, lastNew, lastOld, offset, removedBytes, insertedBytes);
    if (wrapping() && first == lastNew && first == lastOld) {
        // A waiting line stays waiting: it is laid out, edit and all, when
        // it is needed; of one laid out in part, what the edit leaves.
        if (!waiting_[first] || inPart(first))
            rewrapWithinLine(first, offset, removedBytes, insertedBytes);
        return;
    }
    const std::size_t count = lastNew - first + 1;
    if (wrapping() && store_.lineStart(lastNew + 1) - store_.lineStart(first) > kEagerBytes) {
        replaceLines(first, lastOld - first + 1, std::vector<LineLayout>(count, LineLayout{1, {}, true}));
        return;
    }
    std::vector<LineLayout> lines;
    walkLines(first, count, [&](LineLayout&& l) { lines.push_back(std::move(l)); });
    lines.resize(count, LineLayout{1, {}, true});  // after a long line laid out in part
    replaceLines(first, lastOld - first + 1, std::move(lines));
}

void WrapModel::rewrapWithinLine(std::size_t line, std::size_t offset, std::size_t removed, std::size_t inserted)
{
    const std::size_t lineStart = store_.lineStart(line);
    const std::size_t at = offset - lineStart;
    static const std::vector<std::size_t> none;
    const std::vector<std::size_t>* found = breaksOf(line);
    const std::vector<std::size_t>& old = found ? *found : none;

    // How a byte decodes depends on up to three bytes after it, and the edit
    // may sit just past the CR of a CR LF: a break four bytes or more before
    // the edit starts a display line the edit cannot have changed.
    // A break at an opportunity is decided by the first character that did
    // not fit after it, which lies before the next break: so a break stands
    // only when the next one is four bytes or more before the edit.
    std::vector<std::size_t> breaks;
    constexpr std::size_t kReach = codec::kMaxCharBytes;
    auto unchanged = std::upper_bound(old.begin(), old.end(), at >= kReach ? at - kReach : 0);
    if (at < kReach)
        unchanged = old.begin();
    const bool wasInPart = inPart(line);  // the rest waits
    const bool pastWalked = unchanged == old.end();
    if (unchanged != old.begin())
        --unchanged;
    breaks.assign(old.begin(), unchanged);
    // The edit lies in the part not walked yet: what stands is all there is.
    if (wasInPart && pastWalked) {
        storeLine(line, std::move(breaks), true);
        return;
    }
    const std::size_t resume = breaks.empty() ? 0 : breaks.back();

    struct Sink {
        std::size_t lineStart;
        std::size_t editEnd;  // in the new text, from the line start
        std::size_t removed, inserted;
        const std::vector<std::size_t>& old;
        std::vector<std::size_t>& breaks;
        std::size_t stopAt;  // from the line start: the rest waits
        bool ended = false, stopped = false;
        bool brk(std::size_t atOffset)
        {
            const std::size_t b = atOffset - lineStart;
            breaks.push_back(b);
            if (b >= editEnd) {
                // Past the edit, a break where an old one was (shifted)
                // means the same walk from here on: reuse the rest.
                const std::size_t was = b - inserted + removed;
                const auto it = std::lower_bound(old.begin(), old.end(), was);
                if (it != old.end() && *it == was) {
                    for (auto rest = it + 1; rest != old.end(); ++rest)
                        breaks.push_back(*rest + inserted - removed);
                    return false;
                }
            }
            stopped = b >= stopAt;
            return !stopped;
        }
        bool lineEnd(std::size_t)
        {
            ended = true;
            return false;
        }
    } sink{lineStart, at + inserted, removed, inserted, old, breaks, resume + partBytes_};
    wrap::Walker(store_, t_).run(lineStart + resume, sink);
    storeLine(line, std::move(breaks), sink.stopped || (wasInPart && !sink.ended));
}

void WrapModel::replaceLines(std::size_t first, std::size_t oldCount, std::vector<LineLayout> lines) const
{
    std::vector<BreakTable::Entry> added;
    std::vector<std::uint32_t> counts;
    std::vector<std::uint8_t> waits;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].count > 1)
            added.push_back({first + i, std::move(lines[i].breaks)});
        counts.push_back(std::uint32_t(lines[i].count));
        waits.push_back(std::uint8_t(lines[i].waits));
    }
    wrapped_.replace(first, oldCount, lines.size(), std::move(added));

    counts_.replace(first, oldCount, counts);

    const auto oldFrom = waiting_.begin() + std::ptrdiff_t(first);
    waitingLines_ -= std::size_t(std::count(oldFrom, oldFrom + std::ptrdiff_t(oldCount), std::uint8_t(1)));
    if (lines.size() == oldCount) {
        std::copy(waits.begin(), waits.end(), oldFrom);
    } else {
        const auto at = waiting_.erase(oldFrom, oldFrom + std::ptrdiff_t(oldCount));
        waiting_.insert(at, waits.begin(), waits.end());
    }
    const auto nowWaiting = std::size_t(std::count(waits.begin(), waits.end(), std::uint8_t(1)));
    waitingLines_ += nowWaiting;
    if (nowWaiting > 0 || lines.size() != oldCount)
        clearFrom_ = clearTo_ = 0;
    // Lines after the edit may have moved up past it.
    waitingFrom_ = std::min(waitingFrom_, first);
}

const std::vector<std::size_t>* WrapModel::breaksOf(std::size_t line) const { return wrapped_.find(line); }

std::vector<std::size_t> WrapModel::takeBreaks(std::size_t line) const
{
    std::vector<std::size_t>* found = wrapped_.find(line);
    return found ? std::move(*found) : std::vector<std::size_t>();
}

void WrapModel::setBreaks(std::size_t line, std::vector<std::size_t> breaks) const
{
    wrapped_.set(line, std::move(breaks));
}

WrapModel::~WrapModel() { stopHelper(false); }

// ---- queries ----------------------------------------------------------------

std::size_t WrapModel::displayLineCount() const { return std::size_t(counts_.total()); }

std::size_t WrapModel::firstDisplayLine(std::size_t logicalLine) const { return std::size_t(counts_.sumBefore(logicalLine)); }

WrapModel::DisplayLine WrapModel::displayLine(std::size_t index) const
{
    std::size_t line = counts_.itemAt(index);
    // Laying the line out may show the index to lie in a later line. Of a
    // line laid out in part, the display lines before the last counted one
    // stand.
    while (waiting_[line] && index + 1 >= counts_.sumBefore(line) + counts_[line]) {
        layOutRun(line, line + 1);
        line = counts_.itemAt(index);
    }
    const std::size_t k = index - std::size_t(counts_.sumBefore(line));
    const std::size_t start = store_.lineStart(line);
    const std::vector<std::size_t>* breaks = breaksOf(line);
    const std::size_t from = k == 0 ? start : start + (*breaks)[k - 1];
    const std::size_t to = k + 1 < counts_[line] ? start + (*breaks)[k] : store_.lineStart(line + 1);
    return {line, from, to};
}

std::size_t WrapModel::displayLineAt(std::size_t offset, bool atLineEnd) const
{
    offset = std::min(offset, store_.size());
    const std::size_t line = store_.lineOfOffset(offset);
    const std::size_t rel = offset - store_.lineStart(line);
    // The display line holding offset stands once a break follows it.
    while (waiting_[line] && !(inPart(line) && breaksOf(line)->back() > rel))
        extendLine(line, rel);
    const std::vector<std::size_t>* breaks = breaksOf(line);
    std::size_t k = 0;
    if (breaks) {
        k = std::size_t(std::upper_bound(breaks->begin(), breaks->end(), rel) - breaks->begin());
        if (atLineEnd && k > 0 && (*breaks)[k - 1] == rel)
            --k;
    }
    return firstDisplayLine(line) + k;
}

WrapModel::Inserted WrapModel::wrapWithInserted(std::size_t offset, std::string_view bytes) const
{
    offset = std::min(offset, store_.size());
    const std::size_t line = store_.lineOfOffset(offset);
    const std::size_t lineStart = store_.lineStart(line), lineEnd = store_.lineStart(line + 1);
    if (!wrapping())
        return {lineStart, lineEnd, {lineStart}};
    displayLineAt(offset);  // laid out through offset, and a break past it when the line has one
    const std::size_t at = offset - lineStart, n = bytes.size();
    std::vector<std::size_t> old;
    if (const std::vector<std::size_t>* found = breaksOf(line))
        old = *found;
    // From where an edit at offset would walk again (see rewrapWithinLine).
    constexpr std::size_t kReach = codec::kMaxCharBytes;
    auto unchanged = at < kReach ? old.begin() : std::upper_bound(old.begin(), old.end(), at - kReach);
    if (unchanged != old.begin())
        --unchanged;
    const std::size_t from = lineStart + (unchanged == old.begin() ? 0 : *(unchanged - 1));

    // The walk ends where a break meets an old one past the bytes, at the
    // line's end, or, in a line whose breaks never meet again (no spaces),
    // a part's length past the bytes: the rest of that display line then
    // shows as it is.
    struct Sink {
        std::size_t lineStart, insertedEnd, n, limit;
        const std::vector<std::size_t>& old;
        std::vector<std::size_t>& starts;
        bool met = false, ended = false;
        bool brk(std::size_t v)
        {
            starts.push_back(v);
            if (v < insertedEnd)
                return true;
            met = std::binary_search(old.begin(), old.end(), v - n - lineStart);
            return !met && v < limit;
        }
        bool lineEnd(std::size_t)
        {
            ended = true;
            return false;
        }
    };
    Inserted out{from, lineEnd, {from}};
    Sink sink{lineStart, offset + n, n, offset + n + partBytes_, old, out.starts};
    const WithBytesAt text(store_, offset, bytes);
    wrap::Walker(text, t_).run(from, sink);
    if (sink.met) {
        out.to = out.starts.back() - n;
        out.starts.pop_back();
    } else if (!sink.ended) {
        out.to = displayLine(displayLineAt(out.starts.back() - n)).end;
    }
    return out;
}

std::vector<WrapModel::DisplayLine> WrapModel::displayLines() const
{
    complete();
    std::vector<DisplayLine> out;
    out.reserve(std::size_t(counts_.total()));
    BreakTable::Cursor wrapped(wrapped_);
    std::size_t line = 0;
    std::size_t start = 0;
    // Ends the current logical line at next, adding its display lines.
    auto endLine = [&](std::size_t next) {
        std::size_t from = start;
        if (!wrapped.atEnd() && wrapped.line() == line) {
            for (std::size_t b : wrapped.breaks()) {
                out.push_back({line, from, start + b});
                from = start + b;
            }
            wrapped.next();
        }
        out.push_back({line, from, next});
        ++line;
        start = next;
    };
    // Line starts come from one scan of the text: asking the store for each
    // would cost a lookup per line.
    std::size_t offset = 0;
    store_.visit(0, store_.size(), [&](std::string_view s) {
        for (const char* p = s.data(); const void* lf = std::memchr(p, '\n', std::size_t(s.data() + s.size() - p));) {
            p = static_cast<const char*>(lf) + 1;
            endLine(offset + std::size_t(p - s.data()));
        }
        offset += s.size();
    });
    endLine(store_.size());
    return out;
}

std::string WrapModel::checkInvariants() const
{
    const std::size_t lines = store_.lineCount();
    const auto at = [](const char* what, std::size_t line) { return std::string(what) + " " + std::to_string(line); };
    if (counts_.size() != lines || waiting_.size() != lines)
        return "counts for " + std::to_string(counts_.size()) + " lines, waiting flags for " +
               std::to_string(waiting_.size()) + ", the store has " + std::to_string(lines);
    std::size_t waiting = 0;
    std::uint64_t sum = 0;
    BreakTable::Cursor wrapped(wrapped_);
    for (std::size_t line = 0; line < lines; ++line) {
        if (waiting_[line] > 1)
            return at("a waiting flag that is neither 0 nor 1 at line", line);
        const bool waits = waiting_[line] == 1;
        waiting += waits;
        if (waits && !wrapping())
            return at("wrap off, yet waits: line", line);
        if (waits && line < waitingFrom_)
            return at("waits before the first line said to wait: line", line);
        if (waits && clearFrom_ <= line && line < clearTo_)
            return at("waits where the lines are said to be laid out: line", line);
        const std::vector<std::size_t>* breaks = nullptr;
        if (!wrapped.atEnd() && wrapped.line() == line) {
            breaks = &wrapped.breaks();
            wrapped.next();
        }
        const std::size_t count = counts_[line];
        sum += count;
        if (count != (breaks ? breaks->size() + 1 : 1))
            return at("display lines counted against breaks kept differ: line", line);
        if (!breaks)
            continue;
        if (!wrapping())
            return at("wrap off, yet has breaks: line", line);
        if (breaks->empty())
            return at("an empty list of breaks: line", line);
        const std::size_t length = store_.lineStart(line + 1) - store_.lineStart(line);
        if (breaks->front() == 0 || breaks->back() >= length ||
            std::adjacent_find(breaks->begin(), breaks->end(), std::greater_equal<>()) != breaks->end())
            return at("breaks out of order or outside the line: line", line);
    }
    if (!wrapped.atEnd())
        return at("wrapped lines out of order or past the text: line", wrapped.line());
    if (waiting != waitingLines_)
        return std::to_string(waiting) + " lines wait, counted as " + std::to_string(waitingLines_);
    if (sum != counts_.total())
        return "the display lines add up to " + std::to_string(sum) + ", the total says " +
               std::to_string(counts_.total());
    for (const auto& [line, c] : checkpoints_) {
        if (line >= lines)
            return at("checkpoints of a line past the text: line", line);
        const std::size_t length = store_.lineStart(line + 1) - store_.lineStart(line);
        if (c.points.empty() || c.points.front().offset != 0 || c.points.front().x != 0 ||
            c.points.back().offset >= std::max<std::size_t>(length, 1))
            return at("checkpoints that do not start at the line start or pass its end: line", line);
        for (std::size_t k = 1; k < c.points.size(); ++k)
            if (c.points[k].offset <= c.points[k - 1].offset || c.points[k].x < c.points[k - 1].x)
                return at("checkpoints out of order: line", line);
    }
    return {};
}
