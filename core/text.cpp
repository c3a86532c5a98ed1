// Byte-level text operations over double-byte text.
//
// Every scan has to know where characters begin: a byte of 0x80 or above is
// a lead byte and the byte after it (whatever it is) its trail. The fast
// paths work on 64-byte blocks: one bit per byte for "high byte", from which
// the trail bytes of the whole block follow with a few integer operations
// (a trail is a byte preceded by an odd run of high bytes), carried from one
// block to the next. Candidates from byte comparisons are masked with that,
// so a match can never begin on a trail byte.
//
// Where a scan has to start in the middle of a text, the state there is
// found by walking back over the run of high bytes before it: the position
// after any byte below 0x80 is always a character boundary, and inside a run
// of high bytes the boundaries alternate.
#include "text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using u8 = unsigned char;

inline const u8* bytesOf(std::string_view t) { return reinterpret_cast<const u8*>(t.data()); }

constexpr u8 kFullSpaceByte = 0xA1;  // the full-width space is A1 A1

// ---- 64-byte blocks ------------------------------------------------------

struct Block {
#if defined(__SSE2__)
    __m128i v[4];

    explicit Block(const u8* p)
    {
        for (int k = 0; k < 4; ++k)
            v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    }
    static std::uint64_t combine(int m0, int m1, int m2, int m3)
    {
        return std::uint64_t(unsigned(m0)) | std::uint64_t(unsigned(m1)) << 16
               | std::uint64_t(unsigned(m2)) << 32 | std::uint64_t(unsigned(m3)) << 48;
    }
    std::uint64_t high() const
    {
        return combine(_mm_movemask_epi8(v[0]), _mm_movemask_epi8(v[1]), _mm_movemask_epi8(v[2]),
                       _mm_movemask_epi8(v[3]));
    }
    std::uint64_t eq(u8 c) const
    {
        const __m128i k = _mm_set1_epi8(char(c));
        return combine(_mm_movemask_epi8(_mm_cmpeq_epi8(v[0], k)), _mm_movemask_epi8(_mm_cmpeq_epi8(v[1], k)),
                       _mm_movemask_epi8(_mm_cmpeq_epi8(v[2], k)), _mm_movemask_epi8(_mm_cmpeq_epi8(v[3], k)));
    }
    // Bytes in [lo, hi]; both below 0x7F, so signed comparison leaves high bytes out.
    static __m128i inRange(__m128i x, u8 lo, u8 hi)
    {
        return _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(char(lo - 1))),
                             _mm_cmplt_epi8(x, _mm_set1_epi8(char(hi + 1))));
    }
    std::uint64_t range(u8 lo, u8 hi) const
    {
        return combine(_mm_movemask_epi8(inRange(v[0], lo, hi)), _mm_movemask_epi8(inRange(v[1], lo, hi)),
                       _mm_movemask_epi8(inRange(v[2], lo, hi)), _mm_movemask_epi8(inRange(v[3], lo, hi)));
    }
#else
    u8 b[64];

    explicit Block(const u8* p) { std::memcpy(b, p, 64); }
    template <class F>
    std::uint64_t mask(F f) const
    {
        std::uint64_t m = 0;
        for (int i = 0; i < 64; ++i)
            m |= std::uint64_t(f(b[i]) ? 1 : 0) << i;
        return m;
    }
    std::uint64_t high() const { return mask([](u8 c) { return c >= 0x80; }); }
    std::uint64_t eq(u8 x) const { return mask([x](u8 c) { return c == x; }); }
    std::uint64_t range(u8 lo, u8 hi) const { return mask([lo, hi](u8 c) { return c >= lo && c <= hi; }); }
#endif
};

// The block at s + at; bytes at or past n read as zero.
inline Block loadBlock(const u8* s, std::size_t n, std::size_t at)
{
    if (at + 64 <= n)
        return Block(s + at);
    u8 buf[64] = {};
    if (at < n)
        std::memcpy(buf, s + at, n - at);
    return Block(buf);
}

inline std::uint64_t validBits(std::size_t n, std::size_t pos)
{
    return n - pos >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << (n - pos)) - 1;
}

// Trail bytes of a block from its high bytes. carry is 1 when the block's
// first byte is a trail; it is updated for the next block.
inline std::uint64_t trailMask(std::uint64_t high, std::uint64_t& carry)
{
    constexpr std::uint64_t kOdd = 0xAAAAAAAAAAAAAAAAull;
    if (!high) {
        const std::uint64_t t = carry;
        carry = 0;
        return t;
    }
    const std::uint64_t potentialLead = high & ~carry;
    const std::uint64_t code = (((potentialLead << 1) | kOdd) - potentialLead) ^ kOdd;
    const std::uint64_t trail = code ^ (high | carry);
    carry = (code & high) >> 63;
    return trail;
}

inline int lowestBit(std::uint64_t m) { return __builtin_ctzll(m); }

// ---- boundaries from the middle of a text ----------------------------------

// Start of the run of high bytes that ends just before p: the nearest
// position at or before p that follows a byte below 0x80 (or is 0).
std::size_t runStart(const u8* s, std::size_t p)
{
#if defined(__SSE2__)
    while (p >= 16) {
        const int m = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p - 16)));
        if (m == 0xFFFF) {
            p -= 16;
            continue;
        }
        const unsigned low = ~unsigned(m) & 0xFFFFu;  // bytes below 0x80
        return p - 16 + (31 - __builtin_clz(low)) + 1;
    }
#endif
    while (p > 0 && s[p - 1] >= 0x80)
        --p;
    return p;
}

// Whether a character starts at p (0 <= p <= n), counting from the text's start.
inline bool isBoundary(const u8* s, std::size_t p)
{
    if (p == 0 || s[p - 1] < 0x80)
        return true;
    return ((p - runStart(s, p)) & 1) == 0;
}

// A lead byte as the very last byte is no character.
inline bool endsWithLoneLead(const u8* s, std::size_t n)
{
    return n > 0 && s[n - 1] >= 0x80 && isBoundary(s, n - 1);
}

// ---- searching -------------------------------------------------------------

// Calls hit(q) for each position q >= from at a character boundary where sub
// occurs, in increasing order, skipping those before the position hit
// returns; stops when hit returns npos. from must be a position whose
// boundary state is given by fromIsTrail.
template <class Hit>
void forEachMatch(const u8* s, std::size_t n, std::string_view subView, std::size_t from, bool fromIsTrail, Hit hit)
{
    const u8* sub = bytesOf(subView);
    const std::size_t m = subView.size();
    if (m == 0 || m > n)
        return;
    const std::size_t lastStart = n - m;  // the last position a match can begin at
    const u8 first = sub[0];
    const u8 last = sub[m - 1];
    std::uint64_t carry = fromIsTrail ? 1 : 0;
    std::size_t next = from;  // candidates before this are inside an earlier match
    for (std::size_t pos = from; pos <= lastStart; pos += 64) {
        const Block blk = loadBlock(s, n, pos);
        const std::uint64_t trail = trailMask(blk.high(), carry);
        std::uint64_t cand = blk.eq(first) & ~trail & validBits(lastStart + 1, pos);
        if (cand && m > 1)
            cand &= loadBlock(s, n, pos + m - 1).eq(last);
        while (cand) {
            const std::size_t q = pos + std::size_t(lowestBit(cand));
            cand &= cand - 1;
            if (q < next)
                continue;
            if (m == 1 ? (first >= 0x80 && q == n - 1) : std::memcmp(s + q + 1, sub + 1, m - 2) != 0)
                continue;  // a lone lead byte at the end is no character
            next = hit(q);
            if (next == std::string_view::npos)
                return;
        }
    }
}

// ---- case and width tables ----------------------------------------------

struct FullWidthTable {
    std::uint16_t pair[256];  // little-endian: lead in the low byte; other bytes as themselves
    constexpr FullWidthTable() : pair()
    {
        for (int c = 0; c < 256; ++c) {
            if (c == 0x20)
                pair[c] = 0xA1A1;
            else if (c == 0x7E)
                pair[c] = 0xA1 | 0xAB << 8;
            else if (c > 0x20 && c < 0x7E)
                pair[c] = std::uint16_t(0xA3 | (c + 0x80) << 8);
            else
                pair[c] = std::uint16_t(c);
        }
    }
};
constexpr FullWidthTable kFullWidth;

Text changeCase(std::string_view t, u8 lo, u8 hi)
{
    const u8* s = bytesOf(t);
    const std::size_t n = t.size();
    Text out(t);
    u8* o = reinterpret_cast<u8*>(out.data());
    std::uint64_t carry = 0;
    for (std::size_t pos = 0; pos < n; pos += 64) {
        const Block blk = loadBlock(s, n, pos);
        const std::uint64_t trail = trailMask(blk.high(), carry);
        const std::uint64_t letters = blk.range(lo, hi) & validBits(n, pos);
        if (!letters)
            continue;
#if defined(__SSE2__)
        if (pos + 64 <= n) {
            // Flip every letter of the block, then put back those that are trail bytes.
            const __m128i bit = _mm_set1_epi8(0x20);
            for (int k = 0; k < 4; ++k) {
                const __m128i flip = _mm_and_si128(Block::inRange(blk.v[k], lo, hi), bit);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + pos + 16 * k), _mm_xor_si128(blk.v[k], flip));
            }
            for (std::uint64_t back = letters & trail; back; back &= back - 1)
                o[pos + lowestBit(back)] ^= 0x20;
            continue;
        }
#endif
        for (std::uint64_t fix = letters & ~trail; fix; fix &= fix - 1)
            o[pos + lowestBit(fix)] ^= 0x20;
    }
    return out;
}

// Reads a text as toHalfWidth would turn it, one byte at a time, without
// building the converted text.
class HalfWidthReader {
public:
    explicit HalfWidthReader(std::string_view t) : s_(bytesOf(t)), n_(t.size()) {}
    // The next byte, or -1 at the end. A two-byte character that stays
    // two bytes reads as 0x80, which fits nothing a number is made of.
    int peek() const
    {
        if (i_ >= n_)
            return -1;
        const u8 c = s_[i_];
        if (c < 0x80)
            return c;
        if (i_ + 1 >= n_)
            return -1;  // lone lead byte: the scan stops
        const u8 c2 = s_[i_ + 1];
        if (c == 0xA3 && c2 >= 0xA1 && c2 <= 0xFE)
            return c2 - 0x80;
        if (c == 0xA1) {
            if (c2 == 0xA1)
                return ' ';
            if (c2 == 0xAB)
                return '~';
            if (c2 == 0xEE || c2 == 0xEF)
                return '*';
        }
        return 0x80;
    }
    void next() { i_ += s_[i_] < 0x80 ? 1 : 2; }

private:
    const u8* s_;
    std::size_t n_;
    std::size_t i_ = 0;
};

inline bool isDigit(int c) { return c >= '0' && c <= '9'; }

// The decimal exponent of the first significant digit of a number gathered
// as digits, an optional '.', digits and an optional "e", sign, digits;
// far below any real one when every digit is zero. The exponent is clamped,
// so a long run of exponent digits cannot overflow.
long long leadingDecimalExponent(std::string_view num)
{
    constexpr long long kClamp = 1'000'000'000'000LL;
    const std::size_t e = std::min(num.find('e'), num.size());
    const std::string_view mantissa = num.substr(0, e);
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos)
        return -2 * kClamp;
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    long long exp10 = first < point ? (long long)(point - first - 1) : -(long long)(first - point);
    if (e < num.size()) {
        std::size_t i = e + 1;
        const bool negative = i < num.size() && num[i] == '-';
        if (i < num.size() && (num[i] == '-' || num[i] == '+'))
            ++i;
        long long x = 0;
        for (; i < num.size(); ++i)
            x = std::min(kClamp, x * 10 + (num[i] - '0'));
        exp10 += negative ? -x : x;
    }
    return exp10;
}

}  // namespace

// ---- plain byte operations ------------------------------------------------

long textLength(std::string_view t) { return long(t.size()); }

Text leftText(std::string_view t, long n)
{
    if (n <= 0)
        return {};
    return Text(t.substr(0, std::size_t(n)));
}

Text rightText(std::string_view t, long n)
{
    if (n <= 0)
        return {};
    if (std::size_t(n) >= t.size())
        return Text(t);
    return Text(t.substr(t.size() - std::size_t(n)));
}

Text midText(std::string_view t, long start, long n)
{
    if (start < 1 || std::size_t(start) > t.size() || n <= 0)
        return {};
    return Text(t.substr(offsetOf(start), std::size_t(n)));
}

Text blankText(long n) { return n < 1 ? Text() : Text(std::size_t(n), ' '); }

Text charFromCode(int code) { return Text(1, char(static_cast<u8>(code))); }

Bytes textToBytes(std::string_view t) { return Bytes(t); }

Text bytesToText(std::string_view b) { return Text(b); }

Text cutToWholeChars(std::string_view t, long maxBytes)
{
    if (maxBytes <= 0)
        return {};
    std::size_t n = std::size_t(maxBytes);
    if (n >= t.size())
        return Text(t);
    if (!isBoundary(bytesOf(t), n))
        --n;  // n is the trail of a character that would be split
    return Text(t.substr(0, n));
}

// ---- searching --------------------------------------------------------------

long findText(std::string_view t, std::string_view sub, long start)
{
    if (start < 1)
        start = 1;
    const std::size_t from = offsetOf(start);
    if (sub.empty() || from >= t.size() || sub.size() > t.size() - from)
        return -1;
    const u8* s = bytesOf(t);
    long found = -1;
    forEachMatch(s, t.size(), sub, from, !isBoundary(s, from), [&](std::size_t q) {
        found = positionOf(q);
        return std::string_view::npos;
    });
    return found;
}

long findTextReverse(std::string_view t, std::string_view subView)
{
    const std::size_t n = t.size();
    const std::size_t m = subView.size();
    if (m == 0 || m > n)
        return -1;
    const u8* s = bytesOf(t);
    const u8* sub = bytesOf(subView);
    // Candidates come from the end; the run of high bytes found for one
    // candidate serves every later one inside it, so the walk stays linear.
    std::size_t syncLo = 1, syncHi = 0;  // empty
    std::size_t hi = n - m;
    for (;;) {
        const void* f = memrchr(s, sub[0], hi + 1);
        if (!f)
            return -1;
        const std::size_t q = std::size_t(static_cast<const u8*>(f) - s);
        const bool loneLead = m == 1 && q == n - 1 && s[q] >= 0x80;
        if (!loneLead && std::memcmp(s + q, sub, m) == 0) {
            std::size_t sync;
            if (q >= syncLo && q <= syncHi) {
                sync = syncLo;
            } else {
                sync = runStart(s, q);
                syncLo = sync;
                syncHi = q;
            }
            if (((q - sync) & 1) == 0)
                return positionOf(q);
        }
        if (q == 0)
            return -1;
        hi = q - 1;
    }
}

Text replaceText(std::string_view t, std::string_view find, std::string_view with)
{
    if (t.empty() || find.empty() || findText(t, find) < 0)
        return Text(t);
    Text out;
    out.reserve(t.size() + (with.size() > find.size() ? t.size() / 8 : 0));
    replaceMatches(t, find, with, t.size(), out);
    return out;
}

std::size_t replaceMatches(std::string_view t, std::string_view find, std::string_view with, std::size_t startsBefore,
                           std::string& out)
{
    std::size_t copied = 0;
    if (!find.empty())
        forEachMatch(bytesOf(t), t.size(), find, 0, false, [&](std::size_t q) {
            if (q >= startsBefore)
                return std::string_view::npos;
            out.append(t.data() + copied, q - copied);
            out.append(with);
            copied = q + find.size();
            return copied;
        });
    const std::size_t end = std::min(std::max(copied, startsBefore), t.size());
    out.append(t.data() + copied, end - copied);
    return end;
}

TextList splitText(std::string_view t, std::string_view sep)
{
    TextList pieces;
    if (t.empty())
        return pieces;
    std::size_t begin = 0;
    forEachMatch(bytesOf(t), t.size(), sep, 0, false, [&](std::size_t q) {
        pieces.emplace_back(t.substr(begin, q - begin));
        begin = q + sep.size();
        return begin;
    });
    if (begin < t.size())
        pieces.emplace_back(t.substr(begin));
    return pieces;
}

// ---- trims -----------------------------------------------------------------

namespace {

// End of s[0, e) less its trailing spaces, not going below lo; e and lo are
// boundaries (a lone lead byte at the end already dropped).
std::size_t trimmedEnd(const u8* s, std::size_t e, std::size_t lo)
{
    // Before a boundary, a high byte is always a trail, so
    // two-byte characters can be stepped over backwards without a walk; a
    // space needs one to tell it from a trail byte.
    while (e > lo) {
        const u8 c = s[e - 1];
        if (c >= 0x80) {
            if (e - lo >= 2 && c == kFullSpaceByte && s[e - 2] == kFullSpaceByte) {
                e -= 2;
                continue;
            }
            break;
        }
        if (c == ' ' && isBoundary(s, e - 1)) {
            --e;
            continue;
        }
        break;
    }
    return e;
}

}  // namespace

Text trimEnd(std::string_view t)
{
    const u8* s = bytesOf(t);
    const std::size_t n = endsWithLoneLead(s, t.size()) ? t.size() - 1 : t.size();
    return Text(t.substr(0, trimmedEnd(s, n, 0)));
}

Text trimBoth(std::string_view t)
{
    const u8* s = bytesOf(t);
    std::size_t n = t.size();
    if (endsWithLoneLead(s, n))
        --n;
    std::size_t b = 0;
    while (b < n) {
        if (s[b] == ' ')
            ++b;
        else if (s[b] == kFullSpaceByte && b + 1 < n && s[b + 1] == kFullSpaceByte)
            b += 2;
        else
            break;
    }
    const std::size_t e = trimmedEnd(s, n, b);
    return Text(t.substr(b, e - b));
}

// ---- case and width ----------------------------------------------------------

Text toUpper(std::string_view t) { return changeCase(t, 'a', 'z'); }
Text toLower(std::string_view t) { return changeCase(t, 'A', 'Z'); }

Text toFullWidth(std::string_view t)
{
    const u8* s = bytesOf(t);
    const std::size_t n = endsWithLoneLead(s, t.size()) ? t.size() - 1 : t.size();
    Text out(2 * n + 1, '\0');  // one spare byte: pairs are stored two bytes at a time
    u8* const o0 = reinterpret_cast<u8*>(out.data());
    u8* o = o0;
    std::uint64_t carry = 0;
    for (std::size_t pos = 0; pos < n; pos += 64) {
        const Block blk = loadBlock(s, n, pos);
        const std::uint64_t trail = trailMask(blk.high(), carry);
        const std::uint64_t valid = validBits(n, pos);
        const std::uint64_t conv = blk.range(0x20, 0x7E) & ~trail & valid;
        const std::size_t len = std::min<std::size_t>(64, n - pos);
        if (!conv) {
            std::memcpy(o, s + pos, len);
            o += len;
            continue;
        }
#if defined(__SSE2__)
        if (conv == ~std::uint64_t(0)) {
            const __m128i space = _mm_set1_epi8(0x20), tilde = _mm_set1_epi8(0x7E);
            for (int k = 0; k < 4; ++k) {
                const __m128i v = blk.v[k];
                const __m128i isSpace = _mm_cmpeq_epi8(v, space), isTilde = _mm_cmpeq_epi8(v, tilde);
                const __m128i a1 = _mm_or_si128(isSpace, isTilde);
                // A3 becomes A1 for the two; the trail is byte + 0x80 except A1 and AB for them.
                const __m128i lead = _mm_xor_si128(_mm_set1_epi8(char(0xA3)), _mm_and_si128(a1, _mm_set1_epi8(0x02)));
                __m128i trailByte = _mm_andnot_si128(a1, _mm_add_epi8(v, _mm_set1_epi8(char(0x80))));
                trailByte = _mm_or_si128(trailByte, _mm_and_si128(isSpace, _mm_set1_epi8(char(0xA1))));
                trailByte = _mm_or_si128(trailByte, _mm_and_si128(isTilde, _mm_set1_epi8(char(0xAB))));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(lead, trailByte));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), _mm_unpackhi_epi8(lead, trailByte));
                o += 32;
            }
            continue;
        }
#endif
        for (std::size_t i = 0; i < len; ++i) {
            const u8 c = s[pos + i];
            const unsigned cv = unsigned(conv >> i) & 1;
            const std::uint16_t w = cv ? kFullWidth.pair[c] : c;
            std::memcpy(o, &w, 2);
            o += 1 + cv;
        }
    }
    out.resize(std::size_t(o - o0));
    return out;
}

Text toHalfWidth(std::string_view t)
{
    const u8* s = bytesOf(t);
    const std::size_t n = endsWithLoneLead(s, t.size()) ? t.size() - 1 : t.size();
    Text out(n, '\0');
    u8* const o0 = reinterpret_cast<u8*>(out.data());
    u8* o = o0;
    std::size_t copied = 0;
    std::uint64_t carry = 0;
    for (std::size_t pos = 0; pos < n; pos += 64) {
        const Block blk = loadBlock(s, n, pos);
        const std::uint64_t trail = trailMask(blk.high(), carry);
        std::uint64_t cand = (blk.eq(0xA1) | blk.eq(0xA3)) & ~trail & validBits(n, pos);
        while (cand) {
            const std::size_t q = pos + std::size_t(lowestBit(cand));
            cand &= cand - 1;
            // q is a lead byte and not the last byte, so q + 1 < n.
            const u8 c = s[q], c2 = s[q + 1];
            int half = -1;
            if (c == 0xA3) {
                if (c2 >= 0xA1 && c2 <= 0xFE)
                    half = c2 - 0x80;
            } else if (c2 == 0xA1) {
                half = ' ';
            } else if (c2 == 0xAB) {
                half = '~';
            } else if (c2 == 0xEE || c2 == 0xEF) {
                half = '*';
            }
            if (half < 0)
                continue;
            std::memcpy(o, s + copied, q - copied);
            o += q - copied;
            *o++ = u8(half);
            copied = q + 2;
        }
    }
    std::memcpy(o, s + copied, n - copied);
    o += n - copied;
    out.resize(std::size_t(o - o0));
    return out;
}

// ---- numbers -------------------------------------------------------------------

double textToNumber(std::string_view t)
{
    HalfWidthReader r(t);
    while (r.peek() == ' ' || r.peek() == '\t' || r.peek() == '\r' || r.peek() == '\n' || r.peek() == '\v'
           || r.peek() == '\f')
        r.next();
    // Gather the number in plain ASCII for from_chars, which ignores the locale.
    std::string num;
    bool negative = false;
    if (r.peek() == '+' || r.peek() == '-') {
        negative = r.peek() == '-';
        r.next();
    }
    bool digits = false;
    while (isDigit(r.peek())) {
        num += char(r.peek());
        digits = true;
        r.next();
    }
    if (r.peek() == '.') {
        r.next();
        num += '.';
        while (isDigit(r.peek())) {
            num += char(r.peek());
            digits = true;
            r.next();
        }
    }
    if (!digits)
        return 0;
    if (r.peek() == 'e' || r.peek() == 'E' || r.peek() == 'd' || r.peek() == 'D') {
        // The exponent counts only when digits follow: "5e" is 5.
        const HalfWidthReader beforeExponent = r;
        r.next();
        std::string exponent = "e";
        if (r.peek() == '+' || r.peek() == '-') {
            exponent += char(r.peek());
            r.next();
        }
        bool exponentDigits = false;
        while (isDigit(r.peek())) {
            exponent += char(r.peek());
            exponentDigits = true;
            r.next();
        }
        if (exponentDigits)
            num += exponent;
        else
            r = beforeExponent;
    }
    double value = 0;
    const auto res = std::from_chars(num.data(), num.data() + num.size(), value, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Too large gives infinity, too small zero. Which one it is depends
        // on where the first significant digit stands, not on the exponent's
        // sign: "0.000...1" without exponent is tiny, "1000...0e-10" huge.
        value = leadingDecimalExponent(num) >= 0 ? HUGE_VAL : 0.0;
    }
    return negative ? -value : value;
}

Text numberToText(int n) { return std::to_string(n); }
Text numberToText(long n) { return std::to_string(n); }
Text numberToText(long long n) { return std::to_string(n); }

Text numberToText(double x)
{
    if (std::isnan(x))
        return "nan";
    if (std::isinf(x))
        return x < 0 ? "-inf" : "inf";
    if (x == 0)
        return "0";  // no "-0"
    char buf[64];
    // %g-style: 13 significant digits, trailing zeros dropped, exponent form
    // below 1e-4 or from 1e13 on. to_chars ignores the locale.
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 13);
    Text s(buf, res.ptr);
    const std::size_t e = s.find('e');
    if (e == Text::npos)
        return s;
    // Widen the exponent to at least three digits: 1e+13 -> 1e+013.
    Text mantissa = s.substr(0, e + 2);  // up to and including the sign
    Text exponent = s.substr(e + 2);
    while (exponent.size() < 3)
        exponent.insert(exponent.begin(), '0');
    return mantissa + exponent;
}
