// Find against the plain rule: from every character boundary, the next and
// the previous match over one exact-size text and over a store of small
// pieces agree, each match starts and ends where a character begins (as the
// editor's decoder walks the text) and its bytes are the text sought, letters
// in either case when it holds no capital.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <set>

#include "codec.h"
#include "common.h"
#include "search.h"
#include "textstore.h"

namespace {

std::vector<std::size_t> boundaries(std::string_view t)
{
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < t.size(); i += codec::decodeOne(t.data() + i, t.size() - i).length)
        out.push_back(i);
    out.push_back(t.size());
    return out;
}

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        const bool letter = (y | 0x20) >= 'a' && (y | 0x20) <= 'z';
        if (letter ? (x | 0x20) != (y | 0x20) : x != y)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const std::size_t piece = in.ConsumeIntegralInRange<std::size_t>(1, 8);
    const std::string sought = in.ConsumeRandomLengthString(8);
    const std::string bytes = in.ConsumeRemainingBytesAsString();
    const fuzz::Exact text(bytes);
    TextStore store;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        store.insert(store.size(), std::string_view(bytes).substr(at, piece));
        store.markStepBoundary();
    }
    const SearchPattern p(sought);
    const std::vector<std::size_t> bounds = boundaries(text);
    const std::set<std::size_t> isBoundary(bounds.begin(), bounds.end());
    const auto judge = [&](const std::optional<SearchHit>& h) {
        if (!h)
            return;
        FUZZ_CHECK(isBoundary.count(h->offset) && isBoundary.count(h->offset + sought.size()));
        const std::string_view found = text.view().substr(h->offset, sought.size());
        FUZZ_CHECK(p.ignoresCase() ? sameIgnoringCase(found, sought) : found == sought);
    };
    for (const std::size_t from : bounds) {
        const auto next = findNext(text, p, from), previous = findPrevious(text, p, from);
        const auto nextInStore = findNext(store, p, from), previousInStore = findPrevious(store, p, from);
        FUZZ_CHECK(next.has_value() == nextInStore.has_value() && previous.has_value() == previousInStore.has_value());
        FUZZ_CHECK(!next || (next->offset == nextInStore->offset && next->wrapped == nextInStore->wrapped));
        FUZZ_CHECK(!previous || (previous->offset == previousInStore->offset && previous->wrapped == previousInStore->wrapped));
        FUZZ_CHECK(next.has_value() == previous.has_value());
        FUZZ_CHECK(!next || next->wrapped == (next->offset < from));
        FUZZ_CHECK(!previous || previous->wrapped == (previous->offset >= from));
        judge(next);
        judge(previous);
    }
    return 0;
}
