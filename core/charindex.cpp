#include "charindex.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "codec.h"
#include "unitstops.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Bytes read per round.
constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

// UTF-16 units of a decoded unit: a four-byte character is a surrogate pair.
constexpr std::size_t unitsOf(char32_t cp) { return cp > 0xFFFF ? 2 : 1; }

// The build targets processors without a popcount instruction, where
// std::popcount is a library call.
constexpr int bitCount(std::uint64_t x)
{
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return int((x * 0x0101010101010101ULL) >> 56);
}

// The bytes [pos, pos + len): straight from the text when one piece holds
// them all (an opened text is one piece), else copied into copy. text is a
// store or a frozen copy of one.
template <class Source>
std::string_view readAt(const Source& text, std::size_t pos, std::size_t len, std::string& copy)
{
    std::string_view first;
    int stretches = 0;
    text.visit(pos, len, [&](std::string_view s) {
        if (stretches++ == 0) {
            first = s;
            return;
        }
        if (stretches == 2)
            copy.assign(first);
        copy.append(s);
    });
    return stretches <= 1 ? first : std::string_view(copy);
}

// Counting 64 bytes at once where they hold only ASCII and two-byte
// characters, which is most text; anything else (a four-byte character, a
// byte that starts none) is walked a character at a time.
constexpr std::size_t kBlock = 64;

// A byte that no two-byte character has second. Every pair of a lead
// 0x81-0xFE and any other trail from 0x40 to 0xFE is a character (the tests
// hold the decoder to that, pair by pair).
constexpr bool badTrail(unsigned char b) { return b < 0x40 || b == 0x7F || b == 0xFF; }

// The characters of the 64 bytes at p, a character start with p[64]
// readable, and whether the last one takes p[64] too; false when they are
// not all plain.
bool plainBlock(const unsigned char* p, std::size_t& units, bool& carry)
{
    std::uint64_t high = 0, lf = 0, cr = 0, badLead = 0, badTrails = 0;
#if defined(__SSE2__)
    const __m128i lowest = _mm_set1_epi8(0x40);
    const __m128i ones = _mm_set1_epi8(char(0xFF));
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        auto bits = [&](__m128i m) { return std::uint64_t(unsigned(_mm_movemask_epi8(m))) << (16 * k); };
        const __m128i ff = _mm_cmpeq_epi8(v, ones);
        high |= bits(v);
        lf |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
        cr |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
        badLead |= bits(_mm_or_si128(ff, _mm_cmpeq_epi8(v, _mm_set1_epi8(char(0x80)))));
        const __m128i below = _mm_xor_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, lowest), v), ones);
        badTrails |= bits(_mm_or_si128(_mm_or_si128(below, ff), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F))));
    }
#else
    for (std::size_t k = 0; k < kBlock; ++k) {
        const unsigned char b = p[k];
        const std::uint64_t bit = std::uint64_t(1) << k;
        high |= b >= 0x80 ? bit : 0;
        lf |= b == '\n' ? bit : 0;
        cr |= b == '\r' ? bit : 0;
        badLead |= b == 0x80 || b == 0xFF ? bit : 0;
        badTrails |= badTrail(b) ? bit : 0;
    }
#endif
    std::uint64_t pairs = 0;
    const std::uint64_t second = codec::secondBytesOfPairs(high, pairs);
    const std::uint64_t leads = second >> 1 | pairs << 63;
    if ((leads & badLead) || (second & badTrails) || (pairs && badTrail(p[kBlock])))
        return false;
    // A CR LF is one character, also across the block's end.
    const bool crlfAcross = (cr >> 63) && p[kBlock] == '\n';
    units = kBlock - std::size_t(bitCount(second | (lf & cr << 1)));
    carry = pairs || crlfAcross;
    return true;
}

// plainBlock for text held as UTF-8: a block of ASCII alone.
bool plainAsciiBlock(const unsigned char* p, std::size_t& units, bool& carry)
{
    std::uint64_t lf = 0, cr = 0;
    for (std::size_t k = 0; k < kBlock; ++k) {
        const unsigned char b = p[k];
        if (b >= 0x80)
            return false;
        lf |= std::uint64_t(b == '\n') << k;
        cr |= std::uint64_t(b == '\r') << k;
    }
    const bool crlfAcross = (cr >> 63) && p[kBlock] == '\n';
    units = kBlock - std::size_t(bitCount(lf & cr << 1));
    carry = crlfAcross;
    return true;
}

// From a character start, whole characters forward while each ends at or
// before byteLimit and the characters stay within charLimit; marks, when
// given, get one about every markBytes on the way. text is a store or a
// frozen copy of one.
template <class Source, class Mark>
Mark walkText(const Source& text, Mark from, std::size_t byteLimit, std::size_t charLimit, std::vector<Mark>* marks,
              std::size_t markBytes)
{
    // A character starting before byteLimit is read whole to see where it ends.
    const std::size_t readLimit = std::min(text.size(), std::max(byteLimit, byteLimit + codec::kMaxCharBytes));
    const bool utf8 = text.codePage() == CodePage::Utf8;
    std::size_t chars = from.chars;
    std::size_t lastMark = from.byte;
    std::string copy;
    std::size_t pos = from.byte;
    while (pos < readLimit) {
        const std::size_t len = std::min(std::max(kChunk, 2 * codec::kMaxCharBytes), readLimit - pos);
        const std::string_view buf = readAt(text, pos, len, copy);
        const UnitStops stops = UnitStops::of(text, pos, len);
        const bool lastChunk = pos + len >= readLimit;
        const std::size_t stopAt = lastChunk ? buf.size() : buf.size() - (codec::kMaxCharBytes - 1);
        const auto* bytes = reinterpret_cast<const unsigned char*>(buf.data());
        std::size_t i = 0;
        // After a block that is not plain, a block's worth of characters one
        // at a time: text of four-byte characters or stray bytes would
        // otherwise try every block at every character.
        std::size_t singlyUntil = 0;
        while (i < stopAt) {
            if (marks && pos + i - lastMark >= markBytes) {
                marks->push_back({pos + i, chars});
                lastMark = pos + i;
            }
            std::size_t units = 0;
            bool carry = false;
            if (i >= singlyUntil && i + kBlock < stopAt && stops.room(pos + i, kBlock + 1) == kBlock + 1 &&
                (utf8 ? plainAsciiBlock(bytes + i, units, carry) : plainBlock(bytes + i, units, carry))) {
                const std::size_t end = i + kBlock + (carry ? 1 : 0);
                if (pos + end <= byteLimit && chars + units <= charLimit) {
                    chars += units;
                    i = end;
                    continue;
                }
            }
            if (i >= singlyUntil)
                singlyUntil = i + kBlock;
            const unsigned char c0 = bytes[i];
            codec::Char c{c0, 1};
            if (c0 >= 0x80 || c0 == 0 || c0 == '\r')
                c = unitstops::decodeOne(buf.data() + i, buf.size() - i, pos + i, stops);
            if (pos + i + c.length > byteLimit || chars + unitsOf(c.cp) > charLimit)
                return {pos + i, chars};
            chars += unitsOf(c.cp);
            i += c.length;
        }
        pos += i;
    }
    return {pos, chars};
}

}  // namespace

CharIndex::CharIndex(const TextStore& store, std::size_t markBytes) : store_(store), markBytes_(markBytes)
{
    marks_.push_back({0, 0});
    total_ = walk(marks_.back(), store_.size(), kNoLimit, &marks_).chars;
}

CharIndex::Mark CharIndex::walk(Mark from, std::size_t byteLimit, std::size_t charLimit, std::vector<Mark>* marks) const
{
    return walkText(store_, from, byteLimit, charLimit, marks, markBytes_);
}

std::size_t CharIndex::unitsAt(std::size_t byte) const
{
    const std::string bytes = store_.bytes(byte, codec::kMaxCharBytes);
    if (bytes.empty())
        return 0;
    const UnitStops stops = UnitStops::of(store_, byte, bytes.size());
    return unitsOf(unitstops::decodeOne(bytes.data(), bytes.size(), byte, stops).cp);
}

void CharIndex::edited(std::size_t offset, std::size_t removed, std::size_t inserted)
{
    // A mark stands while the bytes its characters were read from do: the
    // character before it may have read up to kMaxCharBytes past its start.
    const auto kept = std::upper_bound(marks_.begin() + 1, marks_.end(), offset, [](std::size_t at, const Mark& m) {
        return m.byte + codec::kMaxCharBytes > at;
    });
    const auto after = std::lower_bound(kept, marks_.end(), offset + removed,
                                        [](const Mark& m, std::size_t at) { return m.byte < at; });
    std::vector<Mark> later(after, marks_.end());
    marks_.erase(kept, marks_.end());
    for (Mark& m : later)
        m.byte = m.byte - removed + inserted;

    // The first mark past the edit that the new text's walk lands on: from
    // there on the characters are the same, and only their count before moved.
    Mark at = marks_.back();
    for (std::size_t k = 0; k < later.size(); ++k) {
        at = walk(at, later[k].byte, kNoLimit, &marks_);
        if (at.byte != later[k].byte)
            continue;  // a character runs across it
        const std::size_t shift = at.chars - later[k].chars;  // modular: may go down
        if (marks_.back().byte == at.byte)
            marks_.pop_back();
        for (std::size_t j = k; j < later.size(); ++j)
            marks_.push_back({later[j].byte, later[j].chars + shift});
        total_ += shift;
        return;
    }
    total_ = walk(at, store_.size(), kNoLimit, &marks_).chars;
}

std::size_t CharIndex::charOf(std::size_t byte, Round round) const
{
    byte = std::min(byte, store_.size());
    const auto next = std::upper_bound(marks_.begin(), marks_.end(), byte,
                                       [](std::size_t at, const Mark& m) { return at < m.byte; });
    const Mark reached = walk(*(next - 1), byte, kNoLimit);
    // Short of the offset, the offset falls inside the next character.
    if (round == Round::Up && reached.byte < byte)
        return reached.chars + unitsAt(reached.byte);
    return reached.chars;
}

CharIndex::Place CharIndex::placeOf(std::size_t chars) const
{
    chars = std::min(chars, count());
    const auto next = std::upper_bound(marks_.begin(), marks_.end(), chars,
                                       [](std::size_t at, const Mark& m) { return at < m.chars; });
    const Mark reached = walk(*(next - 1), store_.size(), chars);
    if (reached.byte >= store_.size())
        return {store_.size(), 0};
    return {reached.byte, chars - reached.chars};
}

std::size_t CharIndex::lineStartChar(std::size_t line) const
{
    // A line starts after an LF, which ends a character whatever came before.
    return charOf(store_.lineStart(line));
}

std::size_t countCharacters(const TextStore::Frozen& text, std::size_t from, std::size_t to)
{
    struct Reached {
        std::size_t byte;
        std::size_t chars;
    };
    return walkText(text, Reached{from, 0}, std::min(to, text.size()), kNoLimit, static_cast<std::vector<Reached>*>(nullptr), 0)
        .chars;
}
