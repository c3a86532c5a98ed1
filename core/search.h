#pragma once
// Offsets are 0-based byte offsets into the text searched.
//
// Finding a text in a document's bytes the way the find commands do:
// - Case by CaseRule: by default (Smart) letters match either case unless
//   the text sought holds a capital; then every byte matches exactly. The
//   letters that fold are ASCII's and the full-width Latin ones (Ａ-Ｚ, ａ-ｚ).
// - A match starts and ends on a character boundary as the editor reads the
//   bytes in their code page (GB18030 characters of one, two or four bytes,
//   or UTF-8 ones of up to four; a byte that starts no character alone, CR
//   LF as one character), so it never begins inside a character.
// - A search crosses the text once, forward or backward from an offset, and
//   wraps round at the end (or the start) when it finds nothing before it.
//
// The same search runs over one contiguous text or over a TextStore's pieces,
// which it visits in place: a match may span pieces.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <vector>

#include "codepage.h"

class TextStore;

enum class CaseRule {
    Smart,   // either case, unless the text sought holds a capital
    Exact,   // every byte as it is
    Ignore,  // either case, capitals or not
};

class SearchPattern {
public:
    // sought is in the code page of the text searched, and so are the
    // boundaries of characters a match must keep to.
    explicit SearchPattern(std::string_view sought, CaseRule rule = CaseRule::Smart,
                           CodePage page = CodePage::Gb18030);

    bool empty() const { return bytes_.empty(); }
    std::size_t size() const { return bytes_.size(); }
    bool ignoresCase() const { return ignoresCase_; }
    CodePage codePage() const { return page_; }

    // Whether the bytes at s (size() of them) are the text sought.
    bool matches(const unsigned char* s) const;
    // The byte sought at i with letters lowered where case is ignored, and
    // 0x20 where either case of a letter matches (0 elsewhere).
    unsigned char folded(std::size_t i) const { return static_cast<unsigned char>(bytes_[i]); }
    unsigned char foldMask(std::size_t i) const { return static_cast<unsigned char>(mask_[i]); }

private:
    std::string bytes_;
    std::string mask_;
    std::vector<std::size_t> wide_;  // UTF-8 full-width letters: their middle bytes
    bool ignoresCase_ = false;
    CodePage page_ = CodePage::Gb18030;
};

struct SearchHit {
    std::size_t offset = 0;
    bool wrapped = false;  // found only after going round the end (or start)
};

// Whether a match found at offset, of length bytes, counts: a further rule
// over the bytes around it (whole words). Empty: every match counts.
using MatchFilter = std::function<bool(std::size_t offset, std::size_t length)>;

// The first match starting at or after from; failing that, the first one
// from the start of the text (wrapped). from must be a character boundary.
std::optional<SearchHit> findNext(std::string_view text, const SearchPattern& p, std::size_t from);
std::optional<SearchHit> findNext(const TextStore& text, const SearchPattern& p, std::size_t from,
                                  const MatchFilter& accept = {});

// The last match starting before before; failing that, the last one in the
// whole text (wrapped).
std::optional<SearchHit> findPrevious(std::string_view text, const SearchPattern& p, std::size_t before);
std::optional<SearchHit> findPrevious(const TextStore& text, const SearchPattern& p, std::size_t before,
                                      const MatchFilter& accept = {});

// The matches of a store that do not overlap, in order, a stretch at a time,
// so that counting a large text can give way between stretches. The store
// must not change while the scan lives.
class MatchScan {
public:
    // from must be a character boundary.
    MatchScan(const TextStore& text, const SearchPattern& p, std::size_t from = 0, MatchFilter accept = {});
    ~MatchScan();
    MatchScan(const MatchScan&) = delete;
    MatchScan& operator=(const MatchScan&) = delete;

    // Calls found(offset) for each match starting in the next `bytes` bytes,
    // until found returns false. Whether text is left to scan.
    bool advance(std::size_t bytes, const std::function<bool(std::size_t)>& found);
    std::size_t position() const;
    bool done() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
