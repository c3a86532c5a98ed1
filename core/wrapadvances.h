#pragma once
// The advance tables a wrap walk reads instead of asking for each
// character: ASCII in arrays, two-byte GB18030 characters by their two
// bytes, filled as the walks meet them. The rest (four-byte characters,
// bytes that start none) is asked for each time.
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "breakrule.h"

namespace wrap {

using Advance = std::function<double(char32_t)>;

// Two-byte GB18030 characters: lead 0x81-0xFE, trail 0x40-0xFE.
constexpr std::size_t kTrails = 0xFF - 0x40;
constexpr std::size_t kPairs = (0xFF - 0x81) * kTrails;

// Whether an advance is a whole number of 64ths, small enough that sums of
// many stay exact.
inline bool isExact(double a) { return a >= 0 && a < 65536 && a * 64 == std::floor(a * 64); }

// What a two-byte character does in a walk, found once per pair of bytes:
// most of a Chinese text is such characters, and decoding, classing and
// asking the font for each one every time would cost most of a walk.
struct Pairs {
    struct Entry {
        char32_t cp = 0;
        BreakClass kind = BreakClass::Other;
    };
    explicit Pairs(const double* fitAscii) { setAscii(fitAscii); }
    // Apart from the rest, so that summing a line's advances reads 8 bytes a
    // character: NaN until found, negative for bytes that are no pair.
    std::vector<double> advances = std::vector<double>(kPairs, std::numeric_limits<double>::quiet_NaN());
    std::vector<Entry> entries = std::vector<Entry>(kPairs);
    // The advance of the character that starts with the two bytes b, t at
    // [b | t << 8]: an ASCII byte's fit advance (Table::fitAscii) whatever t
    // is, a pair's advance, NaN for a pair not found and for bytes that
    // start no pair. A summing loop finds any character's advance with one
    // load, and no branch on what kind it is. Floats hold the exact advances
    // (see isExact) and halve the room.
    std::vector<float> byTwoBytes = std::vector<float>(0x10000, std::numeric_limits<float>::quiet_NaN());
    void setAscii(const double* fitAscii)
    {
        for (std::size_t t = 0; t < 0x100; ++t)
            for (std::size_t b = 0; b < 0x80; ++b)
                byTwoBytes[b | t << 8] = float(fitAscii[b]);
    }
    void setPair(std::size_t index, double advance)
    {
        advances[index] = advance;
        byTwoBytes[(0x81 + index / kTrails) | (0x40 + index % kTrails) << 8] = float(advance);
    }
};

// BMP characters by code point, found once each: what Pairs is for text
// held as UTF-8, whose characters are read whole before they are looked up.
struct CodePoints {
    std::vector<double> advances = std::vector<double>(0x10000, std::numeric_limits<double>::quiet_NaN());
    std::vector<BreakClass> kinds = std::vector<BreakClass>(0x10000, BreakClass::Other);
};

// What a walk needs besides the text.
struct AdvanceTable {
    Advance advance;  // none on the helper thread: see WrapModel::Helper
    double width = 0;
    double tabStop = 0;
    double ascii[128];
    double fitAscii[128];
    std::unique_ptr<Pairs> pairs;  // made when a walk first meets a non-ASCII byte
    std::unique_ptr<CodePoints> codePoints;  // the same, in UTF-8 text
    // Every advance a whole number of 64ths (as fonts give them): sums
    // are then exact, the same in any order.
    bool exact = true;
    bool atOnce = true;
    // ASCII is asked for once, before the first walk: a view made
    // before its font is set then asks nothing of the first font.
    bool filled = false;
    void fill();
    void fillFit();
    // A copy for another thread: everything but the advance function.
    std::unique_ptr<AdvanceTable> copyForHelper();
};

}  // namespace wrap
