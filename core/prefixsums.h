#pragma once
// A count per item (display lines or characters per logical line) with its
// running sums in a Fenwick tree, so the sum before an item, the item holding
// a position and changing one count each cost O(log n).
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

class PrefixSums {
public:
    void assign(std::vector<std::uint32_t> counts)
    {
        counts_ = std::move(counts);
        rebuild();
    }
    std::size_t size() const { return counts_.size(); }
    std::uint32_t operator[](std::size_t i) const { return counts_[i]; }
    std::uint64_t total() const { return total_; }

    void set(std::size_t i, std::uint32_t count)
    {
        const std::uint64_t delta = std::uint64_t(count) - counts_[i];  // modular: may go down
        counts_[i] = count;
        total_ += delta;
        for (std::size_t k = i + 1; k < tree_.size(); k += k & (~k + 1))
            tree_[k] += delta;
    }

    // The items [first, first + removed) become counts.
    void replace(std::size_t first, std::size_t removed, const std::vector<std::uint32_t>& counts)
    {
        if (counts.size() == removed) {
            for (std::size_t i = 0; i < counts.size(); ++i)
                set(first + i, counts[i]);
            return;
        }
        const auto at = counts_.erase(counts_.begin() + std::ptrdiff_t(first),
                                      counts_.begin() + std::ptrdiff_t(first + removed));
        counts_.insert(at, counts.begin(), counts.end());
        rebuild();
    }

    std::uint64_t sumBefore(std::size_t i) const
    {
        std::uint64_t sum = 0;
        for (std::size_t k = std::min(i, counts_.size()); k > 0; k -= k & (~k + 1))
            sum += tree_[k];
        return sum;
    }

    // The item holding position (counted from 0 over all items): the most
    // items whose counts together do not pass it; the last item past the end.
    std::size_t itemAt(std::uint64_t position) const
    {
        const std::size_t n = counts_.size();
        std::size_t items = 0;
        for (std::size_t step = std::bit_floor(n); step > 0; step >>= 1) {
            if (items + step <= n && tree_[items + step] <= position) {
                items += step;
                position -= tree_[items];
            }
        }
        return n == 0 ? 0 : std::min(items, n - 1);
    }

private:
    void rebuild()
    {
        const std::size_t n = counts_.size();
        tree_.assign(n + 1, 0);
        total_ = 0;
        for (std::size_t i = 1; i <= n; ++i) {
            tree_[i] += counts_[i - 1];
            total_ += counts_[i - 1];
            const std::size_t parent = i + (i & (~i + 1));
            if (parent <= n)
                tree_[parent] += tree_[i];
        }
    }

    std::vector<std::uint32_t> counts_;
    std::vector<std::uint64_t> tree_;  // 1-based over counts_
    std::uint64_t total_ = 0;
};
