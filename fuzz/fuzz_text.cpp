// The text operations against a plain walk over the characters: searches,
// replace and split match only where a character begins, the trims remove
// only spaces, the case and width conversions never split a two-byte
// character, the line walker cuts as splitText does, and nothing reads past
// the end of a text.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <climits>

#include "common.h"
#include "lines.h"
#include "text.h"

using fuzz::Char;
using fuzz::Exact;

namespace {

using u8 = unsigned char;

struct Walk {
    std::string_view t;
    std::vector<Char> chars;     // lone lead at the end included
    std::vector<std::size_t> starts;  // where a match may begin

    explicit Walk(std::string_view text) : t(text), chars(fuzz::charsOf(text))
    {
        for (const Char& c : chars)
            if (!c.lone)
                starts.push_back(c.at);
    }
    bool matchesAt(std::size_t i, std::string_view sub) const
    {
        return !sub.empty() && i + sub.size() <= t.size() && t.compare(i, sub.size(), sub) == 0;
    }
    // Non-overlapping matches, left to right.
    std::vector<std::size_t> matches(std::string_view sub) const
    {
        std::vector<std::size_t> out;
        std::size_t next = 0;
        for (std::size_t i : starts)
            if (i >= next && matchesAt(i, sub)) {
                out.push_back(i);
                next = i + sub.size();
            }
        return out;
    }
    // Characters without a lone lead at the end.
    std::vector<Char> whole() const
    {
        std::vector<Char> out = chars;
        if (!out.empty() && out.back().lone)
            out.pop_back();
        return out;
    }
    std::string_view bytes(const Char& c) const { return t.substr(c.at, c.len); }
    bool isSpace(const Char& c) const
    {
        return (c.len == 1 && t[c.at] == ' ') || (c.len == 2 && u8(t[c.at]) == 0xA1 && u8(t[c.at + 1]) == 0xA1);
    }
};

void checkSearches(const Walk& w, std::string_view t, std::string_view sub, long start)
{
    long first = -1, last = -1, fromStart = -1;
    const std::size_t from = std::size_t(std::max(start, 1L) - 1);
    for (std::size_t i : w.starts)
        if (w.matchesAt(i, sub)) {
            if (first < 0)
                first = long(i) + 1;
            last = long(i) + 1;
            if (fromStart < 0 && i >= from)
                fromStart = long(i) + 1;
        }
    FUZZ_CHECK(findText(t, sub) == first);
    FUZZ_CHECK(findText(t, sub, start) == fromStart);
    FUZZ_CHECK(findTextReverse(t, sub) == last);
    if (fromStart > 0)
        FUZZ_CHECK(fuzz::isBoundary(t, std::size_t(fromStart - 1)));
}

void checkReplaceAndSplit(const Walk& w, std::string_view t, std::string_view find, std::string_view with)
{
    const std::vector<std::size_t> at = w.matches(find);
    std::string replaced;
    std::vector<std::string> pieces;
    std::size_t next = 0;
    for (std::size_t i : at) {
        replaced.append(t.substr(next, i - next)).append(with);
        pieces.emplace_back(t.substr(next, i - next));
        next = i + find.size();
    }
    replaced.append(t.substr(next));
    if (next < t.size())
        pieces.emplace_back(t.substr(next));

    FUZZ_CHECK(replaceText(t, find, with) == replaced);
    const TextList got = splitText(t, find);
    FUZZ_CHECK(got == pieces);

    // The pieces joined with the separator give the text back, less a final
    // separator.
    std::string joined;
    for (std::size_t k = 0; k < got.size(); ++k)
        joined.append(k ? find : std::string_view()).append(got[k]);
    const bool endsInSep = !at.empty() && at.back() + find.size() == t.size();
    FUZZ_CHECK(joined == t.substr(0, t.size() - (endsInSep ? find.size() : 0)));
}

// The tools' line walker cuts where splitText cuts at "\r\n", and knows
// which lines a pair ends.
void checkLineWalker(std::string_view t)
{
    const TextList pieces = splitText(t, "\r\n");
    const CrLfLines lines(t);
    std::size_t k = 0;
    std::size_t breaks = 0;
    for (const std::string_view line : lines) {
        FUZZ_CHECK(k < pieces.size() && line == pieces[k]);
        ++k;
        breaks += lines.endsInBreak(line) ? 1 : 0;
    }
    FUZZ_CHECK(k == pieces.size());
    long pairs = 0;
    for (long p = findText(t, "\r\n"); p > 0; p = findText(t, "\r\n", p + 2))
        ++pairs;
    FUZZ_CHECK(breaks == std::size_t(pairs));
}

void checkTrims(const Walk& w, std::string_view t)
{
    const std::vector<Char> cs = w.whole();
    std::size_t b = 0, e = cs.size();
    while (e > 0 && w.isSpace(cs[e - 1]))
        --e;
    const std::size_t endByte = e ? cs[e - 1].at + cs[e - 1].len : 0;
    FUZZ_CHECK(trimEnd(t) == t.substr(0, endByte));
    while (b < e && w.isSpace(cs[b]))
        ++b;
    const std::size_t beginByte = b < e ? cs[b].at : endByte;
    FUZZ_CHECK(trimBoth(t) == t.substr(beginByte, endByte - beginByte));
}

void checkCaseAndWidth(const Walk& w, std::string_view t)
{
    std::string upper, lower, full, half;
    for (const Char& c : w.chars) {
        const std::string_view b = w.bytes(c);
        const u8 x = u8(b[0]);
        if (c.len == 1 && !c.lone) {
            upper += x >= 'a' && x <= 'z' ? char(x - 0x20) : char(x);
            lower += x >= 'A' && x <= 'Z' ? char(x + 0x20) : char(x);
        } else {
            upper += b;  // two-byte characters and a lone lead stay
            lower += b;
        }
        if (c.lone)
            continue;  // the width conversions drop it
        if (c.len == 1) {
            if (x == 0x20)
                full += "\xA1\xA1";
            else if (x == 0x7E)
                full += "\xA1\xAB";
            else if (x > 0x20 && x < 0x7E)
                full += "\xA3", full += char(x + 0x80);
            else
                full += char(x);
            half += char(x);
        } else {
            full += b;
            const u8 y = u8(b[1]);
            if (x == 0xA1 && y == 0xA1)
                half += ' ';
            else if (x == 0xA1 && y == 0xAB)
                half += '~';
            else if (x == 0xA1 && (y == 0xEE || y == 0xEF))
                half += '*';
            else if (x == 0xA3 && y >= 0xA1 && y <= 0xFE)
                half += char(y - 0x80);
            else
                half += b;
        }
    }
    const Text gotFull = toFullWidth(t), gotHalf = toHalfWidth(t);
    FUZZ_CHECK(toUpper(t) == upper);
    FUZZ_CHECK(toLower(t) == lower);
    FUZZ_CHECK(gotFull == full);
    FUZZ_CHECK(gotHalf == half);
    // No character is split or merged: as many characters come out as went
    // in, and a two-byte character never ends up as a lone lead.
    const std::size_t count = w.whole().size();
    for (const Text& r : {gotFull, gotHalf}) {
        const std::vector<Char> rc = fuzz::charsOf(r);
        FUZZ_CHECK(rc.size() == count);
        FUZZ_CHECK(rc.empty() || !rc.back().lone);
    }
    // Half width undoes full width: what the full-width step makes, the
    // half-width step turns back.
    FUZZ_CHECK(toHalfWidth(Exact(gotFull)) == gotHalf);
}

void checkSlices(std::string_view t, long a, long b)
{
    const std::size_t n = t.size();
    auto clamp = [n](long v) { return v <= 0 ? std::size_t(0) : std::min(std::size_t(v), n); };
    FUZZ_CHECK(leftText(t, a) == t.substr(0, clamp(a)));
    FUZZ_CHECK(rightText(t, a) == t.substr(n - clamp(a)));
    const Text mid = midText(t, a, b);
    if (a < 1 || std::size_t(a) > n || b <= 0)
        FUZZ_CHECK(mid.empty());
    else
        FUZZ_CHECK(mid == t.substr(std::size_t(a - 1), clamp(b)));

    const Text cut = cutToWholeChars(t, a);
    FUZZ_CHECK(t.substr(0, cut.size()) == cut);
    if (a <= 0)
        FUZZ_CHECK(cut.empty());
    else if (std::size_t(a) >= n)
        FUZZ_CHECK(cut.size() == n);
    else
        FUZZ_CHECK(fuzz::isBoundary(t, cut.size()) && cut.size() + 1 >= std::size_t(a) && cut.size() <= std::size_t(a));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider fdp(data, size);
    const long start = fdp.ConsumeIntegral<int16_t>();
    const long count = fdp.ConsumeBool() ? fdp.ConsumeIntegral<long>() : fdp.ConsumeIntegral<int16_t>();
    const std::string sub = fdp.ConsumeRandomLengthString(16);
    const std::string with = fdp.ConsumeRandomLengthString(16);
    const std::string text = fdp.ConsumeRemainingBytesAsString();

    const Exact t(text), s(sub), r(with);
    const Walk w(t);
    checkSearches(w, t, s, start);
    checkSearches(w, t, "\r\n", start);
    checkReplaceAndSplit(w, t, s, r);
    checkReplaceAndSplit(w, t, "\r\n", r);
    checkLineWalker(t);
    checkTrims(w, t);
    checkCaseAndWidth(w, t);
    checkSlices(t, start, count);
    checkSlices(t, count, start);
    return 0;
}
