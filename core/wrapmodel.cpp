#include "wrapmodel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <limits>
#include <array>
#include <map>
#include <optional>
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
// An edit whose lines hold more than this lays them out when they are needed
// instead of at once: a whole-text change or its undo.
constexpr std::size_t kEagerBytes = 256 * 1024;
// Lines laid out in one run, and handed over by the helper thread at once:
// bounds the layouts held at once however much is asked for.
constexpr std::size_t kRunLines = 4096;
// Wrap off, a long line gets a checkpoint about this often.
constexpr std::size_t kCheckpointEvery = 2048;
// After an edit, the checkpoints past it are walked again until they line up
// with the old ones; past this much without that, the rest is dropped and
// found again when asked for.
constexpr std::size_t kResyncLimit = 64 * 1024;

// What a character does for line breaking: a line may break after spaces,
// and before and after ideographs, but never before closing punctuation or
// after opening punctuation.
enum class BreakClass { Space, Open, Close, Ideographic, Other };

BreakClass breakClass(char32_t c)
{
    switch (c) {
    case U' ':
    case U'\t':
    case 0x3000:  // ideographic space
        return BreakClass::Space;
    case U'(': case U'[': case U'{': case 0x2018: case 0x201C: case 0x3008: case 0x300A: case 0x300C:
    case 0x300E: case 0x3010: case 0x3014: case 0x3016: case 0x3018: case 0x301A: case 0xFF08: case 0xFF3B:
    case 0xFF5B:
        return BreakClass::Open;
    case U')': case U']': case U'}': case U',': case U'.': case U';': case U':': case U'!': case U'?':
    case U'%': case 0x2019: case 0x201D: case 0x2026: case 0x3001: case 0x3002: case 0x3009: case 0x300B:
    case 0x300D: case 0x300F: case 0x3011: case 0x3015: case 0x3017: case 0x3019: case 0x301B: case 0x30FC:
    case 0xFF01: case 0xFF09: case 0xFF0C: case 0xFF0E: case 0xFF1A: case 0xFF1B: case 0xFF1F: case 0xFF3D:
    case 0xFF5D:
        return BreakClass::Close;
    default:
        break;
    }
    if ((c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
        (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF))
        return BreakClass::Ideographic;
    return BreakClass::Other;
}

// Whether a line may break between a character of class before and the next.
bool breakBetween(BreakClass before, BreakClass next)
{
    if (next == BreakClass::Space || next == BreakClass::Close)
        return false;
    if (before == BreakClass::Space)
        return true;
    if (before == BreakClass::Open)
        return false;
    return before == BreakClass::Ideographic || next == BreakClass::Ideographic;
}

// The break class of each ASCII byte, looked up instead of asked for.
const std::array<BreakClass, 128> kAsciiClass = [] {
    std::array<BreakClass, 128> a{};
    for (char32_t c = 0; c < 128; ++c)
        a[c] = breakClass(c);
    return a;
}();

// Two-byte GB18030 characters: lead 0x81-0xFE, trail 0x40-0xFE.
constexpr std::size_t kTrails = 0xFF - 0x40;
constexpr std::size_t kPairs = (0xFF - 0x81) * kTrails;

// The longest line whose fit is found at once; a longer one is summed by the
// walk, which stops where it passes the width.
constexpr std::size_t kAtOnceBytes = 4096;
constexpr std::size_t kUndecided = std::size_t(-1);

// Whether an advance is a whole number of 64ths, small enough that sums of
// many stay exact.
bool isExact(double a) { return a >= 0 && a < 65536 && a * 64 == std::floor(a * 64); }

// Bit k set for each of the 64 bytes from p that is 0x80 or more.
std::uint64_t highBytes(const char* p)
{
    std::uint64_t m = 0;
#if defined(__SSE2__)
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        m |= std::uint64_t(std::uint16_t(_mm_movemask_epi8(v))) << (16 * k);
    }
#else
    for (std::size_t k = 0; k < 64; ++k)
        m |= std::uint64_t(static_cast<unsigned char>(p[k]) >> 7) << k;
#endif
    return m;
}

// A walk's sink that wants every unit boundary.
template <class Sink>
concept HearsUnits = requires(Sink& s, std::size_t at, double x, char32_t cp) { s.unit(at, x, cp); };

// A walk's sink on the helper thread, which cannot measure: a character not
// yet measured ends the walk there.
template <class Sink>
concept MeetsUnknown = requires(Sink& s, std::size_t at) { s.unknown(at); };

}  // namespace

// What a two-byte character does in a walk, found once per pair of bytes:
// most of a Chinese text is such characters, and decoding, classing and
// asking the font for each one every time would cost most of a walk.
struct WrapModel::Pairs {
    struct Entry {
        char32_t cp = 0;
        BreakClass kind = BreakClass::Other;
    };
    explicit Pairs(const double* fitAscii) { setAscii(fitAscii); }
    // Apart from the rest, so that summing a line's advances reads 8 bytes a
    // character: NaN until found, negative for bytes that are no pair.
    std::vector<double> advances = std::vector<double>(kPairs, std::numeric_limits<double>::quiet_NaN());
    std::vector<Entry> entries = std::vector<Entry>(kPairs);
    // The advance of the character that starts with the two bytes b, t at
    // [b | t << 8]: an ASCII byte's fit advance (Table::fitAscii) whatever t
    // is, a pair's advance, NaN for a pair not found and for bytes that
    // start no pair. A summing loop finds any character's advance with one
    // load, and no branch on what kind it is. Floats hold the exact advances
    // (see isExact) and halve the room.
    std::vector<float> byTwoBytes = std::vector<float>(0x10000, std::numeric_limits<float>::quiet_NaN());
    void setAscii(const double* fitAscii)
    {
        for (std::size_t t = 0; t < 0x100; ++t)
            for (std::size_t b = 0; b < 0x80; ++b)
                byTwoBytes[b | t << 8] = float(fitAscii[b]);
    }
    void setPair(std::size_t index, double advance)
    {
        advances[index] = advance;
        byTwoBytes[(0x81 + index / kTrails) | (0x40 + index % kTrails) << 8] = float(advance);
    }
};

// Walks the text forward from a display line start (or a checkpoint, at its
// x) and reports where display lines break and logical lines end. The sink's
// brk(offset) and lineEnd(nextLineStart) return false to stop the walk; a
// sink with unit(offset, x) hears of every unit boundary before the unit
// there is measured, and stops the walk the same way.
template <class Source>
class WrapModel::Walker {
public:
    // until: where the walk is expected to end, so that a short walk reads
    // little more than it needs.
    Walker(const Source& source, Table& table, std::size_t until = std::size_t(-1) / 2)
        : source_(source), t_(table), until_(until)
    {
        t_.fill();
    }

    template <class Sink>
    void run(std::size_t from, Sink& sink, double startX = 0)
    {
        const Source& store = source_;
        const std::size_t size = store.size();
        const bool wraps = t_.width > 0;
        std::string buf;
        std::size_t bufStart = from;  // the text offset of buf[0]
        std::size_t pos = from;
        double x = startX;
        bool empty = true;
        constexpr std::size_t npos = std::size_t(-1);
        std::size_t opportunity = npos;  // the last place in the display line a break may go
        double xAtOpportunity = 0;
        BreakClass previous = BreakClass::Other;
        bool broke = false;  // a display line broke at the last unit
        // The rest of a line is summed after its first break only: a long
        // line would sum each display line before walking it.
        bool restTried = false;
        for (;;) {
            // Keep the unread tail, then read the next window after it.
            buf.erase(0, pos - bufStart);
            bufStart = pos;
            const std::size_t readFrom = bufStart + buf.size();
            std::size_t readLen = std::min(kWindow, size - readFrom);
            if (until_ + kLookahead > readFrom)
                readLen = std::min(readLen, std::max<std::size_t>(64, until_ + kLookahead - readFrom));
            else
                readLen = std::min<std::size_t>(readLen, 64);
            store.visit(readFrom, readLen, [&](std::string_view s) { buf.append(s); });
            const bool atEnd = readFrom + readLen >= size;
            const std::size_t stopAt = atEnd ? buf.size() : buf.size() - std::min(buf.size(), kLookahead - 1);
            std::size_t i = pos - bufStart;
            while (i < stopAt) {
                if constexpr (!HearsUnits<Sink>) {
                    // A line that starts a display line, or the rest of one
                    // just broken, may fit as a whole.
                    if (wraps && ((empty && x == 0) || broke)) {
                        broke = false;
                        if (const std::size_t n = fitsWhole(buf, i, stopAt, x)) {
                            i += n;
                            if (!sink.lineEnd(bufStart + i))
                                return;
                            x = 0;
                            empty = true;
                            opportunity = npos;
                            restTried = false;
                            continue;
                        }
                    }
                }
                const Unit c = unitAt(buf, i);
                if constexpr (MeetsUnknown<Sink>) {
                    if (c.length == 0) {
                        sink.unknown(bufStart + i);
                        return;
                    }
                }
                if constexpr (HearsUnits<Sink>) {
                    if (!sink.unit(bufStart + i, x, c.cp))
                        return;
                }
                if (c.cp == U'\n') {
                    if (!sink.lineEnd(bufStart + i + c.length))
                        return;
                    x = 0;
                    empty = true;
                    opportunity = npos;
                    restTried = false;
                } else {
                    const BreakClass kind = c.kind;
                    if (!empty && breakBetween(previous, kind)) {
                        opportunity = bufStart + i;
                        xAtOpportunity = x;
                    }
                    double a = advanceAt(c, x);
                    // Spaces hang past the width; a line breaks at its last
                    // opportunity, or anywhere when it has none.
                    if (wraps && !empty && kind != BreakClass::Space && x + a > t_.width) {
                        if (opportunity != npos) {
                            if (!sink.brk(opportunity))
                                return;
                            x -= xAtOpportunity;
                            opportunity = npos;
                        }
                        if (x > 0 && x + advanceAt(c, x) > t_.width) {
                            if (!sink.brk(bufStart + i))
                                return;
                            x = 0;
                        }
                        a = advanceAt(c, x);
                        broke = !restTried;
                        restTried = true;
                    }
                    x += a;
                    empty = false;
                    previous = kind;
                }
                i += c.length;
            }
            pos = bufStart + i;
            if (atEnd) {
                if constexpr (HearsUnits<Sink>) {
                    if (!sink.unit(size, x, U'\n'))
                        return;
                }
                sink.lineEnd(size);
                return;
            }
        }
    }

private:
    struct Unit {
        char32_t cp;
        std::size_t length;
        BreakClass kind;
        double advance;  // a tab's, without tab stops
    };

    // The unit at buf[i], with at least kLookahead bytes after i in buf
    // unless the text ends sooner.
    [[gnu::always_inline]] Unit unitAt(const std::string& buf, std::size_t i) const
    {
        const unsigned char b = static_cast<unsigned char>(buf[i]);
        if (b < 0x80 && b != 0 && b != '\r')
            return {b, 1, kAsciiClass[b], t_.ascii[b]};
        if (b >= 0x81 && b != 0xFF && i + 1 < buf.size()) {
            const unsigned char t = static_cast<unsigned char>(buf[i + 1]);
            if (t >= 0x40 && t != 0xFF) {
                const std::size_t k = pair(b, t);
                const Pairs::Entry& e = t_.pairs->entries[k];
                const double advance = t_.pairs->advances[k];
                if (advance >= 0)
                    return {e.cp, 2, e.kind, advance};
                if (std::isnan(advance))
                    return kUnknown;
            }
        }
        return otherUnitAt(buf, i);
    }

    // What unitAt's tables do not give: out of line, so that unitAt is
    // small enough to be inlined into the walk.
    [[gnu::noinline]] Unit otherUnitAt(const std::string& buf, std::size_t i) const
    {
        const codec::Char c = codec::decodeOne(buf.data() + i, buf.size() - i);
        if (c.cp < 128)
            return {c.cp, c.length, breakClass(c.cp), t_.ascii[c.cp]};
        if (!t_.advance)
            return kUnknown;
        return {c.cp, c.length, breakClass(c.cp), t_.advance(c.cp)};
    }
    // Without an advance function: a character not in the tables.
    static constexpr Unit kUnknown{0, 0, BreakClass::Other, 0};

    // The two bytes' entry, found first when it was not yet; its advance
    // is advances[index].
    std::size_t pair(unsigned char lead, unsigned char trail) const
    {
        if (!t_.pairs)
            t_.pairs = std::make_unique<Pairs>(t_.fitAscii);
        const std::size_t index = std::size_t(lead - 0x81) * kTrails + (trail - 0x40);
        double& advance = t_.pairs->advances[index];
        if (std::isnan(advance)) {
            Pairs::Entry& e = t_.pairs->entries[index];
            const char bytes[2] = {char(lead), char(trail)};
            const codec::Char c = codec::decodeOne(bytes, 2);
            e.cp = c.cp;
            e.kind = breakClass(c.cp);
            if (c.length != 2) {
                t_.pairs->setPair(index, -1);
            } else if (t_.advance) {
                t_.pairs->setPair(index, t_.advance(c.cp));
                t_.exact = t_.exact && isExact(advance);
            }
        }
        return index;
    }

    // When the rest of the logical line from buf[i], where the display line
    // has reached x, fits the width as a whole and ends before stopAt: its
    // length through the line break. Then no break can fall in it, and
    // summing the advances is all it takes; 0 sends the line through the
    // full walk. The sum runs as the walk's would, so the two agree to the
    // last bit.
    std::size_t fitsWhole(const std::string& buf, std::size_t i, std::size_t stopAt, double x) const
    {
        if (t_.exact && t_.atOnce) {
            if (const std::size_t n = fitsAtOnce(buf, i, stopAt, x); n != kUndecided)
                return n;
        }
        const double width = t_.width;
        const double tabStop = t_.tabStop;
        const double* fit = t_.fitAscii;
        // Nothing is called in the loop, so x and width stay in registers.
        const double* pairs = t_.pairs ? t_.pairs->advances.data() : nullptr;
        for (std::size_t j = i; j < stopAt;) {
            const unsigned char b = static_cast<unsigned char>(buf[j]);
            double a;
            if (b < 0x80) {
                a = fit[b];
                if (std::isnan(a)) {  // LF, CR, NUL or a tab at stops
                    if (b == '\n')
                        return j + 1 - i;
                    if (b == '\r')
                        return buf[j + 1] == '\n' && j + 1 < stopAt ? j + 2 - i : 0;
                    if (b != '\t')
                        return 0;
                    a = (std::floor(x / tabStop) + 1) * tabStop - x;
                }
                ++j;
            } else {
                const unsigned char t = static_cast<unsigned char>(buf[j + 1]);
                if (b == 0x80 || b == 0xFF || t < 0x40 || t == 0xFF || !pairs)
                    return 0;
                const std::size_t k = std::size_t(b - 0x81) * kTrails + (t - 0x40);
                a = pairs[k];
                // Not yet found (NaN) or no pair: the full walk finds it.
                if (!(a >= 0))
                    return 0;
                j += 2;
            }
            x += a;
            if (x > width)
                return 0;
        }
        return 0;
    }

    // fitsWhole for a line that ends before stopAt, without walking it
    // character by character: its character starts come from a mask of its
    // high bytes at once, and its advances are added in any order, which
    // gives the walk's sum to the last bit while every advance is a whole
    // number of 64ths. kUndecided for what the walk's sum must decide: a
    // long line, a tab at tab stops, a byte that is no character, a
    // character not yet measured.
    std::size_t fitsAtOnce(const std::string& buf, std::size_t i, std::size_t stopAt, double x) const
    {
        const char* p = buf.data();
        const void* found = std::memchr(p + i, '\n', std::min(stopAt - i, kAtOnceBytes));
        if (!found)
            return kUndecided;
        const std::size_t lf = std::size_t(static_cast<const char*>(found) - p);
        if (!t_.pairs)  // ASCII alone: the walk's sum mispredicts nothing
            return kUndecided;
        const float* byTwoBytes = t_.pairs->byTwoBytes.data();
        double sum = x;
        double other = 0;
        bool bad = false;
        std::uint64_t carry = 0;
        char tail[64];
        for (std::size_t block = i; block < lf; block += 64) {
            const std::size_t n = std::min<std::size_t>(64, lf - block);
            // The 64 bytes read may pass the line's end, not the buffer's.
            const char* from = p + block;
            if (block + 64 > buf.size()) {
                std::memset(tail, 0, sizeof tail);
                from = static_cast<const char*>(std::memcpy(tail, p + block, buf.size() - block));
            }
            std::uint64_t starts = ~codec::secondBytesOfPairs(highBytes(from), carry);
            if (n < 64)
                starts &= (std::uint64_t(1) << n) - 1;
            // A CR that starts the line break takes no width.
            if (block + n == lf && p[lf - 1] == '\r')
                starts &= ~(std::uint64_t(1) << (n - 1));
            // The byte at a start and the next (at most the LF), little end
            // first; two sums in turn, as exact sums allow.
            const auto at = [&](std::uint64_t bits) {
                const std::size_t k = block + std::size_t(__builtin_ctzll(bits));
                return byTwoBytes[static_cast<unsigned char>(p[k]) |
                                  std::size_t(static_cast<unsigned char>(p[k + 1])) << 8];
            };
            while (starts) {
                const float a = at(starts);
                starts &= starts - 1;
                const float b = starts ? at(starts) : 0.0f;
                starts &= starts - 1;
                bad |= !(a >= 0) | !(b >= 0);
                sum += a;
                other += b;
            }
            if (bad)
                return kUndecided;
            if (sum + other > t_.width)
                return 0;
        }
        return lf + 1 - i;
    }

    double advanceAt(const Unit& u, double x) const
    {
        if (u.cp == U'\t' && t_.tabStop > 0)
            return (std::floor(x / t_.tabStop) + 1) * t_.tabStop - x;
        return u.advance;
    }

    const Source& source_;
    Table& t_;
    const std::size_t until_;
};

// Lays out lines on a thread of its own, from a frozen copy of the text and
// a copy of the tables. It cannot ask for advances (the function belongs to
// the model's thread), so a line with a character the tables lack is handed
// back with a count of 0 and left waiting.
struct WrapModel::Helper {
    // Kept small, as the model's own thread takes chunks in only once it
    // has no other lines to lay out.
    struct Chunk {
        std::size_t first;
        std::vector<std::uint32_t> counts;  // display lines of each line
        std::vector<std::size_t> breaks;  // those of all lines, from each line's start, in order
    };
    std::size_t first = 0;  // it was given the lines from here to the end
    std::atomic<bool> stop{false};
    std::atomic<bool> held{false};
    std::mutex mutex;
    std::condition_variable more;
    std::condition_variable resumed;
    std::deque<Chunk> done;  // under mutex
    bool finished = false;   // under mutex
    std::thread thread;

    void work(TextStore::Frozen text, std::unique_ptr<Table> table, std::size_t end, std::size_t offset)
    {
        std::size_t line = first;
        Chunk chunk{line, {}, {}};
        const auto handOver = [&] {
            if (chunk.counts.empty())
                return;
            const std::lock_guard lock(mutex);
            done.push_back(std::move(chunk));
            chunk = {line, {}, {}};
            more.notify_one();
        };
        struct Sink {
            Helper& h;
            Chunk& chunk;
            std::size_t& line;
            const std::size_t end;
            const decltype(handOver)& give;
            std::size_t lineStart;
            std::uint32_t count = 1;
            std::optional<std::size_t> unknownAt{};
            bool brk(std::size_t at)
            {
                chunk.breaks.push_back(at - lineStart);
                ++count;
                return true;
            }
            bool lineEnd(std::size_t next)
            {
                if (line == end)  // the text's end after the last line
                    return false;
                chunk.counts.push_back(count);
                count = 1;
                lineStart = next;
                if (++line - chunk.first == kRunLines)
                    give();
                if (h.held.load(std::memory_order_relaxed))
                    h.waitWhileHeld();
                return line < end && !h.stop.load(std::memory_order_relaxed);
            }
            void unknown(std::size_t at) { unknownAt = at; }
        };
        while (line < end && !stop.load(std::memory_order_relaxed)) {
            Sink sink{*this, chunk, line, end, handOver, offset};
            Walker(text, *table).run(offset, sink);
            if (!sink.unknownAt)
                break;
            // The stuck line's breaks so far go: it waits.
            chunk.breaks.resize(chunk.breaks.size() - (sink.count - 1));
            chunk.counts.push_back(0);
            offset = nextLineStart(text, *sink.unknownAt);
            if (++line - chunk.first == kRunLines)
                handOver();
        }
        handOver();
        const std::lock_guard lock(mutex);
        finished = true;
        more.notify_one();
    }

    void waitWhileHeld()
    {
        std::unique_lock lock(mutex);
        resumed.wait(lock, [this] { return !held || stop; });
    }

    void setHeld(bool hold)
    {
        {
            const std::lock_guard lock(mutex);
            held = hold;
        }
        resumed.notify_one();
    }

    static std::size_t nextLineStart(const TextStore::Frozen& text, std::size_t from)
    {
        const std::size_t size = text.size();
        for (std::size_t at = from; at < size; at += kWindow) {
            std::optional<std::size_t> found;
            std::size_t piece = at;
            text.visit(at, std::min(kWindow, size - at), [&](std::string_view s) {
                if (const void* lf = found ? nullptr : std::memchr(s.data(), '\n', s.size()))
                    found = piece + std::size_t(static_cast<const char*>(lf) - s.data()) + 1;
                piece += s.size();
            });
            if (found)
                return *found;
        }
        return size;
    }
};

void WrapModel::setHelperThresholds(std::size_t warmBytes, std::size_t farBytes)
{
    helperWarmBytes_ = warmBytes;
    helperFarBytes_ = farBytes;
}

void WrapModel::startHelper(std::size_t fromLine) const
{
    const std::size_t from = store_.lineStart(fromLine);
    const std::size_t size = store_.size();
    if (size - from < helperFarBytes_ || std::thread::hardware_concurrency() < 2)
        return;
    // The helper gets the larger share: this thread also takes in what the
    // helper did, and draws.
    const std::size_t first = store_.lineOfOffset(from + (size - from) * 2 / 5) + 1;
    if (first >= waiting_.size())
        return;
    t_.fill();
    auto table = std::make_unique<Table>();
    table->filled = true;
    table->width = t_.width;
    table->tabStop = t_.tabStop;
    table->exact = t_.exact;
    table->atOnce = t_.atOnce;
    std::copy(std::begin(t_.ascii), std::end(t_.ascii), std::begin(table->ascii));
    std::copy(std::begin(t_.fitAscii), std::end(t_.fitAscii), std::begin(table->fitAscii));
    table->pairs = t_.pairs ? std::make_unique<Pairs>(*t_.pairs) : std::make_unique<Pairs>(table->fitAscii);
    helper_ = std::make_unique<Helper>();
    helper_->first = first;
    helper_->thread = std::thread(&Helper::work, helper_.get(), store_.freeze(), std::move(table), waiting_.size(),
                                  store_.lineStart(first));
}

void WrapModel::takeFromHelper(bool waitForSome) const
{
    std::deque<Helper::Chunk> chunks;
    bool finished;
    {
        std::unique_lock lock(helper_->mutex);
        if (waitForSome && helper_->done.empty() && !helper_->finished)
            helper_->more.wait_for(lock, std::chrono::milliseconds(2));
        // A few at a time in a slice: many may have waited while the view
        // was hidden.
        constexpr std::size_t kChunksAtOnce = 8;
        const auto taken = helper_->done.begin() +
                           std::ptrdiff_t(waitForSome ? std::min(kChunksAtOnce, helper_->done.size()) : helper_->done.size());
        chunks.assign(std::make_move_iterator(helper_->done.begin()), std::make_move_iterator(taken));
        helper_->done.erase(helper_->done.begin(), taken);
        finished = helper_->finished && helper_->done.empty();
    }
    // Lines laid out meanwhile on demand keep their layout (the same).
    for (const Helper::Chunk& chunk : chunks) {
        auto breaks = chunk.breaks.begin();
        std::vector<LineLayout> run;
        const auto flush = [&](std::size_t end) {
            const std::size_t n = run.size();
            if (n > 0)
                replaceLines(chunk.first + end - n, n, std::move(run));
            run.clear();
        };
        for (std::size_t i = 0; i < chunk.counts.size(); ++i) {
            const std::uint32_t count = chunk.counts[i];
            const auto lineBreaks = breaks;
            breaks += count > 0 ? count - 1 : 0;
            if (count == 0 || !waiting_[chunk.first + i]) {
                flush(i);
                continue;
            }
            run.push_back({count, std::vector<std::size_t>(lineBreaks, breaks)});
        }
        flush(chunk.counts.size());
    }
    if (finished) {
        if (helper_->thread.joinable())
            helper_->thread.join();
        helper_.reset();
    }
}

void WrapModel::holdHelper() const
{
    if (helper_)
        helper_->setHeld(true);
}

void WrapModel::stopHelper(bool keepDone) const
{
    if (!helper_)
        return;
    {
        const std::lock_guard lock(helper_->mutex);
        helper_->stop = true;
    }
    helper_->resumed.notify_one();
    helper_->thread.join();
    {
        const std::lock_guard lock(helper_->mutex);
        helper_->finished = true;
        if (!keepDone)
            helper_->done.clear();
    }
    takeFromHelper(false);
}

WrapModel::WrapModel(const TextStore& store, Advance advance, double width)
    : store_(store)
{
    t_.advance = std::move(advance);
    t_.width = width;
    layoutAll();
}

void WrapModel::setWidth(double width)
{
    t_.width = width;
    layoutAll();
}

void WrapModel::setAdvance(Advance advance)
{
    t_.advance = std::move(advance);
    t_.filled = false;
    t_.pairs.reset();
    walkedBytes_ = 0;
    layoutAll();
}

// ASCII is most of most texts: asking the function for it byte by byte would
// cost more than the rest of the walk.
void WrapModel::Table::fill()
{
    if (filled)
        return;
    filled = true;
    exact = tabStop == 0 || isExact(tabStop);
    for (char32_t c = 0; c < 128; ++c) {
        ascii[c] = advance(c);
        exact = exact && isExact(ascii[c]);
    }
    fillFit();
}


// Summing a line's advances meets the bytes that need more than an advance
// as NaN: the line break bytes, the zero byte, and a tab at tab stops.
void WrapModel::Table::fillFit()
{
    std::copy(std::begin(ascii), std::end(ascii), std::begin(fitAscii));
    for (unsigned char b : {'\n', '\r', '\0'})
        fitAscii[b] = std::numeric_limits<double>::quiet_NaN();
    if (tabStop > 0)
        fitAscii[unsigned('\t')] = std::numeric_limits<double>::quiet_NaN();
    if (pairs)
        pairs->setAscii(fitAscii);
}

void WrapModel::setTabStop(double tabStop)
{
    t_.tabStop = tabStop;
    t_.exact = t_.exact && (tabStop == 0 || isExact(tabStop));
    if (t_.filled)
        t_.fillFit();
    layoutAll();
}

void WrapModel::layoutAll()
{
    stopHelper(false);
    marks_.clear();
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
    layoutLines(first, end - first, [&](LineLayout&& l) { lines.push_back(std::move(l)); });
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
    Walker(store_, t_, std::min(end, start + stopFrom + kWindow)).run(start + resume, sink);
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
        while (end < std::min({limit, lines, next + kRunLines, helper_ ? helper_->first : lines}) && waiting_[end] &&
               !inPart(end))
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

void WrapModel::layoutLines(std::size_t first, std::size_t count, const std::function<void(LineLayout&&)>& onLine) const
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
    Walker(store_, t_, store_.lineStart(first + count)).run(start, sink);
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
    if (!marks_.empty())
        moveMarks(first, lastNew, lastOld, offset, removedBytes, insertedBytes);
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
    layoutLines(first, count, [&](LineLayout&& l) { lines.push_back(std::move(l)); });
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
    auto unchanged = std::upper_bound(old.begin(), old.end(), at >= kLookahead ? at - kLookahead : 0);
    if (at < kLookahead)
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
    Walker(store_, t_).run(lineStart + resume, sink);
    storeLine(line, std::move(breaks), sink.stopped || (wasInPart && !sink.ended));
}

void WrapModel::replaceLines(std::size_t first, std::size_t oldCount, std::vector<LineLayout> lines) const
{
    const auto from = wrappedFrom(first);
    const auto to = wrappedFrom(first + oldCount);
    const std::ptrdiff_t shift = std::ptrdiff_t(lines.size()) - std::ptrdiff_t(oldCount);
    for (auto it = to; it != wrapped_.end(); ++it)
        it->line = std::size_t(std::ptrdiff_t(it->line) + shift);
    std::vector<Wrapped> added;
    std::vector<std::uint32_t> counts;
    std::vector<std::uint8_t> waits;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].count > 1)
            added.push_back({first + i, std::move(lines[i].breaks)});
        counts.push_back(std::uint32_t(lines[i].count));
        waits.push_back(std::uint8_t(lines[i].waits));
    }
    const auto at = wrapped_.erase(from, to);
    wrapped_.insert(at, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));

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

std::vector<WrapModel::Wrapped>::iterator WrapModel::wrappedFrom(std::size_t line) const
{
    return std::lower_bound(wrapped_.begin(), wrapped_.end(), line,
                            [](const Wrapped& w, std::size_t l) { return w.line < l; });
}

const std::vector<std::size_t>* WrapModel::breaksOf(std::size_t line) const
{
    const auto it = wrappedFrom(line);
    return it != wrapped_.end() && it->line == line ? &it->breaks : nullptr;
}

std::vector<std::size_t> WrapModel::takeBreaks(std::size_t line) const
{
    const auto it = wrappedFrom(line);
    return it != wrapped_.end() && it->line == line ? std::move(it->breaks) : std::vector<std::size_t>();
}

void WrapModel::setBreaks(std::size_t line, std::vector<std::size_t> breaks) const
{
    const auto it = wrappedFrom(line);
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

std::vector<WrapModel::DisplayLine> WrapModel::displayLines() const
{
    complete();
    std::vector<DisplayLine> out;
    out.reserve(std::size_t(counts_.total()));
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

// ---- checkpoints (wrap off) -------------------------------------------------

// Walks line on from its last checkpoint, adding one about every
// kCheckpointEvery bytes, until the walk passes the offset or x asked for
// (from the line start) or the line ends.
void WrapModel::extendMarks(std::size_t line, Marks& m, std::size_t uptoOffset, double uptoX) const
{
    if (m.complete)
        return;
    const Checkpoint last = m.points.back();
    if (last.offset > uptoOffset || last.x > uptoX)
        return;
    const std::size_t start = store_.lineStart(line);
    struct Sink {
        std::size_t start;
        Marks& m;
        std::size_t uptoOffset;
        double uptoX;
        bool unit(std::size_t at, double x, char32_t cp)
        {
            const std::size_t rel = at - start;
            if (cp == U'\t')
                m.tabs = true;
            if (cp == U'\n') {
                m.complete = true;
                m.width = x;
                return false;
            }
            if (rel - m.points.back().offset >= kCheckpointEvery) {
                m.points.push_back({rel, x});
                if (rel > uptoOffset || x > uptoX)
                    return false;
            }
            return true;
        }
        bool brk(std::size_t) { return true; }
        bool lineEnd(std::size_t) { return false; }
    } sink{start, m, uptoOffset, uptoX};
    Walker(store_, t_).run(start + last.offset, sink, last.x);
}

WrapModel::Marks* WrapModel::marksOf(std::size_t line) const
{
    const std::size_t start = store_.lineStart(line);
    if (store_.lineStart(line + 1) - start <= kCheckpointEvery)
        return nullptr;
    return &marks_.try_emplace(line).first->second;
}

WrapModel::Checkpoint WrapModel::checkpointBefore(std::size_t offset) const
{
    offset = std::min(offset, store_.size());
    const std::size_t line = store_.lineOfOffset(offset);
    const std::size_t start = store_.lineStart(line);
    if (wrapping()) {
        displayLineAt(offset);  // lays out as far as offset's display line
        const std::vector<std::size_t>* breaks = breaksOf(line);
        if (!breaks)
            return {start, 0};
        const auto it = std::upper_bound(breaks->begin(), breaks->end(), offset - start);
        return {it == breaks->begin() ? start : start + *(it - 1), 0};
    }
    Marks* m = marksOf(line);
    if (!m)
        return {start, 0};
    extendMarks(line, *m, offset - start, HUGE_VAL);
    const auto it = std::upper_bound(m->points.begin(), m->points.end(), offset - start,
                                     [](std::size_t o, const Checkpoint& c) { return o < c.offset; });
    return {start + (it - 1)->offset, (it - 1)->x};
}

WrapModel::Checkpoint WrapModel::checkpointAtX(std::size_t line, double x) const
{
    const std::size_t start = store_.lineStart(std::min(line, store_.lineCount() - 1));
    Marks* m = wrapping() ? nullptr : marksOf(line);
    if (!m)
        return {start, 0};
    extendMarks(line, *m, std::size_t(-1), x);
    const auto it = std::upper_bound(m->points.begin(), m->points.end(), x,
                                     [](double v, const Checkpoint& c) { return v < c.x; });
    return {start + (it - 1)->offset, (it - 1)->x};
}

std::size_t WrapModel::syncPoint(std::size_t offset) const { return checkpointBefore(offset).offset; }

double WrapModel::lineWidth(std::size_t line) const
{
    if (Marks* m = marksOf(line)) {
        extendMarks(line, *m, std::size_t(-1), HUGE_VAL);
        return m->width;
    }
    struct Sink {
        double width = 0;
        bool unit(std::size_t, double x, char32_t cp)
        {
            width = x;
            return cp != U'\n';
        }
        bool brk(std::size_t) { return true; }
        bool lineEnd(std::size_t) { return false; }
    } sink;
    Walker(store_, t_).run(store_.lineStart(line), sink);
    return sink.width;
}

// Keeps the checkpoints an edit cannot have moved: those of lines before
// and after the edited ones (renumbered), and within an edited line that
// stays one line, those before the edit, then walks on past the edit until a
// checkpoint lines up with an old one, from where the old ones hold shifted.
void WrapModel::moveMarks(std::size_t first, std::size_t lastNew, std::size_t lastOld, std::size_t offset,
                          std::size_t removed, std::size_t inserted)
{
    if (wrapping()) {
        marks_.clear();
        return;
    }
    std::optional<Marks> edited;
    if (first == lastNew && first == lastOld) {
        if (const auto it = marks_.find(first); it != marks_.end())
            edited = std::move(it->second);
    }
    std::map<std::size_t, Marks> kept;
    const std::ptrdiff_t shift = std::ptrdiff_t(lastNew) - std::ptrdiff_t(lastOld);
    for (auto& [line, m] : marks_) {
        if (line < first)
            kept.emplace(line, std::move(m));
        else if (line > lastOld)
            kept.emplace(std::size_t(std::ptrdiff_t(line) + shift), std::move(m));
    }
    marks_ = std::move(kept);
    if (!edited)
        return;
    Marks& m = *edited;
    const std::size_t start = store_.lineStart(first);
    const std::size_t at = offset - start;
    // As for wrapping: decoding looks up to three bytes ahead.
    const std::size_t safe = at >= kLookahead ? at - kLookahead : 0;
    const auto cut = std::upper_bound(m.points.begin() + 1, m.points.end(), safe,
                                      [](std::size_t o, const Checkpoint& c) { return o < c.offset; });
    // Checkpoints inside the removed bytes, or too near the edit, go.
    std::vector<Checkpoint> old;
    for (auto it = cut; it != m.points.end(); ++it)
        if (it->offset >= at + removed)
            old.push_back(*it);
    m.points.erase(cut, m.points.end());
    const bool wasComplete = m.complete;
    m.complete = false;
    if (start + m.points.back().offset >= store_.lineStart(first + 1) || !marksOf(first)) {
        return;  // the line became short: it needs no checkpoints
    }
    struct Sink {
        std::size_t start, editEnd, removed, inserted;
        Marks& m;
        const std::vector<Checkpoint>& old;
        bool wasComplete;
        double tabStop;
        std::size_t next = 0;  // the first old checkpoint not yet passed
        bool unit(std::size_t atOffset, double x, char32_t cp)
        {
            const std::size_t rel = atOffset - start;
            if (cp == U'\t')
                m.tabs = true;
            if (rel >= editEnd) {
                // Old checkpoints past the edit, in the new text's offsets.
                while (next < old.size() && old[next].offset + inserted - removed < rel)
                    ++next;
                if (next < old.size() && old[next].offset + inserted - removed == rel) {
                    const double dx = x - old[next].x;
                    // Tab stops keep the shift only when it is whole stops.
                    if (!m.tabs || dx == 0 || (tabStop > 0 && std::fmod(dx, tabStop) == 0)) {
                        for (std::size_t k = next; k < old.size(); ++k)
                            m.points.push_back({old[k].offset + inserted - removed, old[k].x + dx});
                        m.complete = wasComplete;
                        m.width += dx;
                        return false;
                    }
                }
                if (rel > editEnd + kResyncLimit)
                    return false;
            }
            if (cp == U'\n') {
                m.complete = true;
                m.width = x;
                return false;
            }
            if (rel - m.points.back().offset >= kCheckpointEvery)
                m.points.push_back({rel, x});
            return true;
        }
        bool brk(std::size_t) { return true; }
        bool lineEnd(std::size_t) { return false; }
    } sink{start, at + inserted, removed, inserted, m, old, wasComplete, t_.tabStop};
    Walker(store_, t_).run(start + m.points.back().offset, sink, m.points.back().x);
    marks_[first] = std::move(m);
}
