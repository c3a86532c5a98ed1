#pragma once
// Finding line feeds fast: block-wise scans (SSE2 where the processor has it,
// a plain loop otherwise) and an index of line feeds per block of a buffer
// that only grows, so that "how many LF before offset x" and "where is the
// k-th LF" cost a binary search plus one short scan.
//
// Offsets are 0-based byte offsets.
#include <cstddef>
#include <vector>

namespace linescan {

// Line breaks in a run of bytes. crlf counts LF bytes preceded by CR; the
// lone forms are lf - crlf and cr - crlf.
struct BreakCounts {
    std::size_t lf = 0;
    std::size_t cr = 0;
    std::size_t crlf = 0;

    BreakCounts& operator+=(const BreakCounts& o)
    {
        lf += o.lf;
        cr += o.cr;
        crlf += o.crlf;
        return *this;
    }
};

// prevIsCr: whether the byte before p is CR, so that a pair split between
// two runs is counted once.
BreakCounts countBreaks(const char* p, std::size_t n, bool prevIsCr = false);
std::size_t countLineFeeds(const char* p, std::size_t n);
// Offset of the k-th (0-based) LF in [p, p + n), or n when there are not
// that many.
std::size_t findLineFeed(const char* p, std::size_t n, std::size_t k);

// Line feeds per block of a buffer the owner only appends to. The index does
// not hold the bytes; every call is given the buffer's start.
class LineFeedIndex {
public:
    static constexpr std::size_t kDefaultBlock = 4096;

    explicit LineFeedIndex(std::size_t blockSize = kDefaultBlock);

    // Takes in the bytes [size(), newSize) of the buffer and returns their
    // line breaks.
    BreakCounts extend(const char* data, std::size_t newSize);

    std::size_t size() const { return size_; }
    std::size_t lineFeeds() const { return total_; }
    // LF bytes in [0, pos); pos <= size().
    std::size_t rank(const char* data, std::size_t pos) const;
    // Offset of the k-th (0-based) LF; k < lineFeeds().
    std::size_t select(const char* data, std::size_t k) const;
    std::size_t memoryUse() const { return before_.capacity() * sizeof(std::size_t); }

private:
    std::size_t block_;
    std::vector<std::size_t> before_;  // LFs before the start of each block
    std::size_t size_ = 0;
    std::size_t total_ = 0;
};

}  // namespace linescan
