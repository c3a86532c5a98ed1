#include "wrapmodel.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "codec.h"
#include "textstore.h"

namespace {

// Bytes read from the store per round: big enough to amortise the lookup,
// small enough that an edit's walk, which usually stops within a display
// line or two, reads little past it.
constexpr std::size_t kWindow = 16 * 1024;
// The longest character in bytes: decoding needs this much ahead.
constexpr std::size_t kLookahead = 4;

}  // namespace

// Walks the text forward from a display line start and reports where display
// lines break and logical lines end. The sink's brk(offset) and
// lineEnd(nextLineStart) return false to stop the walk.
class WrapModel::Walker {
public:
    explicit Walker(const WrapModel& m) : m_(m) {}

    template <class Sink>
    void run(std::size_t from, Sink& sink)
    {
        const TextStore& store = m_.store_;
        const std::size_t size = store.size();
        std::string buf;
        std::size_t bufStart = from;  // the text offset of buf[0]
        std::size_t pos = from;
        double x = 0;
        bool empty = true;
        for (;;) {
            // Keep the unread tail, then read the next window after it.
            buf.erase(0, pos - bufStart);
            bufStart = pos;
            const std::size_t readFrom = bufStart + buf.size();
            const std::size_t readLen = std::min(kWindow, size - readFrom);
            store.visit(readFrom, readLen, [&](std::string_view s) { buf.append(s); });
            const bool atEnd = readFrom + readLen >= size;
            const std::size_t stopAt = atEnd ? buf.size() : buf.size() - std::min(buf.size(), kLookahead - 1);
            std::size_t i = pos - bufStart;
            while (i < stopAt) {
                const unsigned char b = static_cast<unsigned char>(buf[i]);
                codec::Char c{b, 1};
                if (b >= 0x80 || b == 0 || b == '\r')
                    c = codec::decodeOne(buf.data() + i, buf.size() - i);
                if (c.cp == U'\n') {
                    if (!sink.lineEnd(bufStart + i + c.length))
                        return;
                    x = 0;
                    empty = true;
                } else {
                    const double a = c.cp < 128 ? m_.ascii_[c.cp] : m_.advance_(c.cp);
                    if (!empty && x + a > m_.width_) {
                        if (!sink.brk(bufStart + i))
                            return;
                        x = 0;
                    }
                    x += a;
                    empty = false;
                }
                i += c.length;
            }
            pos = bufStart + i;
            if (atEnd) {
                sink.lineEnd(size);
                return;
            }
        }
    }

private:
    const WrapModel& m_;
};

WrapModel::WrapModel(const TextStore& store, Advance advance, double width)
    : store_(store), advance_(std::move(advance)), width_(width)
{
    fillAsciiAdvances();
    layoutAll();
}

void WrapModel::setWidth(double width)
{
    width_ = width;
    layoutAll();
}

void WrapModel::setAdvance(Advance advance)
{
    advance_ = std::move(advance);
    fillAsciiAdvances();
    layoutAll();
}

// ASCII is most of most texts: asking the function for it byte by byte would
// cost more than the rest of the walk.
void WrapModel::fillAsciiAdvances()
{
    for (char32_t c = 0; c < 128; ++c)
        ascii_[c] = advance_(c);
}

void WrapModel::layoutAll()
{
    counts_.clear();
    wrapped_.clear();
    const std::size_t lines = store_.lineCount();
    counts_.reserve(lines);
    layoutLines(0, lines, [&](LineLayout&& l) {
        if (l.count > 1)
            wrapped_.push_back({counts_.size(), std::move(l.breaks)});
        counts_.push_back(std::uint32_t(l.count));
    });
    rebuildSums();
}

void WrapModel::layoutLines(std::size_t first, std::size_t count, const std::function<void(LineLayout&&)>& onLine) const
{
    if (!wrapping()) {
        for (std::size_t i = 0; i < count; ++i)
            onLine({});
        return;
    }
    struct Sink {
        std::size_t lineStart;
        std::size_t left;
        LineLayout line;
        const std::function<void(LineLayout&&)>& onLine;
        bool brk(std::size_t at)
        {
            line.breaks.push_back(at - lineStart);
            ++line.count;
            return true;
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
    if (count == 0)
        return;
    const std::size_t start = store_.lineStart(first);
    Sink sink{start, count, {}, onLine};
    Walker(*this).run(start, sink);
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
    if (wrapping() && first == lastNew && first == lastOld) {
        rewrapWithinLine(first, offset, removedBytes, insertedBytes);
        return;
    }
    std::vector<LineLayout> lines;
    layoutLines(first, lastNew - first + 1, [&](LineLayout&& l) { lines.push_back(std::move(l)); });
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
    std::vector<std::size_t> breaks;
    auto unchanged = std::upper_bound(old.begin(), old.end(), at >= kLookahead ? at - kLookahead : 0);
    if (at < kLookahead)
        unchanged = old.begin();
    breaks.assign(old.begin(), unchanged);
    const std::size_t resume = breaks.empty() ? 0 : breaks.back();

    struct Sink {
        std::size_t lineStart;
        std::size_t editEnd;  // in the new text, from the line start
        std::size_t removed, inserted;
        const std::vector<std::size_t>& old;
        std::vector<std::size_t>& breaks;
        bool brk(std::size_t atOffset)
        {
            const std::size_t b = atOffset - lineStart;
            breaks.push_back(b);
            if (b < editEnd)
                return true;
            // Past the edit, a break where an old one was (shifted) means
            // the same walk from here on: reuse the rest.
            const std::size_t was = b - inserted + removed;
            const auto it = std::lower_bound(old.begin(), old.end(), was);
            if (it == old.end() || *it != was)
                return true;
            for (auto rest = it + 1; rest != old.end(); ++rest)
                breaks.push_back(*rest + inserted - removed);
            return false;
        }
        bool lineEnd(std::size_t) { return false; }
    } sink{lineStart, at + inserted, removed, inserted, old, breaks};
    Walker(*this).run(lineStart + resume, sink);

    const std::size_t count = breaks.size() + 1;
    addToSum(line, std::int64_t(count) - std::int64_t(counts_[line]));
    counts_[line] = std::uint32_t(count);
    setBreaks(line, std::move(breaks));
}

void WrapModel::replaceLines(std::size_t first, std::size_t oldCount, std::vector<LineLayout> lines)
{
    const auto byLine = [](const Wrapped& w, std::size_t line) { return w.line < line; };
    const auto from = std::lower_bound(wrapped_.begin(), wrapped_.end(), first, byLine);
    const auto to = std::lower_bound(from, wrapped_.end(), first + oldCount, byLine);
    const std::ptrdiff_t shift = std::ptrdiff_t(lines.size()) - std::ptrdiff_t(oldCount);
    for (auto it = to; it != wrapped_.end(); ++it)
        it->line = std::size_t(std::ptrdiff_t(it->line) + shift);
    std::vector<Wrapped> added;
    std::vector<std::uint32_t> counts;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].count > 1)
            added.push_back({first + i, std::move(lines[i].breaks)});
        counts.push_back(std::uint32_t(lines[i].count));
    }
    const auto at = wrapped_.erase(from, to);
    wrapped_.insert(at, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));

    if (shift == 0) {
        for (std::size_t i = 0; i < counts.size(); ++i) {
            addToSum(first + i, std::int64_t(counts[i]) - std::int64_t(counts_[first + i]));
            counts_[first + i] = counts[i];
        }
        return;
    }
    const auto c = counts_.erase(counts_.begin() + std::ptrdiff_t(first), counts_.begin() + std::ptrdiff_t(first + oldCount));
    counts_.insert(c, counts.begin(), counts.end());
    rebuildSums();
}

const std::vector<std::size_t>* WrapModel::breaksOf(std::size_t line) const
{
    const auto it = std::lower_bound(wrapped_.begin(), wrapped_.end(), line,
                                     [](const Wrapped& w, std::size_t l) { return w.line < l; });
    return it != wrapped_.end() && it->line == line ? &it->breaks : nullptr;
}

void WrapModel::setBreaks(std::size_t line, std::vector<std::size_t> breaks)
{
    const auto it = std::lower_bound(wrapped_.begin(), wrapped_.end(), line,
                                     [](const Wrapped& w, std::size_t l) { return w.line < l; });
    const bool present = it != wrapped_.end() && it->line == line;
    if (breaks.empty()) {
        if (present)
            wrapped_.erase(it);
    } else if (present) {
        it->breaks = std::move(breaks);
    } else {
        wrapped_.insert(it, {line, std::move(breaks)});
    }
}

// ---- prefix sums ------------------------------------------------------------

void WrapModel::rebuildSums()
{
    const std::size_t n = counts_.size();
    fenwick_.assign(n + 1, 0);
    total_ = 0;
    for (std::size_t i = 1; i <= n; ++i) {
        fenwick_[i] += counts_[i - 1];
        total_ += counts_[i - 1];
        const std::size_t parent = i + (i & (~i + 1));
        if (parent <= n)
            fenwick_[parent] += fenwick_[i];
    }
}

void WrapModel::addToSum(std::size_t line, std::int64_t delta)
{
    if (delta == 0)
        return;
    total_ = std::uint64_t(std::int64_t(total_) + delta);
    for (std::size_t i = line + 1; i < fenwick_.size(); i += i & (~i + 1))
        fenwick_[i] = std::uint64_t(std::int64_t(fenwick_[i]) + delta);
}

std::size_t WrapModel::sumBefore(std::size_t line) const
{
    std::uint64_t sum = 0;
    for (std::size_t i = std::min(line, counts_.size()); i > 0; i -= i & (~i + 1))
        sum += fenwick_[i];
    return std::size_t(sum);
}

std::size_t WrapModel::lineOfDisplay(std::size_t index) const
{
    const std::size_t n = counts_.size();
    std::size_t step = 1;
    while (step * 2 <= n)
        step *= 2;
    std::size_t pos = 0;
    std::uint64_t rest = index;
    for (; step > 0; step /= 2)
        if (pos + step <= n && fenwick_[pos + step] <= rest) {
            pos += step;
            rest -= fenwick_[pos];
        }
    return std::min(pos, n - 1);
}

// ---- queries ----------------------------------------------------------------

std::size_t WrapModel::displayLineCount() const { return std::size_t(total_); }

std::size_t WrapModel::firstDisplayLine(std::size_t logicalLine) const { return sumBefore(logicalLine); }

WrapModel::DisplayLine WrapModel::displayLine(std::size_t index) const
{
    const std::size_t line = lineOfDisplay(index);
    const std::size_t k = index - sumBefore(line);
    const std::size_t start = store_.lineStart(line);
    const std::vector<std::size_t>* breaks = breaksOf(line);
    const std::size_t from = k == 0 ? start : start + (*breaks)[k - 1];
    const std::size_t to = k + 1 < counts_[line] ? start + (*breaks)[k] : store_.lineStart(line + 1);
    return {line, from, to};
}

std::vector<WrapModel::DisplayLine> WrapModel::displayLines() const
{
    std::vector<DisplayLine> out;
    out.reserve(std::size_t(total_));
    auto wrapped = wrapped_.begin();
    std::size_t line = 0;
    std::size_t start = 0;
    // Ends the current logical line at next, adding its display lines.
    auto endLine = [&](std::size_t next) {
        std::size_t from = start;
        if (wrapped != wrapped_.end() && wrapped->line == line) {
            for (std::size_t b : wrapped->breaks) {
                out.push_back({line, from, start + b});
                from = start + b;
            }
            ++wrapped;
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
