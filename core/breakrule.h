#pragma once
// Where a display line may break, and nothing else: the wrap model's walk
// asks only breakClass() and breakBetween(). Changing where lines may break
// is a change of this file (and of the wrap model test's table of breaks).
#include <array>

#include "charclass.h"

// What a character does for line breaking: a line may break after spaces,
// and before and after ideographs, but never before closing punctuation or
// after opening punctuation.
enum class BreakClass { Space, Open, Close, Ideographic, Other };

constexpr BreakClass breakClass(char32_t c)
{
    switch (c) {
    case U' ':
    case U'\t':
    case 0x3000:  // ideographic space
        return BreakClass::Space;
    case U'(': case U'[': case U'{': case 0x2018: case 0x201C: case 0x3008: case 0x300A: case 0x300C:
    case 0x300E: case 0x3010: case 0x3014: case 0x3016: case 0x3018: case 0x301A: case 0xFF08: case 0xFF3B:
    case 0xFF5B:
        return BreakClass::Open;
    case U')': case U']': case U'}': case U',': case U'.': case U';': case U':': case U'!': case U'?':
    case U'%': case 0x2019: case 0x201D: case 0x2026: case 0x3001: case 0x3002: case 0x3009: case 0x300B:
    case 0x300D: case 0x300F: case 0x3011: case 0x3015: case 0x3017: case 0x3019: case 0x301B: case 0x30FC:
    case 0xFF01: case 0xFF09: case 0xFF0C: case 0xFF0E: case 0xFF1A: case 0xFF1B: case 0xFF1F: case 0xFF3D:
    case 0xFF5D:
        return BreakClass::Close;
    default:
        break;
    }
    if (charclass::isIdeographic(c))
        return BreakClass::Ideographic;
    return BreakClass::Other;
}

// Whether a line may break between a character of class before and the next.
constexpr bool breakBetween(BreakClass before, BreakClass next)
{
    if (next == BreakClass::Space || next == BreakClass::Close)
        return false;
    if (before == BreakClass::Space)
        return true;
    if (before == BreakClass::Open)
        return false;
    return before == BreakClass::Ideographic || next == BreakClass::Ideographic;
}

// The break class of each ASCII byte, looked up instead of asked for.
inline constexpr std::array<BreakClass, 128> kAsciiBreakClass = [] {
    std::array<BreakClass, 128> a{};
    for (char32_t c = 0; c < 128; ++c)
        a[c] = breakClass(c);
    return a;
}();

