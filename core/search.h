#pragma once
// Offsets are 0-based byte offsets into the text searched.
//
// Finding a text in a document's bytes the way the find commands do:
// - ASCII letters match either case, unless the text sought holds an ASCII
//   capital letter; then every byte matches exactly.
// - A match starts and ends on a character boundary as the editor reads the
//   bytes (GB18030 characters of one, two or four bytes, a byte that starts
//   no character alone, CR LF as one character), so it never begins inside a
//   character.
// - A search crosses the text once, forward or backward from an offset, and
//   wraps round at the end (or the start) when it finds nothing before it.
//
// The same search runs over one contiguous text or over a TextStore's pieces,
// which it visits in place: a match may span pieces.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class TextStore;

class SearchPattern {
public:
    explicit SearchPattern(std::string_view sought);

    bool empty() const { return bytes_.empty(); }
    std::size_t size() const { return bytes_.size(); }
    bool ignoresCase() const { return ignoresCase_; }

    // Whether the bytes at s (size() of them) are the text sought.
    bool matches(const unsigned char* s) const;
    // The byte sought at i with letters lowered where case is ignored, and
    // 0x20 where either case of a letter matches (0 elsewhere).
    unsigned char folded(std::size_t i) const { return static_cast<unsigned char>(bytes_[i]); }
    unsigned char foldMask(std::size_t i) const { return static_cast<unsigned char>(mask_[i]); }

private:
    std::string bytes_;
    std::string mask_;
    bool ignoresCase_ = false;
};

struct SearchHit {
    std::size_t offset = 0;
    bool wrapped = false;  // found only after going round the end (or start)
};

// The first match starting at or after from; failing that, the first one
// from the start of the text (wrapped). from must be a character boundary.
std::optional<SearchHit> findNext(std::string_view text, const SearchPattern& p, std::size_t from);
std::optional<SearchHit> findNext(const TextStore& text, const SearchPattern& p, std::size_t from);

// The last match starting before before; failing that, the last one in the
// whole text (wrapped).
std::optional<SearchHit> findPrevious(std::string_view text, const SearchPattern& p, std::size_t before);
std::optional<SearchHit> findPrevious(const TextStore& text, const SearchPattern& p, std::size_t before);
