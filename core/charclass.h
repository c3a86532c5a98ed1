#pragma once
// The character classes more than one part of the editor asks about, each
// written once.
#include <iterator>

namespace charclass {

struct Range {
    char32_t first;
    char32_t last;  // included
};

// The characters of the East Asian scripts written without spaces between
// words, each as wide as a square: a line may break before and after any of
// them, and a font draws each as a glyph of its own.
inline constexpr Range kIdeographic[] = {
    // CJK and Kangxi radicals, ideographic description characters, CJK
    // symbols and punctuation, kana, bopomofo, Hangul compatibility jamo,
    // CJK strokes, enclosed and compatibility forms, CJK extension A, Yijing
    // hexagrams, CJK unified ideographs: one run of blocks.
    {0x2E80, 0x9FFF},
    {0xAC00, 0xD7A3},    // Hangul syllables (the block ends unassigned)
    {0xF900, 0xFAFF},    // CJK compatibility ideographs
    {0xFF00, 0xFFEF},    // halfwidth and fullwidth forms
    {0x20000, 0x3FFFF},  // planes 2 and 3: CJK extensions B and later
};

constexpr bool isIdeographic(char32_t cp)
{
    if (cp < kIdeographic[0].first)
        return false;
    for (const Range& r : kIdeographic) {
        if (cp < r.first)
            return false;
        if (cp <= r.last)
            return true;
    }
    return false;
}

}  // namespace charclass
