// The search runs in two layers. Candidates come from a block filter on the
// first and last byte sought (16 bytes at a time), then a full comparison;
// only a full match is judged for character boundaries, which keeps the
// common case to one pass of byte comparisons.
//
// Judging a boundary needs the characters before the match. Reading them
// from the start of the text would make a search quadratic, so the judge
// walks back to a byte after which a character must begin (an ASCII byte that
// cannot be inside a four-byte character and is not the CR of a CR LF) and
// reads forward from there. It never walks back past the last boundary it
// established, so every byte is walked at most once per search.
#include "search.h"

#include "codec.h"
#include "textstore.h"
#include "unitstops.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using u8 = unsigned char;

bool isUpper(u8 c) { return c >= 'A' && c <= 'Z'; }
bool isLetter(u8 c) { return isUpper(c) || (c >= 'a' && c <= 'z'); }
bool isDigit(u8 c) { return c >= '0' && c <= '9'; }
// Full-width Latin letters are A3 C1-DA (capitals) and A3 E1-FA: the trail
// byte folds as an ASCII letter does.
bool isFullWidthCapital(const u8* s, std::size_t n) { return n == 2 && s[0] == 0xA3 && s[1] >= 0xC1 && s[1] <= 0xDA; }
bool isFullWidthLetter(const u8* s, std::size_t n)
{
    return isFullWidthCapital(s, n) || (n == 2 && s[0] == 0xA3 && s[1] >= 0xE1 && s[1] <= 0xFA);
}

std::size_t charLength(CodePage page, const u8* s, std::size_t left)
{
    return codec::decodeOne(page, reinterpret_cast<const char*>(s), left).length;
}

// The same letters in UTF-8: EF BC A1-BA and EF BD 81-9A. Their capitals and
// small letters differ in two bytes; the middle one folds by its lowest bit
// and the last by 0x20, and SearchPattern::matches checks the two agree.
bool isFullWidthCapitalUtf8(const u8* s, std::size_t n)
{
    return n == 3 && s[0] == 0xEF && s[1] == 0xBC && s[2] >= 0xA1 && s[2] <= 0xBA;
}
bool isFullWidthLetterUtf8(const u8* s, std::size_t n)
{
    return isFullWidthCapitalUtf8(s, n) || (n == 3 && s[0] == 0xEF && s[1] == 0xBD && s[2] >= 0x81 && s[2] <= 0x9A);
}

// Calls found(i) for each i at which the pattern matches s, in order, until
// found returns false; false then.
template <class F>
bool eachCandidate(const u8* s, std::size_t n, const SearchPattern& p, F&& found)
{
    const std::size_t m = p.size();
    if (n < m)
        return true;
    const std::size_t starts = n - m + 1;
    const u8 f0 = p.folded(0), k0 = p.foldMask(0), f1 = p.folded(m - 1), k1 = p.foldMask(m - 1);
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(char(f0)), firstMask = _mm_set1_epi8(char(k0));
    const __m128i last = _mm_set1_epi8(char(f1)), lastMask = _mm_set1_epi8(char(k1));
    for (; i + 16 <= starts; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + m - 1));
        unsigned bits = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, firstMask), first),
                                                                  _mm_cmpeq_epi8(_mm_or_si128(b, lastMask), last))));
        while (bits) {
            const std::size_t j = i + std::size_t(__builtin_ctz(bits));
            bits &= bits - 1;
            if (p.matches(s + j) && !found(j))
                return false;
        }
    }
#endif
    for (; i < starts; ++i)
        if (u8(s[i] | k0) == f0 && u8(s[i + m - 1] | k1) == f1 && p.matches(s + i) && !found(i))
            return false;
    return true;
}

// The text searched: one contiguous view.
struct ViewSource {
    std::string_view text;
    std::size_t size() const { return text.size(); }
    std::string_view read(std::size_t offset, std::size_t length, std::string&) const
    {
        return text.substr(offset, length);
    }
    CodePage page;
    UnitStops stops(std::size_t, std::size_t) const { return UnitStops(page); }
    template <class F>
    void visit(std::size_t offset, std::size_t length, F&& f) const
    {
        f(text.substr(offset, length));
    }
};

// The text searched: a store's pieces, visited in place.
struct StoreSource {
    const TextStore& store;
    std::size_t size() const { return store.size(); }
    std::string_view read(std::size_t offset, std::size_t length, std::string& scratch) const
    {
        scratch = store.bytes(offset, length);
        return scratch;
    }
    UnitStops stops(std::size_t offset, std::size_t length) const { return UnitStops::of(store, offset, length); }
    template <class F>
    void visit(std::size_t offset, std::size_t length, F&& f) const
    {
        store.visit(offset, length, f);
    }
};

template <class Source>
class Matches {
public:
    Matches(const Source& source, const SearchPattern& p) : source(source), p(p) {}

    // Calls found(offset) for each match starting in [first, last), in
    // order, until found returns false. first must be a character boundary,
    // unless the call resumes a walk whose boundary known is still before it.
    template <class F>
    void each(std::size_t first, std::size_t last, F&& found, bool resume = false)
    {
        const std::size_t m = p.size();
        if (m == 0 || source.size() < m)
            return;
        last = std::min(last, source.size() - m + 1);
        if (first >= last)
            return;
        if (!resume || known > first)
            known = first;
        bool stopped = false;
        const auto report = [&](std::size_t at) {
            if (at >= last)
                stopped = true;
            else if (onBoundaries(at) && !found(at))
                stopped = true;
            return !stopped;
        };
        // The last m - 1 bytes before each piece: a match may start there.
        std::string tail;
        std::size_t base = first;
        source.visit(first, last - first + m - 1, [&](std::string_view piece) {
            if (stopped)
                return;
            if (!tail.empty()) {
                const std::string seam = tail + std::string(piece.substr(0, m - 1));
                const std::size_t seamBase = base - tail.size();
                eachCandidate(reinterpret_cast<const u8*>(seam.data()), seam.size(), p, [&](std::size_t i) {
                    return i >= tail.size() || report(seamBase + i);
                });
            }
            if (!stopped)
                eachCandidate(reinterpret_cast<const u8*>(piece.data()), piece.size(), p,
                              [&](std::size_t i) { return report(base + i); });
            if (piece.size() >= m - 1)
                tail.assign(piece.substr(piece.size() - (m - 1)));
            else
                tail = (tail + std::string(piece)).substr(std::max(tail.size() + piece.size(), m - 1) - (m - 1));
            base += piece.size();
        });
    }

private:
    // After byte q - 1 a character must begin; view holds the bytes from lo.
    static bool isSync(std::string_view view, std::size_t lo, std::size_t q)
    {
        const u8 b1 = u8(view[q - 1 - lo]);
        if (b1 >= 0x80 || b1 == '\r')
            return false;
        if (!isDigit(b1) || q == 1)
            return true;
        // A digit may be the second byte of a four-byte character, whose
        // first byte is high.
        return q - 2 >= lo && u8(view[q - 2 - lo]) < 0x80;
    }

    // Whether the match at offset at starts and ends on character boundaries.
    bool onBoundaries(std::size_t at)
    {
        const std::size_t end = at + p.size();
        const std::size_t hi = std::min(source.size(), end + 4);
        std::size_t back = 64;
        std::string_view view;
        std::size_t lo = 0, q = 0;
        for (;;) {
            lo = at - known > back ? at - back : known;
            view = source.read(lo, hi - lo, scratch);
            q = at;
            while (q > lo && !isSync(view, lo, q))
                --q;
            if (q > lo || lo == known)
                break;
            back *= 8;
        }
        const auto* s = reinterpret_cast<const u8*>(view.data());
        const UnitStops stops = source.stops(lo, hi - lo);
        std::size_t prev = q;
        while (q < at) {
            prev = q;
            q += charLength(stops.codePage(), s + (q - lo), stops.room(q, hi - q));
        }
        if (q != at) {
            known = prev;
            return false;
        }
        known = at;
        while (q < end)
            q += charLength(stops.codePage(), s + (q - lo), stops.room(q, hi - q));
        return q == end;
    }

    const Source& source;
    const SearchPattern& p;
    std::size_t known = 0;  // a character boundary no later than any start still to judge
    std::string scratch;
};

template <class Source>
std::optional<SearchHit> nextIn(const Source& source, const SearchPattern& p, std::size_t from,
                                const MatchFilter& accept = {})
{
    from = std::min(from, source.size());
    std::optional<std::size_t> hit;
    const auto first = [&](std::size_t at) {
        if (accept && !accept(at, p.size()))
            return true;
        hit = at;
        return false;
    };
    Matches<Source>(source, p).each(from, source.size(), first);
    if (hit)
        return SearchHit{*hit, false};
    Matches<Source>(source, p).each(0, from, first);
    if (hit)
        return SearchHit{*hit, true};
    return std::nullopt;
}

template <class Source>
std::optional<SearchHit> previousIn(const Source& source, const SearchPattern& p, std::size_t before,
                                    const MatchFilter& accept = {})
{
    before = std::min(before, source.size());
    std::optional<std::size_t> hit;
    const auto last = [&](std::size_t at) {
        if (!accept || accept(at, p.size()))
            hit = at;
        return true;
    };
    Matches<Source>(source, p).each(0, before, last);
    if (hit)
        return SearchHit{*hit, false};
    Matches<Source>(source, p).each(before, source.size(), last);
    if (hit)
        return SearchHit{*hit, true};
    return std::nullopt;
}

}  // namespace

SearchPattern::SearchPattern(std::string_view sought, CaseRule rule, CodePage page)
    : bytes_(sought), mask_(sought.size(), '\0'), page_(page)
{
    // Only a letter that is a character of its own folds: the same byte as
    // the trail of a two-byte character is part of another character.
    const auto* s = reinterpret_cast<const u8*>(sought.data());
    const std::size_t size = sought.size();
    const bool utf8 = page == CodePage::Utf8;
    bool capital = false;
    for (std::size_t i = 0, n = 0; i < size; i += n) {
        n = charLength(page, s + i, size - i);
        capital |= isUpper(s[i]) || (utf8 ? isFullWidthCapitalUtf8(s + i, n) : isFullWidthCapital(s + i, n));
    }
    ignoresCase_ = rule == CaseRule::Ignore || (rule == CaseRule::Smart && !capital);
    if (!ignoresCase_)
        return;
    for (std::size_t i = 0, n = 0; i < size; i += n) {
        n = charLength(page, s + i, size - i);
        if (utf8 && isFullWidthLetterUtf8(s + i, n)) {
            bytes_[i + 1] = char(0xBD);
            mask_[i + 1] = 0x01;
            bytes_[i + 2] = char(s[i + 2] | 0x20);
            mask_[i + 2] = 0x20;
            wide_.push_back(i + 1);
            continue;
        }
        const std::size_t at = isLetter(s[i]) ? i : !utf8 && isFullWidthLetter(s + i, n) ? i + 1 : SIZE_MAX;
        if (at != SIZE_MAX) {
            bytes_[at] = char(s[at] | 0x20);
            mask_[at] = 0x20;
        }
    }
}

bool SearchPattern::matches(const unsigned char* s) const
{
    if (!ignoresCase_)
        return std::memcmp(s, bytes_.data(), bytes_.size()) == 0;
    for (std::size_t i = 0; i < bytes_.size(); ++i)
        if (u8(s[i] | u8(mask_[i])) != u8(bytes_[i]))
            return false;
    // A capital's middle byte with a small letter's last, or the other way
    // round, is some other character.
    for (const std::size_t w : wide_)
        if ((s[w] == 0xBC) != bool(s[w + 1] & 0x20))
            return false;
    return true;
}

std::optional<SearchHit> findNext(std::string_view text, const SearchPattern& p, std::size_t from)
{
    return nextIn(ViewSource{text, p.codePage()}, p, from);
}

std::optional<SearchHit> findNext(const TextStore& text, const SearchPattern& p, std::size_t from,
                                  const MatchFilter& accept)
{
    return nextIn(StoreSource{text}, p, from, accept);
}

std::optional<SearchHit> findPrevious(std::string_view text, const SearchPattern& p, std::size_t before)
{
    return previousIn(ViewSource{text, p.codePage()}, p, before);
}

std::optional<SearchHit> findPrevious(const TextStore& text, const SearchPattern& p, std::size_t before,
                                      const MatchFilter& accept)
{
    return previousIn(StoreSource{text}, p, before, accept);
}

struct MatchScan::Impl {
    Impl(const TextStore& text, const SearchPattern& p, std::size_t from, MatchFilter accept)
        : source{text}, pattern(p), matches(source, pattern), accept(std::move(accept)), pos(std::min(from, text.size()))
    {
    }
    StoreSource source;
    SearchPattern pattern;
    Matches<StoreSource> matches;
    MatchFilter accept;
    std::size_t pos;
    std::size_t lastEnd = 0;  // of the last match counted: the next starts here or later
    bool started = false;
};

MatchScan::MatchScan(const TextStore& text, const SearchPattern& p, std::size_t from, MatchFilter accept)
    : d(std::make_unique<Impl>(text, p, from, std::move(accept)))
{
    d->lastEnd = d->pos;
}

MatchScan::~MatchScan() = default;

bool MatchScan::advance(std::size_t bytes, const std::function<bool(std::size_t)>& found)
{
    const std::size_t size = d->source.size();
    const std::size_t m = d->pattern.size();
    if (done())
        return false;
    const std::size_t stop = size - d->pos > bytes ? d->pos + bytes : size;
    bool stopped = false;
    d->matches.each(
        d->pos, stop,
        [&](std::size_t at) {
            if (at < d->lastEnd || (d->accept && !d->accept(at, m)))
                return true;
            d->lastEnd = at + m;
            stopped = !found(at);
            return !stopped;
        },
        d->started);
    d->started = true;
    d->pos = stopped ? d->lastEnd : std::max(stop, d->lastEnd);
    return !done();
}

std::size_t MatchScan::position() const { return d->pos; }
bool MatchScan::done() const { return d->pattern.empty() || d->pos >= d->source.size(); }
