#pragma once
// The wrap model's breaks of the lines that wrap, by logical line, in order.
//
// A large text has millions of such lines, and they are laid out in no
// particular order (around the caret, from the top, far lines on a second
// thread), so a line is often added before most of the others. One sorted
// list moved every entry after it on each such addition, seconds at a time
// on a 3 GB text; here the entries sit in blocks of a few hundred, so an
// addition moves at most one block. Line numbers in a block count from the
// block's base (modulo 2^64), so that lines added or removed before a block
// move it by changing its base only.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

class BreakTable {
public:
    using Breaks = std::vector<std::size_t>;
    struct Entry {
        std::size_t line;  // from the block's base while in the table
        Breaks breaks;
    };

    std::size_t size() const { return size_; }
    void clear()
    {
        blocks_.clear();
        size_ = 0;
    }

    Breaks* find(std::size_t line)
    {
        const auto [b, i] = position(line);
        return i < blocks_.size() && b < blocks_[i].entries.size() && lineOf(i, b) == line ? &blocks_[i].entries[b].breaks
                                                                                              : nullptr;
    }
    const Breaks* find(std::size_t line) const { return const_cast<BreakTable*>(this)->find(line); }

    // Empty breaks take the line out.
    void set(std::size_t line, Breaks breaks)
    {
        if (Breaks* found = find(line)) {
            if (!breaks.empty()) {
                *found = std::move(breaks);
                return;
            }
            const auto [b, i] = position(line);
            auto& entries = blocks_[i].entries;
            entries.erase(entries.begin() + std::ptrdiff_t(b));
            --size_;
            if (entries.empty())
                blocks_.erase(blocks_.begin() + std::ptrdiff_t(i));
            return;
        }
        if (breaks.empty())
            return;
        std::vector<Entry> one;
        one.push_back({line, std::move(breaks)});
        insertRun(std::move(one));
    }

    // The lines [first, first + removed) become inserted lines: their
    // entries go, later lines move by inserted - removed, and added (lines
    // ascending within the new ones) come in.
    void replace(std::size_t first, std::size_t removed, std::size_t inserted, std::vector<Entry> added)
    {
        eraseLines(first, first + removed);
        if (inserted != removed)
            shiftFrom(first + removed, inserted - removed);  // modular: may go down
        if (!added.empty())
            insertRun(std::move(added));
    }

    // Walks the entries in line order.
    class Cursor {
    public:
        explicit Cursor(const BreakTable& t) : t_(t) {}
        bool atEnd() const { return block_ >= t_.blocks_.size(); }
        std::size_t line() const { return t_.lineOf(block_, entry_); }
        const Breaks& breaks() const { return t_.blocks_[block_].entries[entry_].breaks; }
        void next()
        {
            if (++entry_ == t_.blocks_[block_].entries.size()) {
                ++block_;
                entry_ = 0;
            }
        }

    private:
        const BreakTable& t_;
        std::size_t block_ = 0, entry_ = 0;
    };

private:
    // Blocks are split past kMaxBlock entries into blocks of kBlock.
    static constexpr std::size_t kBlock = 256;
    static constexpr std::size_t kMaxBlock = 2 * kBlock;

    struct Block {
        std::size_t base = 0;
        std::vector<Entry> entries;  // never empty
    };

    std::size_t lineOf(std::size_t block, std::size_t entry) const
    {
        return blocks_[block].base + blocks_[block].entries[entry].line;
    }
    std::size_t lastOf(const Block& b) const { return b.base + b.entries.back().line; }

    // The first entry at or after line: {entry, block}; the block count
    // when there is none.
    std::pair<std::size_t, std::size_t> position(std::size_t line) const
    {
        const auto block = std::partition_point(blocks_.begin(), blocks_.end(),
                                                [&](const Block& b) { return lastOf(b) < line; });
        if (block == blocks_.end())
            return {0, blocks_.size()};
        const auto entry = std::partition_point(block->entries.begin(), block->entries.end(),
                                                [&](const Entry& e) { return block->base + e.line < line; });
        return {std::size_t(entry - block->entries.begin()), std::size_t(block - blocks_.begin())};
    }

    void eraseLines(std::size_t from, std::size_t to)
    {
        if (from >= to)
            return;
        auto [b, i] = position(from);
        while (i < blocks_.size()) {
            auto& entries = blocks_[i].entries;
            std::size_t e = b;
            while (e < entries.size() && lineOf(i, e) < to)
                ++e;
            size_ -= e - b;
            entries.erase(entries.begin() + std::ptrdiff_t(b), entries.begin() + std::ptrdiff_t(e));
            const bool more = e - b > 0 && b == entries.size();  // the block ended inside the range
            if (entries.empty())
                blocks_.erase(blocks_.begin() + std::ptrdiff_t(i));
            else
                ++i;
            if (!more)
                return;
            b = 0;
        }
    }

    void shiftFrom(std::size_t line, std::size_t by)
    {
        auto [b, i] = position(line);
        if (i >= blocks_.size())
            return;
        if (b > 0) {  // a block that starts before line: its later entries
            auto& entries = blocks_[i].entries;
            for (std::size_t e = b; e < entries.size(); ++e)
                entries[e].line += by;
            ++i;
        }
        for (; i < blocks_.size(); ++i)
            blocks_[i].base += by;
    }

    // Entries of lines in ascending order, none of them in the table, with
    // no line of the table between them.
    void insertRun(std::vector<Entry> run)
    {
        size_ += run.size();
        const std::size_t firstLine = run.front().line;
        auto [b, i] = position(firstLine);
        // After the last block, or between two: at the end of the one before.
        if (i > 0 && (i == blocks_.size() || b == 0)) {
            --i;
            b = blocks_[i].entries.size();
        }
        if (i == blocks_.size()) {
            blocks_.push_back({firstLine, {}});
            b = 0;
        }
        Block& block = blocks_[i];
        for (Entry& e : run)
            e.line -= block.base;
        block.entries.insert(block.entries.begin() + std::ptrdiff_t(b), std::make_move_iterator(run.begin()),
                             std::make_move_iterator(run.end()));
        if (block.entries.size() > kMaxBlock)
            split(i);
    }

    void split(std::size_t i)
    {
        std::vector<Entry> all = std::move(blocks_[i].entries);
        const std::size_t base = blocks_[i].base;
        std::vector<Block> parts;
        for (std::size_t k = 0; k < all.size(); k += kBlock) {
            const std::size_t end = std::min(all.size(), k + kBlock);
            Block part{base + all[k].line, {}};
            part.entries.reserve(end - k);
            for (std::size_t e = k; e < end; ++e)
                part.entries.push_back({base + all[e].line - part.base, std::move(all[e].breaks)});
            parts.push_back(std::move(part));
        }
        blocks_.erase(blocks_.begin() + std::ptrdiff_t(i));
        blocks_.insert(blocks_.begin() + std::ptrdiff_t(i), std::make_move_iterator(parts.begin()),
                       std::make_move_iterator(parts.end()));
    }

    std::vector<Block> blocks_;  // ascending, each after the one before
    std::size_t size_ = 0;
};
