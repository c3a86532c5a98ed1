#pragma once
// The wrap walk: the one loop that measures text, for the model's own
// layouts, its checkpoints and the helper thread alike.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "breakrule.h"
#include "codec.h"
#include "unitstops.h"
#include "wrapadvances.h"

namespace wrap {

// Bytes read from the store per round: big enough to amortise the lookup,
// small enough that an edit's walk, which usually stops within a display
// line or two, reads little past it.
constexpr std::size_t kWindow = 16 * 1024;

// The longest line whose fit is found at once; a longer one is summed by the
// walk, which stops where it passes the width.
constexpr std::size_t kAtOnceBytes = 4096;
constexpr std::size_t kUndecided = std::size_t(-1);

// Bit k set for each of the 64 bytes from p that is 0x80 or more.
inline std::uint64_t highBytes(const char* p)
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

// Walks the text forward from a display line start (or a checkpoint, at its
// x) and reports where display lines break and logical lines end. The sink's
// brk(offset) and lineEnd(nextLineStart) return false to stop the walk; a
// sink with unit(offset, x) hears of every unit boundary before the unit
// there is measured, and stops the walk the same way.
template <class Source>
class Walker {
public:
    // until: where the walk is expected to end, so that a short walk reads
    // little more than it needs.
    Walker(const Source& source, AdvanceTable& table, std::size_t until = std::size_t(-1) / 2)
        : source_(source), t_(table), until_(until), utf8_(source.codePage() == CodePage::Utf8)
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
            if (until_ + codec::kMaxCharBytes > readFrom)
                readLen = std::min(readLen, std::max<std::size_t>(64, until_ + codec::kMaxCharBytes - readFrom));
            else
                readLen = std::min<std::size_t>(readLen, 64);
            store.visit(readFrom, readLen, [&](std::string_view s) { buf.append(s); });
            const UnitStops stops = UnitStops::of(store, bufStart, buf.size());
            const bool atEnd = readFrom + readLen >= size;
            const std::size_t stopAt = atEnd ? buf.size() : buf.size() - std::min(buf.size(), codec::kMaxCharBytes - 1);
            std::size_t i = pos - bufStart;
            while (i < stopAt) {
                if constexpr (!HearsUnits<Sink>) {
                    // A line that starts a display line, or the rest of one
                    // just broken, may fit as a whole.
                    if (wraps && ((empty && x == 0) || broke) &&
                        (stops.empty() || stops.nextAfter(bufStart + i) >= bufStart + stopAt)) {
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
                Unit c = unitAt(buf, i);
                if (!stops.empty() && c.length > 1) [[unlikely]] {
                    if (const std::size_t room = stops.room(bufStart + i, c.length); room < c.length)
                        c = otherUnitAt(buf, i, room);
                }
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

    // The unit at buf[i], with at least codec::kMaxCharBytes bytes after i in buf
    // unless the text ends sooner.
    [[gnu::always_inline]] Unit unitAt(const std::string& buf, std::size_t i) const
    {
        const unsigned char b = static_cast<unsigned char>(buf[i]);
        if (b < 0x80 && b != 0 && b != '\r')
            return {b, 1, kAsciiBreakClass[b], t_.ascii[b]};
        if (utf8_) [[unlikely]]
            return utf8UnitAt(buf, i);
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

    // unitAt for text held as UTF-8: a BMP character by its code point.
    [[gnu::noinline]] Unit utf8UnitAt(const std::string& buf, std::size_t i) const
    {
        const codec::Char c = codec::decodeOne(CodePage::Utf8, buf.data() + i, buf.size() - i);
        if (c.length < 2 || c.cp >= 0x10000)
            return otherUnitAt(buf, i);
        if (!t_.codePoints)
            t_.codePoints = std::make_unique<CodePoints>();
        double& advance = t_.codePoints->advances[c.cp];
        BreakClass& kind = t_.codePoints->kinds[c.cp];
        if (std::isnan(advance)) {
            if (!t_.advance)
                return kUnknown;
            advance = t_.advance(c.cp);
            kind = breakClass(c.cp);
        }
        return {c.cp, c.length, kind, advance};
    }

    // What unitAt's tables do not give: out of line, so that unitAt is
    // small enough to be inlined into the walk.
    [[gnu::noinline]] Unit otherUnitAt(const std::string& buf, std::size_t i, std::size_t room = std::size_t(-1)) const
    {
        const codec::Char c = codec::decodeOne(source_.codePage(), buf.data() + i, std::min(room, buf.size() - i));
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
        if (t_.exact && t_.atOnce && !utf8_) {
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
                if (b == 0x80 || b == 0xFF || t < 0x40 || t == 0xFF || !pairs || utf8_)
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
    AdvanceTable& t_;
    const std::size_t until_;
    const bool utf8_;  // the text is held as UTF-8, not GB18030
};

}  // namespace wrap
