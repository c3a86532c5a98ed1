#pragma once
// Characters as screen readers and the editor's character offsets count
// them: UTF-16 units of the decoded text, a CR LF pair being one character
// (a line break) and a byte that starts no character being one. The store
// works in byte offsets; a CharIndex maps between the two in O(log lines).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "prefixsums.h"
#include "textstore.h"

// Character counts per logical line in running sums (PrefixSums), plus
// checkpoints (byte, characters) every few KB inside long lines, so that
// neither direction walks more than one checkpoint's stretch of bytes. It is
// built by one pass over the text and kept current from the store's changes
// by recounting only the lines an edit touched; an edit that adds or removes
// lines also sums the counts anew, a linear pass over integers.
class CharIndex {
public:
    explicit CharIndex(const TextStore& store);

    // After each change of the store: [offset, offset + removed) became
    // inserted bytes.
    void edited(std::size_t offset, std::size_t removed, std::size_t inserted);

    std::size_t count() const { return std::size_t(counts_.total()); }
    // The characters wholly before the byte offset, or (rounding up) also
    // the one the offset falls inside.
    enum class Round { Down, Up };
    std::size_t charOf(std::size_t byte, Round round = Round::Down) const;
    // Where a character offset falls: the unit holding it and how many
    // UTF-16 units into that unit (1 inside the pair of a four-byte
    // character); past the end, the end of the text.
    struct Place {
        std::size_t byte;
        std::size_t into;
    };
    Place placeOf(std::size_t chars) const;
    // The characters before the logical line.
    std::size_t lineStartChar(std::size_t line) const;

private:
    struct Checkpoint {
        std::size_t byte;   // from the line start, on a unit boundary
        std::size_t chars;  // before it, from the line start
    };
    struct LongLine {
        std::size_t line;
        std::vector<Checkpoint> checkpoints;  // ascending
    };
    struct Counted {
        std::vector<std::uint32_t> counts;
        std::vector<LongLine> longLines;
    };

    // Counts the lines [first, last] of the store in one pass.
    Counted countLines(std::size_t first, std::size_t last) const;
    // The checkpoint of a line at or before a byte (or a character count),
    // from the line start; {0, 0} for a line without checkpoints.
    Checkpoint checkpointAtByte(std::size_t line, std::size_t byteInLine) const;
    Checkpoint checkpointAtChar(std::size_t line, std::size_t charsInLine) const;
    const LongLine* longLine(std::size_t line) const;
    std::size_t lineOfChar(std::size_t chars) const;

    const TextStore& store_;
    PrefixSums<std::uint16_t> counts_;  // characters per line
    std::vector<LongLine> longLines_;  // by line, ascending
};
