/*
 * Counts LF, CR and CR LF bytes and finds the k-th LF, using 16-byte SSE2 compares when the target
 * has SSE2 and a byte loop otherwise or for leftovers. Vector loops keep one byte counter per lane
 * and empty them into a size_t at least every 255 rounds. LineFeedIndex records the LF total at
 * each block start: rank adds one in-block count to it, and select binary-searches the totals and
 * then scans one block.
 */
#include "linescan.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#define QIRUN_SSE2 1
#endif

namespace linescan {

namespace {

#ifdef QIRUN_SSE2
constexpr std::size_t kLane = 16;
// A byte counter per lane overflows after 255 additions.
constexpr std::size_t kMaxRounds = 255;

inline __m128i load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Sum of the 16 byte counters.
inline std::size_t total(__m128i counters)
{
    // Summing against zero adds each 8-byte half into its own 64-bit lane; a half holds at most 8
    // × 255 = 2040, so word 4 holds the upper sum whole.
    const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
    return std::size_t(_mm_cvtsi128_si32(sums)) + std::size_t(_mm_extract_epi16(sums, 4));
}
#endif

}  // namespace

std::size_t countLineFeeds(const char* p, std::size_t n)
{
    std::size_t count = 0, i = 0;
#ifdef QIRUN_SSE2
    const __m128i lf = _mm_set1_epi8('\n');
    while (n - i >= kLane) {
        // Each round adds at most 1 per lane, so 255 rounds cannot wrap a byte; e.g. 10000 bytes
        // left give 255 rounds (4080 bytes), then the loop repeats.
        const std::size_t rounds = std::min((n - i) / kLane, kMaxRounds);
        __m128i acc = _mm_setzero_si128();
        for (std::size_t r = 0; r < rounds; ++r, i += kLane)
            acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(load(p + i), lf));  // a match is -1
        count += total(acc);
    }
#endif
    for (; i < n; ++i)
        count += p[i] == '\n';
    return count;
}

BreakCounts countBreaks(const char* p, std::size_t n, bool prevIsCr)
{
    BreakCounts c;
    if (n == 0)
        return c;
    // The first byte pairs with the byte before the run; from then on the
    // pair (i - 1, i) lies inside it.
    c.lf = p[0] == '\n';
    c.cr = p[0] == '\r';
    c.crlf = prevIsCr && p[0] == '\n';
    std::size_t i = 1;
#ifdef QIRUN_SSE2
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    while (n - i >= kLane) {
        const std::size_t rounds = std::min((n - i) / kLane, kMaxRounds);
        __m128i lfs = _mm_setzero_si128(), crs = _mm_setzero_si128(), pairs = _mm_setzero_si128();
        for (std::size_t r = 0; r < rounds; ++r, i += kLane) {
            const __m128i v = load(p + i);
            const __m128i isLf = _mm_cmpeq_epi8(v, lf);
            lfs = _mm_sub_epi8(lfs, isLf);
            crs = _mm_sub_epi8(crs, _mm_cmpeq_epi8(v, cr));
            // Loading at p + i - 1 pairs each byte with the one before it; i starts at 1, so
            // nothing before p is read.
            pairs = _mm_sub_epi8(pairs, _mm_and_si128(isLf, _mm_cmpeq_epi8(load(p + i - 1), cr)));
        }
        c.lf += total(lfs);
        c.cr += total(crs);
        c.crlf += total(pairs);
    }
#endif
    for (; i < n; ++i) {
        c.lf += p[i] == '\n';
        c.cr += p[i] == '\r';
        c.crlf += p[i] == '\n' && p[i - 1] == '\r';
    }
    return c;
}

std::size_t findLineFeed(const char* p, std::size_t n, std::size_t k)
{
    std::size_t i = 0;
#ifdef QIRUN_SSE2
    const __m128i lf = _mm_set1_epi8('\n');
    auto matches = [&](std::size_t at) {
        return std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(load(p + at), lf))));
    };
    // Skips ahead 64 bytes per count, then finishes 16 at a time.
    for (const std::size_t width : {4 * kLane, kLane})
        for (; n - i >= width; i += width) {
            std::uint64_t mask = matches(i);
            if (width > kLane)
                mask |= matches(i + 16) << 16 | matches(i + 32) << 32 | matches(i + 48) << 48;
            const std::size_t found = std::size_t(std::popcount(mask));
            // A stretch with no more than k matches is skipped, lowering k by its count.
            if (k >= found) {
                k -= found;
                continue;
            }
            for (; k > 0; --k)
                mask &= mask - 1;  // drop the lowest match
            // With the k lowest matches cleared, the lowest set bit is the wanted LF; e.g. mask
            // 0b10110 and k = 1 leave 0b10100, giving i + 2.
            return i + std::size_t(std::countr_zero(mask));
        }
#endif
    for (; i < n; ++i)
        if (p[i] == '\n' && k-- == 0)
            return i;
    return n;
}

// A block size of 0 becomes 1, so the divisions below never divide by zero.
LineFeedIndex::LineFeedIndex(std::size_t blockSize) : block_(std::max<std::size_t>(blockSize, 1)) {}

BreakCounts LineFeedIndex::extend(const char* data, std::size_t newSize)
{
    BreakCounts added;
    before_.reserve((newSize + block_ - 1) / block_);
    while (size_ < newSize) {
        // The entry is pushed before the block's bytes are counted, so before_[b] is the LF count
        // in [0, b × block).
        if (size_ % block_ == 0)
            before_.push_back(total_);
        // A run stops at its block's end; a partly filled block is completed by a later extend.
        const std::size_t end = std::min(newSize, (size_ / block_ + 1) * block_);
        // A CR LF split across blocks or extend calls is counted in the run holding its LF.
        const BreakCounts c = countBreaks(data + size_, end - size_, size_ > 0 && data[size_ - 1] == '\r');
        total_ += c.lf;
        added += c;
        size_ = end;
    }
    return added;
}

std::size_t LineFeedIndex::rank(const char* data, std::size_t pos) const
{
    if (pos >= size_)
        return total_;
    // E.g. with 4096-byte blocks, pos 5000 gives before_[1] plus the LFs in bytes 4096-4999.
    const std::size_t b = pos / block_;
    return before_[b] + countLineFeeds(data + b * block_, pos - b * block_);
}

std::size_t LineFeedIndex::select(const char* data, std::size_t k) const
{
    // The last block whose start has at most k LFs before it holds the k-th.
    const auto it = std::upper_bound(before_.begin(), before_.end(), k);
    // before_[0] is 0, so b is not negative; e.g. before_ {0, 3, 7} and k 5 give b = 1 and
    // in-block index 2.
    const std::size_t b = std::size_t(it - before_.begin()) - 1;
    const std::size_t start = b * block_;
    return start + findLineFeed(data + start, std::min(block_, size_ - start), k - before_[b]);
}

}  // namespace linescan
