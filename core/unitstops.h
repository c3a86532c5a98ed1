#pragma once
// Seams read back: the places inside a stretch of text where a character
// must begin whatever the bytes before it (TextStore::Seams), with the code
// page the stretch is held in: how to read it. A decoder that
// walks the stretch asks room() how many bytes a character starting at an
// offset may take, so that a byte left alone by an edit beside it stays its
// own box. Almost every text has none, and then room() is n.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codec.h"

class UnitStops {
public:
    UnitStops() = default;
    explicit UnitStops(CodePage page) : page_(page) {}
    explicit UnitStops(std::vector<std::size_t> at, CodePage page = CodePage::Gb18030)
        : at_(std::move(at)), page_(page)
    {
    }
    // The seams of [offset, offset + length) of a store or a frozen copy.
    template <class Store>
    static UnitStops of(const Store& store, std::size_t offset, std::size_t length)
    {
        return UnitStops(store.unitStartsIn(offset, length), store.codePage());
    }

    CodePage codePage() const { return page_; }
    // Whether there are no seams.
    bool empty() const { return at_.empty(); }
    // The same seams counted from base instead of the text's start.
    UnitStops from(std::size_t base) const
    {
        UnitStops out = *this;
        for (std::size_t& a : out.at_)
            a -= base;
        return out;
    }
    // Of the n bytes from text offset `at`, those a character starting
    // there may read.
    std::size_t room(std::size_t at, std::size_t n) const
    {
        if (at_.empty())
            return n;
        const auto next = std::upper_bound(at_.begin(), at_.end(), at);
        return next == at_.end() ? n : std::min(n, *next - at);
    }
    // The first seam after `at`, or none (the largest offset).
    std::size_t nextAfter(std::size_t at) const
    {
        const auto next = std::upper_bound(at_.begin(), at_.end(), at);
        return next == at_.end() ? std::size_t(-1) : *next;
    }

    // The last seam before `at`, or none (the largest offset).
    std::size_t lastBefore(std::size_t at) const
    {
        const auto next = std::lower_bound(at_.begin(), at_.end(), at);
        return next == at_.begin() ? std::size_t(-1) : *(next - 1);
    }

private:
    std::vector<std::size_t> at_;
    CodePage page_ = CodePage::Gb18030;
};

namespace unitstops {

// codec::decodeOne for the character at text offset `at`, whose bytes are
// bytes[0, n).
inline codec::Char decodeOne(const char* bytes, std::size_t n, std::size_t at, const UnitStops& stops)
{
    return codec::decodeOne(stops.codePage(), bytes, stops.room(at, n));
}

// codec::decode of bytes found at text offset `at`, a piece between seams
// at a time.
std::u16string decode(std::string_view bytes, std::size_t at, const UnitStops& stops, bool editorBreaks = false);

// Whether a character starting in the last few bytes of `bytes` could take
// bytes after them: only a byte of 0x80 or more, or a CR at the very end,
// starts a character longer than what is left (in either code page). False spares the search for
// a place to read from, which almost every edit can skip.
bool mayJoinAfter(std::string_view bytes);

// Whether a character read from the start of `before` (a unit boundary)
// would take bytes of `after` with it: then an edit that puts `after` right
// after `before` needs a seam between them. Seams inside `before` are
// honoured (stops, with `before` at text offset `at`).
bool joins(std::string_view before, std::string_view after, std::size_t at = 0, const UnitStops& stops = {});

// The offset in `bytes` where a character surely begins, at most kScan
// bytes before its end: after a byte below 0x40 other than a digit or CR,
// which can be no part of a longer character in either code page. npos
// when there is none.
constexpr std::size_t kScan = 256;
std::size_t lastSyncPoint(std::string_view bytes);

}  // namespace unitstops
