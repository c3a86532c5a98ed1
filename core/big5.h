#pragma once
// Big5, the form of Traditional Chinese files from Taiwan and Hong Kong, as
// the desktop's Windows-era files write it (code page 950, ICU's "Big5").
// The mapping is ICU's; what is ours is deciding when bytes are Big5.
#include <cstddef>
#include <string>
#include <string_view>

namespace big5 {

// Whether bytes that are not UTF-8 read as Big5 text far better than as
// GB18030. Both forms take most double bytes, so each reading is scored by
// the share of its distinct two-byte characters in its own range of
// frequent ones (Big5's A440..C67E and its punctuation A140..A3BF; GB2312
// within GB18030). Big5 text read as GB18030 has about half its characters
// outside GB2312, while GB18030 text keeps nearly all of them inside and,
// read as Big5, about half frequent: Big5 is taken only when at least 80%
// of its characters are frequent and that share is 20 points above
// GB18030's. A text both read equally well (a word or two) stays GB18030.
// Only the first kSampleBytes are read.
bool likelierThanGb18030(std::string_view bytes);
constexpr std::size_t kSampleBytes = 256 * 1024;

// The bytes' text as the editor holds it, GB18030, straight from a table of
// the pairs that read back as themselves (ICU's mapping, taken once): false
// when a byte of 0x80 or more starts no such pair, or a pair holds a
// character the editor keeps as raw bytes. What it makes writes back as the
// same bytes through fromUnicode.
bool toGb18030(std::string_view bytes, std::string& out);

// The characters' Big5 bytes. False when one has no Big5 form; then
// badIndex is the index of its first code unit.
bool fromUnicode(std::u16string_view text, std::string& out, std::size_t& badIndex);

}  // namespace big5
