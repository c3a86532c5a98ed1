#include "wordbreaks.h"

#include "unitstops.h"

#include <algorithm>

#include <unicode/ubrk.h>

Boundaries::Boundaries(QTextBoundaryFinder::BoundaryType type, const QString& text) : size_(text.size())
{
    if (type == QTextBoundaryFinder::Word) {
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator* words =
            ubrk_open(UBRK_WORD, "zh", reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &status);
        if (U_SUCCESS(status)) {
            for (int32_t b = ubrk_first(words); b != UBRK_DONE; b = ubrk_next(words))
                at_.push_back(b);
            ubrk_close(words);
            return;
        }
    }
    QTextBoundaryFinder f(type, text);
    for (qsizetype b = 0; b >= 0; b = f.toNextBoundary())
        at_.push_back(b);
}

bool Boundaries::isAt(qsizetype pos) const { return std::binary_search(at_.begin(), at_.end(), pos); }

qsizetype Boundaries::after(qsizetype pos) const
{
    const auto it = std::upper_bound(at_.begin(), at_.end(), pos);
    return it == at_.end() ? -1 : *it;
}

qsizetype Boundaries::before(qsizetype pos) const
{
    const auto it = std::lower_bound(at_.begin(), at_.end(), pos);
    return it == at_.begin() ? -1 : *(it - 1);
}

namespace {

// Bytes of context on each side: enough for the dictionary to see the words
// around a match, little enough to judge many matches quickly.
constexpr std::size_t kContext = 96;

QString decoded(const TextStore& store, std::size_t from, std::size_t to)
{
    const std::u16string s = unitstops::decode(store.bytes(from, to - from), from, UnitStops::of(store, from, to - from), true);
    return QString::fromUtf16(s.data(), qsizetype(s.size()));
}

}  // namespace

bool isWholeWord(const TextStore& store, std::size_t at, std::size_t length)
{
    const std::size_t end = at + length;
    // The context starts at the line's start when that is near, otherwise
    // where a character surely starts a little before the match; with no
    // such place (a long run of two-byte characters) the match's start is
    // taken for a word's.
    std::size_t from = store.lineStart(store.lineOfOffset(at));
    if (at - from > kContext) {
        const std::size_t back = std::min(at, unitstops::kScan);
        const std::size_t sync = unitstops::lastSyncPoint(store.bytes(at - back, back));
        from = sync == std::string_view::npos ? at : at - back + sync;
    }
    const std::size_t lineEnd = store.lineStart(store.lineOfOffset(end) + 1);
    const std::size_t to = std::max(end, std::min({store.size(), end + kContext, lineEnd}));
    const QString before = decoded(store, from, at);
    const QString match = decoded(store, at, end);
    const Boundaries words(QTextBoundaryFinder::Word, before + match + decoded(store, end, to));
    return words.isAt(before.size()) && words.isAt(before.size() + match.size());
}
