#pragma once
// Characters as screen readers and the editor's character offsets count
// them: UTF-16 units of the decoded text, a CR LF pair being one character
// (a line break) and a byte that starts no character being one. The store
// works in byte offsets; a CharIndex maps between the two.
#include <cstddef>
#include <vector>

#include "textstore.h"

// Marks (byte, characters before it) at character starts every few KB, so
// that either direction is a binary search and a walk of at most one mark's
// stretch. It is built by one pass over the text that only counts, most of
// it 64 bytes at a time (no per-line records: a 100 MB text has millions of
// lines and a screen reader's first question must not pay for them). An
// edit walks the new text from the last mark before it until it lands on a
// mark after it, where the characters decode as before; the marks beyond
// move by the bytes and characters that walk found.
class CharIndex {
public:
    // A mark about every markBytes: a lookup walks at most that far (a few
    // microseconds), and 100 MB keeps about 200 KB of marks. Tests lower it.
    static constexpr std::size_t kMarkBytes = 8 * 1024;
    explicit CharIndex(const TextStore& store, std::size_t markBytes = kMarkBytes);

    // After each change of the store: [offset, offset + removed) became
    // inserted bytes.
    void edited(std::size_t offset, std::size_t removed, std::size_t inserted);

    std::size_t count() const { return total_; }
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
    // A character start and the characters before it.
    struct Mark {
        std::size_t byte;
        std::size_t chars;
    };
    // From a character start, whole characters forward while each ends at
    // or before byteLimit and the characters stay within charLimit; marks,
    // when given, get one about every markBytes_ on the way.
    Mark walk(Mark from, std::size_t byteLimit, std::size_t charLimit, std::vector<Mark>* marks = nullptr) const;
    // The units of the character starting at byte.
    std::size_t unitsAt(std::size_t byte) const;

    const TextStore& store_;
    std::size_t markBytes_;
    std::vector<Mark> marks_;  // ascending in both; the first is {0, 0}
    std::size_t total_ = 0;
};

// The characters, as a CharIndex counts them, that lie wholly in [from, to)
// of a frozen text, from a character start: a stretch that starts after an
// LF counts on its own, so a long text may be counted a part at a time on
// any thread.
std::size_t countCharacters(const TextStore::Frozen& text, std::size_t from, std::size_t to);
