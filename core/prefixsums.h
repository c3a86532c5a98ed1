#pragma once
// A count per item (display lines or characters per logical line) with its
// running sums, so the sum before an item, the item holding a position and
// changing one count each cost O(log n) plus a scan of one small block.
//
// There is one count per line of a document, so they are kept small: each
// in a Small (one or two bytes), with the rare count that does not fit kept
// aside by its item, and the sums in a Fenwick tree over blocks of kBlock
// items instead of over every item.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <vector>

template <class Small>
class PrefixSums {
public:
    void assign(const std::vector<std::uint32_t>& counts)
    {
        small_.assign(counts.size(), 0);
        big_.clear();
        for (std::size_t i = 0; i < counts.size(); ++i)
            store(i, counts[i]);
        rebuild();
    }
    // n items, each counting one.
    void assignOnes(std::size_t n)
    {
        small_.assign(n, 1);
        big_.clear();
        rebuild();
    }

    std::size_t size() const { return small_.size(); }
    std::uint32_t operator[](std::size_t i) const { return small_[i] < kBig ? small_[i] : big_.at(i); }
    std::uint64_t total() const { return total_; }

    void set(std::size_t i, std::uint32_t count)
    {
        const std::uint64_t delta = std::uint64_t(count) - (*this)[i];  // modular: may go down
        store(i, count);
        addToBlock(i / kBlock, delta);
    }

    // The items [first, first + removed) become counts.
    void replace(std::size_t first, std::size_t removed, const std::vector<std::uint32_t>& counts)
    {
        if (counts.size() == removed) {
            // One update of the tree per block, not per item.
            std::uint64_t delta = 0;
            for (std::size_t i = 0; i < counts.size(); ++i) {
                const std::size_t item = first + i;
                delta += std::uint64_t(counts[i]) - (*this)[item];  // modular: may go down
                store(item, counts[i]);
                if (i + 1 == counts.size() || (item + 1) % kBlock == 0) {
                    addToBlock(item / kBlock, delta);
                    delta = 0;
                }
            }
            return;
        }
        // The counts kept aside move with their items.
        std::map<std::size_t, std::uint32_t> big;
        for (const auto& [i, c] : big_) {
            if (i < first)
                big.emplace_hint(big.end(), i, c);
            else if (i >= first + removed)
                big.emplace_hint(big.end(), i - removed + counts.size(), c);
        }
        big_ = std::move(big);
        const auto at = small_.erase(small_.begin() + std::ptrdiff_t(first),
                                     small_.begin() + std::ptrdiff_t(first + removed));
        small_.insert(at, counts.size(), Small(0));
        for (std::size_t i = 0; i < counts.size(); ++i)
            store(first + i, counts[i]);
        rebuild();
    }

    std::uint64_t sumBefore(std::size_t i) const
    {
        i = std::min(i, small_.size());
        std::uint64_t sum = 0;
        for (std::size_t k = i / kBlock; k > 0; k -= k & (~k + 1))
            sum += tree_[k];
        for (std::size_t j = i / kBlock * kBlock; j < i; ++j)
            sum += (*this)[j];
        return sum;
    }

    // The item holding position (counted from 0 over all items): the most
    // items whose counts together do not pass it; the last item past the end.
    std::size_t itemAt(std::uint64_t position) const
    {
        const std::size_t n = small_.size();
        if (n == 0)
            return 0;
        const std::size_t blocks = tree_.size() - 1;
        std::size_t whole = 0;  // blocks wholly before the position
        for (std::size_t step = std::bit_floor(blocks); step > 0; step >>= 1) {
            if (whole + step <= blocks && tree_[whole + step] <= position) {
                whole += step;
                position -= tree_[whole];
            }
        }
        for (std::size_t j = whole * kBlock; j < n; ++j) {
            const std::uint32_t c = (*this)[j];
            if (position < c)
                return j;
            position -= c;
        }
        return n - 1;
    }

private:
    static constexpr Small kBig = std::numeric_limits<Small>::max();
    static constexpr std::size_t kBlock = 64;

    void addToBlock(std::size_t block, std::uint64_t delta)
    {
        total_ += delta;
        for (std::size_t k = block + 1; k < tree_.size(); k += k & (~k + 1))
            tree_[k] += delta;
    }

    void store(std::size_t i, std::uint32_t count)
    {
        if (small_[i] == kBig)
            big_.erase(i);
        if (count < kBig) {
            small_[i] = Small(count);
        } else {
            small_[i] = kBig;
            big_[i] = count;
        }
    }

    void rebuild()
    {
        const std::size_t n = small_.size();
        const std::size_t blocks = (n + kBlock - 1) / kBlock;
        tree_.assign(blocks + 1, 0);
        total_ = 0;
        for (std::size_t b = 1; b <= blocks; ++b) {
            std::uint64_t sum = 0;
            for (std::size_t j = (b - 1) * kBlock; j < std::min(n, b * kBlock); ++j)
                sum += small_[j] < kBig ? small_[j] : big_.at(j);
            tree_[b] += sum;
            total_ += sum;
            const std::size_t parent = b + (b & (~b + 1));
            if (parent <= blocks)
                tree_[parent] += tree_[b];
        }
    }

    std::vector<Small> small_;
    std::map<std::size_t, std::uint32_t> big_;  // counts of kBig or more, by item
    std::vector<std::uint64_t> tree_;  // 1-based over the block sums
    std::uint64_t total_ = 0;
};
