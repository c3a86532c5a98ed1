#include "big5.h"

#include "codec.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <memory>

namespace big5 {

namespace {

using u8 = unsigned char;

// The distinct two-byte characters of a reading, and how many of them fall
// in its range of frequent ones. Distinct, so that a rule of 60 box-drawing
// characters weighs as one character, not as a text.
struct Share {
    std::bitset<0x10000> seen;
    long frequent = 0;
    long total = 0;
    void add(unsigned code, bool isFrequent)
    {
        if (seen.test(code))
            return;
        seen.set(code);
        ++total;
        frequent += isFrequent;
    }
};

bool inRange(unsigned v, unsigned lo, unsigned hi) { return v >= lo && v <= hi; }

// Each reading stops at a byte it cannot take: that reading has then lost.
bool scoreBig5(const u8* s, std::size_t n, Share& share)
{
    for (std::size_t i = 0; i < n;) {
        const u8 b = s[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        if (i + 1 == n)
            break;  // cut by the sample
        const u8 t = s[i + 1];
        if (b == 0x80 || b == 0xFF || !(inRange(t, 0x40, 0x7E) || inRange(t, 0xA1, 0xFE)))
            return false;
        const unsigned code = unsigned(b) << 8 | t;
        share.add(code, inRange(code, 0xA440, 0xC67E) || inRange(code, 0xA140, 0xA3BF));
        i += 2;
    }
    return true;
}

// GB18030's frequent characters are those of GB2312, the set mainland text
// keeps to: symbols in rows A1..A9, characters in rows B0..F7.
bool scoreGb18030(const u8* s, std::size_t n, Share& share)
{
    for (std::size_t i = 0; i < n;) {
        const u8 b = s[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        if (i + 1 == n)
            break;
        const u8 t = s[i + 1];
        if (b == 0x80 || b == 0xFF)
            return false;
        if (inRange(t, 0x30, 0x39)) {
            share.add(0, false);  // four bytes: never a frequent character
            i += 4;
            continue;
        }
        if (!(inRange(t, 0x40, 0x7E) || inRange(t, 0x80, 0xFE)))
            return false;
        share.add(unsigned(b) << 8 | t, t >= 0xA1 && (inRange(b, 0xA1, 0xA9) || inRange(b, 0xB0, 0xF7)));
        i += 2;
    }
    return true;
}

struct Closer {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, Closer>;

// A converter that stops at the first byte or character it cannot map, and
// never maps a character by a one-way fallback (that would not read back).
Converter open()
{
    UErrorCode status = U_ZERO_ERROR;
    Converter c(ucnv_open("Big5", &status));
    if (U_FAILURE(status))
        return nullptr;
    ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFallback(c.get(), false);
    return U_SUCCESS(status) ? std::move(c) : nullptr;
}

}  // namespace

bool likelierThanGb18030(std::string_view bytes)
{
    const u8* s = reinterpret_cast<const u8*>(bytes.data());
    const std::size_t n = std::min(bytes.size(), kSampleBytes);
    auto big5 = std::make_unique<Share>(), gb = std::make_unique<Share>();
    if (!scoreBig5(s, n, *big5) || big5->total == 0)
        return false;
    // In whole numbers, so that 1.0 against 0.8 is 20 points, not a hair less.
    const long long bf = big5->frequent, bt = big5->total;
    if (5 * bf < 4 * bt)
        return false;
    if (!scoreGb18030(s, n, *gb))
        return true;
    const long long gf = gb->frequent, gt = gb->total;
    return 5 * (bf * gt - gf * bt) >= bt * gt;
}

namespace {

// For each pair from lead 0x81 on, its character's GB18030 bytes, or none
// when the pair is no character, a character ICU would write as other
// bytes, or one the editor keeps as raw bytes.
struct PairTable {
    struct Entry {
        std::array<char, 4> bytes{};
        unsigned char length = 0;
    };
    std::array<Entry, 0x7F * 0x100> at{};
    PairTable()
    {
        Converter c = open();
        if (!c)
            return;
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                const char pair[2] = {char(lead), char(trail)};
                UChar u[4];
                UErrorCode status = U_ZERO_ERROR;
                ucnv_reset(c.get());
                const int32_t n = ucnv_toUChars(c.get(), u, 4, pair, 2, &status);
                if (U_FAILURE(status) || n != 1)
                    continue;
                char back[4];
                status = U_ZERO_ERROR;
                ucnv_reset(c.get());
                const int32_t m = ucnv_fromUChars(c.get(), back, 4, u, 1, &status);
                if (U_FAILURE(status) || m != 2 || back[0] != pair[0] || back[1] != pair[1])
                    continue;
                // A placeholder stands for a raw byte in the editor's text:
                // the character would be read as that byte.
                if (codec::isPlaceholder(char16_t(u[0])))
                    continue;
                const std::u16string one(1, char16_t(u[0]));
                const std::string gb = codec::encode(one);
                if (codec::decode(gb) != one || gb.size() > 4)
                    continue;
                Entry& e = at[(lead - 0x80) << 8 | trail];
                std::copy(gb.begin(), gb.end(), e.bytes.begin());
                e.length = static_cast<unsigned char>(gb.size());
            }
    }
};

const PairTable& pairTable()
{
    static const PairTable table;
    return table;
}

}  // namespace

bool toGb18030(std::string_view bytes, std::string& out)
{
    const PairTable& table = pairTable();
    const u8* s = reinterpret_cast<const u8*>(bytes.data());
    const std::size_t n = bytes.size();
    // A pair becomes at most four bytes: twice the file at most.
    out.resize(2 * n);
    char* to = out.data();
    std::size_t i = 0;
    while (i < n) {
        if (s[i] < 0x80) {
            *to++ = char(s[i++]);
            continue;
        }
        if (i + 1 == n || s[i] == 0x80 || s[i] == 0xFF)
            return false;
        const PairTable::Entry& e = table.at[(unsigned(s[i]) - 0x80) << 8 | s[i + 1]];
        if (e.length == 0)
            return false;
        std::memcpy(to, e.bytes.data(), 4);  // the spare bytes are overwritten next
        to += e.length;
        i += 2;
    }
    out.resize(std::size_t(to - out.data()));
    return true;
}

bool fromUnicode(std::u16string_view text, std::string& out, std::size_t& badIndex)
{
    badIndex = 0;
    Converter c = open();
    if (!c)
        return false;
    out.resize(text.size() * 2);
    const UChar* source = reinterpret_cast<const UChar*>(text.data());
    const UChar* const start = source;
    char* target = out.data();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_fromUnicode(c.get(), &target, out.data() + out.size(), &source, start + text.size(), nullptr, true,
                     &status);
    if (U_FAILURE(status)) {
        // The source stands after what failed: the offending units are the
        // converter's invalid ones.
        UChar bad[8];
        int8_t badLength = 8;
        UErrorCode ignored = U_ZERO_ERROR;
        ucnv_getInvalidUChars(c.get(), bad, &badLength, &ignored);
        badIndex = std::size_t(source - start) - std::size_t(std::max<int8_t>(badLength, 0));
        out.clear();
        return false;
    }
    out.resize(std::size_t(target - out.data()));
    return true;
}

}  // namespace big5
