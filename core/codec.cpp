// GB18030 <-> UTF-16, table driven, one pass.
//
// The scanner below decides alone which bytes form characters. A byte
// sequence counts as a character only when it is well formed and its code
// point is written back as the very same bytes (the tables hold only such
// sequences). Everything else comes through byte by byte as placeholders
// U+F700 + byte, and so do:
//   - the zero byte, which the editor cannot hold;
//   - with editor line breaks, a CR that is not part of CR LF, which the
//     editor would turn into a line break;
//   - characters the editor would alter or that would be read back as a
//     placeholder: U+2028, U+2029, U+FDD0, U+FDD1, U+FFFC and U+F700..U+F7FF
//     (left out of the tables by the generator).
// Only U+F700, U+F70D and U+F780..U+F7FF are ever produced as placeholders,
// and only those are written back as raw bytes.
#include "codec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace codec {
namespace {

#include "gb18030_table.inc"

using u8 = unsigned char;

constexpr std::size_t kRunCount = sizeof kGb4Runs / sizeof kGb4Runs[0];
constexpr std::uint32_t kBmpFourByteCount = 39420;         // 81 30 81 30 .. 84 31 A4 39
constexpr std::uint32_t kSupplementaryStart = 15 * 12600;  // linear index of 90 30 81 30
constexpr char16_t kZeroPlaceholder = kPlaceholderBase;
constexpr char16_t kCrPlaceholder = kPlaceholderBase + 0x0D;

inline char16_t placeholder(u8 b) { return char16_t(kPlaceholderBase + b); }

// Code point of a four-byte BMP sequence by its linear index, 0 when it is
// not a character the editor keeps.
char16_t decodeFourByteBmp(std::uint32_t linear)
{
    std::size_t lo = 0, hi = kRunCount;  // last run with run.linear <= linear
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (kGb4Runs[mid].linear <= linear)
            lo = mid;
        else
            hi = mid;
    }
    const Gb4Run& r = kGb4Runs[lo];
    if (linear < r.linear || linear >= std::uint32_t(r.linear) + r.count || r.encodeOnly)
        return 0;
    return char16_t(r.cp + (linear - r.linear));
}

// The character that starts with the high byte s[0] (n bytes left): its
// length with its code point in cp, or 0 when s[0] starts no character.
inline std::size_t multiByte(const u8* s, std::size_t n, std::uint32_t& cp)
{
    const u8 c = s[0];
    if (c == 0x80 || c == 0xFF || n < 2)
        return 0;
    const u8 c2 = s[1];
    if (c2 >= 0x40) {
        if (c2 == 0xFF)  // 0x7F maps to nothing in the table
            return 0;
        cp = kGbDecode2[(c - 0x81) * 191 + (c2 - 0x40)];
        return cp ? 2 : 0;
    }
    if (c2 < 0x30 || c2 > 0x39 || n < 4)
        return 0;
    const u8 c3 = s[2], c4 = s[3];
    if (c3 < 0x81 || c3 > 0xFE || c4 < 0x30 || c4 > 0x39)
        return 0;
    const std::uint32_t linear = ((std::uint32_t(c - 0x81) * 10 + (c2 - 0x30)) * 126 + (c3 - 0x81)) * 10 + (c4 - 0x30);
    if (linear < kBmpFourByteCount) {
        cp = decodeFourByteBmp(linear);
        return cp ? 4 : 0;
    }
    if (linear >= kSupplementaryStart && linear - kSupplementaryStart < 0x100000) {
        cp = 0x10000 + (linear - kSupplementaryStart);
        return 4;
    }
    return 0;
}

std::size_t utf8Sequence(const u8* s, std::size_t n, std::size_t i, std::uint32_t& cp);

// Characters the editor would alter, or read back as a placeholder: their
// bytes come through one by one, as no GB18030 table holds them either.
inline bool keptAsBytes(std::uint32_t cp)
{
    return (cp >= 0xF700 && cp <= 0xF7FF) || cp == 0x2028 || cp == 0x2029 || cp == 0xFDD0 || cp == 0xFDD1 ||
           cp == 0xFFFC;
}

// multiByte for UTF-8: the well-formed sequence that starts with the high
// byte s[0], 0 for a byte that starts none.
inline std::size_t utf8MultiByte(const u8* s, std::size_t n, std::uint32_t& cp)
{
    const std::size_t len = utf8Sequence(s, n, 0, cp);
    return len > 1 && !keptAsBytes(cp) ? len : 0;
}

template <CodePage Page>
inline std::size_t multiByteIn(const u8* s, std::size_t n, std::uint32_t& cp)
{
    if constexpr (Page == CodePage::Utf8)
        return utf8MultiByte(s, n, cp);
    else
        return multiByte(s, n, cp);
}

// Scans bytes and reports each unit to the sink: unit(u) for one UTF-16 unit,
// supplementary(cp) for a code point beyond the BMP.
template <class Sink, CodePage Page = CodePage::Gb18030>
void scan(const u8* s, std::size_t n, bool editorBreaks, Sink& sink)
{
    std::size_t i = 0;
    while (i < n) {
        const u8 c = s[i];
        if (c < 0x80) {
#if defined(__SSE2__)
            if constexpr (Sink::kWide) {
                // Plain ASCII, 16 bytes at a time: no high byte, no zero byte, no CR.
                const __m128i zero = _mm_setzero_si128();
                const __m128i cr = _mm_set1_epi8(editorBreaks ? 0x0D : 0);
                while (i + 16 <= n) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
                    const __m128i special = _mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, cr));
                    const unsigned mask = unsigned(_mm_movemask_epi8(_mm_or_si128(v, special)));
                    // The plain bytes before the first other one are taken
                    // all the same: mixed text has short runs of ASCII.
                    const unsigned plain = mask ? unsigned(__builtin_ctz(mask)) : 16;
                    sink.ascii16(_mm_unpacklo_epi8(v, zero), _mm_unpackhi_epi8(v, zero), plain);
                    i += plain;
                    if (plain < 16)
                        break;
                }
                if (i >= n)
                    break;
                if (s[i] >= 0x80)
                    continue;
            }
#endif
            const u8 a = s[i];
            if (a == 0) {
                sink.unit(kZeroPlaceholder);
                ++i;
            } else if (a == '\r' && editorBreaks) {
                if (i + 1 < n && s[i + 1] == '\n') {
                    sink.unit(u'\n');
                    i += 2;
                } else {
                    sink.unit(kCrPlaceholder);
                    ++i;
                }
            } else {
                sink.unit(char16_t(a));
                ++i;
            }
            continue;
        }
        std::uint32_t cp;
        if (const std::size_t len = multiByteIn<Page>(s + i, n - i, cp)) {
            if (cp < 0x10000)
                sink.unit(char16_t(cp));
            else
                sink.supplementary(cp);
            i += len;
            continue;
        }
        sink.unit(placeholder(c));  // not the start of a character
        ++i;
    }
}

struct Utf16Sink {
    static constexpr bool kWide = true;
    char16_t* o;
    void unit(char16_t u) { *o++ = u; }
    void supplementary(std::uint32_t cp)
    {
        cp -= 0x10000;
        *o++ = char16_t(0xD800 + (cp >> 10));
        *o++ = char16_t(0xDC00 + (cp & 0x3FF));
    }
#if defined(__SSE2__)
    // Stores 16 units and keeps the first count. The output has room: no
    // byte gives more than one unit, and 16 bytes are left to read.
    void ascii16(__m128i lo, __m128i hi, unsigned count)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), hi);
        o += count;
    }
#endif
};

// UTF-8 for names and messages: a placeholder becomes its raw byte again, so
// a file name that is not valid text still names the same file.
struct Utf8Sink {
    static constexpr bool kWide = false;
    std::string& out;
    void put(std::uint32_t cp)
    {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    void unit(char16_t u)
    {
        if (isPlaceholder(u))
            out += char(u & 0xFF);
        else
            put(u);
    }
    void supplementary(std::uint32_t cp) { put(cp); }
};

// ---- encoding -----------------------------------------------------------------

struct EncodeTable {
    std::uint16_t twoByte[0x10000];  // lead << 8 | trail, 0 when the code point has no two-byte code
    EncodeTable() : twoByte()
    {
        for (int lead = 0x81; lead <= 0xFE; ++lead)
            for (int trail = 0x40; trail <= 0xFE; ++trail)
                if (const char16_t u = kGbDecode2[(lead - 0x81) * 191 + (trail - 0x40)])
                    twoByte[u] = std::uint16_t(lead << 8 | trail);
    }
};

// Built once, at the first encoding (a few tens of microseconds).
const EncodeTable& encodeTable()
{
    static const EncodeTable table;
    return table;
}

inline u8* putFourByte(u8* o, std::uint32_t linear)
{
    o[3] = u8(0x30 + linear % 10);
    linear /= 10;
    o[2] = u8(0x81 + linear % 126);
    linear /= 126;
    o[1] = u8(0x30 + linear % 10);
    o[0] = u8(0x81 + linear / 10);
    return o + 4;
}

// Writes the code of one BMP code point that is neither ASCII nor a
// surrogate; at most 4 bytes.
inline u8* putBmp(u8* o, char16_t u, const EncodeTable& table)
{
    if ((u >= 0xF780 && u <= 0xF7FF) || u == kZeroPlaceholder || u == kCrPlaceholder) {
        *o++ = u8(u & 0xFF);
        return o;
    }
    if (const std::uint16_t v = table.twoByte[u]) {
        o[0] = u8(v >> 8);
        o[1] = u8(v & 0xFF);
        return o + 2;
    }
    std::size_t lo = 0, hi = kRunCount;  // last run with run.cp <= u
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (kGb4Runs[mid].cp <= u)
            lo = mid;
        else
            hi = mid;
    }
    const Gb4Run& r = kGb4Runs[lo];
    if (u < r.cp || u >= std::uint32_t(r.cp) + r.count) {
        *o++ = '?';
        return o;
    }
    return putFourByte(o, r.linear + (u - r.cp));
}

inline u8* putSupplementary(u8* o, std::uint32_t cp)
{
    return putFourByte(o, kSupplementaryStart + (cp - 0x10000));
}

inline u8* putCodePoint(u8* o, std::uint32_t cp, const EncodeTable& table)
{
    if (cp < 0x80) {
        *o++ = u8(cp);
        return o;
    }
    return cp >= 0x10000 ? putSupplementary(o, cp) : putBmp(o, char16_t(cp), table);
}

// The length of the well-formed UTF-8 sequence at s[i] and its code point
// in cp; 0 when the byte there starts none.
std::size_t utf8Sequence(const u8* s, std::size_t n, std::size_t i, std::uint32_t& cp)
{
    const u8 c = s[i];
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    std::size_t len = 0;
    std::uint32_t min = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4, cp = c & 0x07, min = 0x10000;
    }
    if (len == 0 || i + len > n)
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((s[i + k] & 0xC0) != 0x80)
            return 0;
        cp = cp << 6 | (s[i + k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

constexpr char16_t kReplacement = 0xFFFD;  // marks an escaped byte in a file name

// Whether cp can stand in a file name as itself: its GB18030 form reads
// back as cp alone, and it is neither the escape mark nor a placeholder.
bool keptInName(std::uint32_t cp, const EncodeTable& table)
{
    if (cp == 0 || cp == kReplacement || (cp >= 0xF700 && cp <= 0xF7FF))
        return false;
    if (cp < 0x80 || cp >= 0x10000)
        return true;
    u8 buf[4];
    const std::size_t len = std::size_t(putBmp(buf, char16_t(cp), table) - buf);
    char16_t back[4];
    Utf16Sink sink{back};
    scan(buf, len, false, sink);
    return sink.o == back + 1 && back[0] == cp;
}

}  // namespace

bool isPlaceholder(char16_t u)
{
    return u == kZeroPlaceholder || u == kCrPlaceholder || (u >= 0xF780 && u <= 0xF7FF);
}

Char decodeOne(const char* bytes, std::size_t n)
{
    const u8* s = reinterpret_cast<const u8*>(bytes);
    const u8 c = s[0];
    if (c == 0)
        return {kZeroPlaceholder, 1};
    if (c == '\r')
        return n > 1 && s[1] == '\n' ? Char{U'\n', 2} : Char{kCrPlaceholder, 1};
    if (c < 0x80)
        return {c, 1};
    std::uint32_t cp;
    if (const std::size_t len = multiByte(s, n, cp))
        return {char32_t(cp), len};
    return {placeholder(c), 1};
}

Char decodeOne(CodePage page, const char* bytes, std::size_t n)
{
    if (page == CodePage::Gb18030)
        return decodeOne(bytes, n);
    const u8* s = reinterpret_cast<const u8*>(bytes);
    const u8 c = s[0];
    if (c < 0x80)
        return decodeOne(bytes, n);  // the same in both
    std::uint32_t cp;
    if (const std::size_t len = utf8MultiByte(s, n, cp))
        return {char32_t(cp), len};
    return {placeholder(c), 1};
}

std::size_t decodeInto(CodePage page, std::string_view bytes, char16_t* out, bool editorBreaks)
{
    if (page == CodePage::Gb18030)
        return decodeInto(bytes, out, editorBreaks);
    Utf16Sink sink{out};
    scan<Utf16Sink, CodePage::Utf8>(reinterpret_cast<const u8*>(bytes.data()), bytes.size(), editorBreaks, sink);
    return std::size_t(sink.o - out);
}

std::u16string decode(CodePage page, std::string_view bytes, bool editorBreaks)
{
    std::u16string out(bytes.size(), u'\0');
    out.resize(decodeInto(page, bytes, out.data(), editorBreaks));
    return out;
}

std::size_t decodeInto(std::string_view bytes, char16_t* out, bool editorBreaks)
{
    Utf16Sink sink{out};
    scan(reinterpret_cast<const u8*>(bytes.data()), bytes.size(), editorBreaks, sink);
    return std::size_t(sink.o - out);
}

std::u16string decode(std::string_view bytes, bool editorBreaks)
{
    std::u16string out(bytes.size(), u'\0');
    out.resize(decodeInto(bytes, out.data(), editorBreaks));
    return out;
}

void encodeAppend(std::u16string_view text, std::string& out, std::string_view lineBreak)
{
    const EncodeTable& table = encodeTable();
    const bool breaks = !lineBreak.empty();
    const std::size_t perUnit = std::max<std::size_t>(4, lineBreak.size());
    const char16_t* p = text.data();
    const char16_t* const end = p + text.size();
    // Chunks keep the worst-case room small; each is shrunk to what was written.
    constexpr std::size_t kChunk = 4096;
    out.reserve(out.size() + text.size() + text.size() / 2);
    while (p < end) {
        const std::size_t units = std::min<std::size_t>(kChunk, std::size_t(end - p));
        const char16_t* const chunkEnd = p + units;
        const std::size_t base = out.size();
        out.resize(base + units * perUnit + 1);
        u8* const o0 = reinterpret_cast<u8*>(out.data()) + base;
        u8* o = o0;
        while (p < chunkEnd) {
#if defined(__SSE2__)
            // Plain ASCII without line feeds, 8 units at a time.
            const __m128i nonAscii = _mm_set1_epi16(short(0xFF80));
            const __m128i lf = _mm_set1_epi16(breaks ? 0x0A : 0x100);
            while (chunkEnd - p >= 8) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                const __m128i bad =
                    _mm_or_si128(_mm_and_si128(v, nonAscii), _mm_cmpeq_epi16(v, lf));
                if (_mm_movemask_epi8(_mm_cmpeq_epi16(bad, _mm_setzero_si128())) != 0xFFFF)
                    break;
                _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(v, v));
                o += 8;
                p += 8;
            }
            if (p >= chunkEnd)
                break;
#endif
            const char16_t u = *p++;
            if (u < 0x80) {
                if (u == u'\n' && breaks) {
                    std::memcpy(o, lineBreak.data(), lineBreak.size());
                    o += lineBreak.size();
                } else {
                    *o++ = u8(u);
                }
            } else if (u >= 0xD800 && u <= 0xDFFF) {
                if (u <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
                    o = putSupplementary(o, 0x10000 + ((std::uint32_t(u) - 0xD800) << 10) + (*p - 0xDC00));
                    ++p;  // may step one past chunkEnd; the room is there
                } else {
                    *o++ = '?';  // a lone surrogate has no code
                }
            } else if (u == 0x2029 && breaks) {
                std::memcpy(o, lineBreak.data(), lineBreak.size());
                o += lineBreak.size();
            } else {
                o = putBmp(o, u, table);
            }
        }
        out.resize(base + std::size_t(o - o0));
    }
}

std::string encode(std::u16string_view text, std::string_view lineBreak)
{
    std::string out;
    encodeAppend(text, out, lineBreak);
    return out;
}

namespace {

// encodeAppend for UTF-8: placeholders become their bytes again.
void encodeUtf8Append(std::u16string_view text, std::string& out, std::string_view lineBreak)
{
    const bool breaks = !lineBreak.empty();
    out.reserve(out.size() + text.size() + text.size() / 2);
    Utf8Sink sink{out};
    const char16_t* p = text.data();
    const char16_t* const end = p + text.size();
    while (p < end) {
#if defined(__SSE2__)
        // Plain ASCII without line feeds, 8 units at a time.
        const __m128i nonAscii = _mm_set1_epi16(short(0xFF80));
        const __m128i lf = _mm_set1_epi16(breaks ? 0x0A : 0x100);
        while (end - p >= 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i bad = _mm_or_si128(_mm_and_si128(v, nonAscii), _mm_cmpeq_epi16(v, lf));
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(bad, _mm_setzero_si128())) != 0xFFFF)
                break;
            char eight[16];
            _mm_storeu_si128(reinterpret_cast<__m128i*>(eight), _mm_packus_epi16(v, v));
            out.append(eight, 8);
            p += 8;
        }
        if (p >= end)
            break;
#endif
        const char16_t u = *p++;
        if ((u == u'\n' || u == 0x2029) && breaks) {
            out += lineBreak;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            if (u <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
                sink.put(0x10000 + ((std::uint32_t(u) - 0xD800) << 10) + (*p - 0xDC00));
                ++p;
            } else {
                out += '?';  // a lone surrogate has no code
            }
        } else {
            sink.unit(u);
        }
    }
}

}  // namespace

void encodeAppend(CodePage page, std::u16string_view text, std::string& out, std::string_view lineBreak)
{
    if (page == CodePage::Gb18030)
        encodeAppend(text, out, lineBreak);
    else
        encodeUtf8Append(text, out, lineBreak);
}

std::string encode(CodePage page, std::u16string_view text, std::string_view lineBreak)
{
    std::string out;
    encodeAppend(page, text, out, lineBreak);
    return out;
}

std::string convert(std::string_view bytes, CodePage from, CodePage to)
{
    if (from == to)
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    // About 64 KB at a time, cut after a byte below 0x30 (which is a whole
    // character in either form): the decoded copy stays small.
    constexpr std::size_t kChunk = 64 * 1024;
    std::u16string units;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = std::min(bytes.size(), pos + kChunk);
        if (end < bytes.size()) {
            std::size_t cut = end;
            while (cut > pos && static_cast<u8>(bytes[cut - 1]) >= 0x30)
                --cut;
            if (cut > pos) {
                end = cut;
            } else {  // none behind: the first one ahead, or the end
                while (end < bytes.size() && static_cast<u8>(bytes[end - 1]) >= 0x30)
                    ++end;
            }
        }
        const std::string_view chunk = bytes.substr(pos, end - pos);
        units.resize(chunk.size());
        units.resize(decodeInto(from, chunk, units.data()));
        encodeAppend(to, units, out);
        pos = end;
    }
    return out;
}

Utf8Count countUtf8(std::string_view bytes)
{
    const u8* s = reinterpret_cast<const u8*>(bytes.data());
    const std::size_t n = bytes.size();
    Utf8Count count;
    std::size_t i = 0;
    while (i < n) {
#if defined(__SSE2__)
        while (i + 16 <= n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const unsigned mask = unsigned(_mm_movemask_epi8(v));
            if (mask == 0) {
                i += 16;
                continue;
            }
            i += unsigned(__builtin_ctz(mask));
            break;
        }
        if (i >= n)
            break;
#endif
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        std::uint32_t cp;
        if (const std::size_t len = utf8Sequence(s, n, i, cp)) {
            ++count.multiByte;
            i += len;
        } else {
            ++count.stray;
            ++i;
        }
    }
    return count;
}

std::string toUtf8(std::string_view gb)
{
    std::string out;
    out.reserve(gb.size() + gb.size() / 2);
    Utf8Sink sink{out};
    scan(reinterpret_cast<const u8*>(gb.data()), gb.size(), false, sink);
    return out;
}

std::string fromUtf8(std::string_view utf8)
{
    const EncodeTable& table = encodeTable();
    const u8* s = reinterpret_cast<const u8*>(utf8.data());
    const std::size_t n = utf8.size();
    std::string out(2 * n + 4, '\0');  // two UTF-8 bytes may need four (U+0080 is 81 30 81 30)
    u8* const o0 = reinterpret_cast<u8*>(out.data());
    u8* o = o0;
    std::size_t i = 0;
    while (i < n) {
        std::uint32_t cp = 0;
        const std::size_t len = utf8Sequence(s, n, i, cp);
        if (len == 0) {
            *o++ = s[i];  // a byte that is not UTF-8 is kept as it is
            ++i;
            continue;
        }
        o = putCodePoint(o, cp, table);
        i += len;
    }
    out.resize(std::size_t(o - o0));
    return out;
}

std::string nameFromNative(std::string_view native)
{
    const EncodeTable& table = encodeTable();
    u8 replacement[4];
    const std::size_t replacementSize = std::size_t(putBmp(replacement, kReplacement, table) - replacement);
    static const char kHex[] = "0123456789ABCDEF";
    const u8* s = reinterpret_cast<const u8*>(native.data());
    const std::size_t n = native.size();
    std::string out;
    out.reserve(n + n / 2);
    std::size_t i = 0;
    while (i < n) {
        std::uint32_t cp = 0;
        std::size_t len = utf8Sequence(s, n, i, cp);
        if (len > 0 && keptInName(cp, table)) {
            u8 buf[4];
            out.append(reinterpret_cast<const char*>(buf), std::size_t(putCodePoint(buf, cp, table) - buf));
            i += len;
            continue;
        }
        for (const std::size_t end = i + std::max<std::size_t>(len, 1); i < end; ++i) {
            out.append(reinterpret_cast<const char*>(replacement), replacementSize);
            out += kHex[s[i] >> 4];
            out += kHex[s[i] & 15];
        }
    }
    return out;
}

std::string nativeName(std::string_view name)
{
    const std::u16string units = decode(name);
    const auto hexValue = [](char16_t u) {
        return u >= '0' && u <= '9' ? int(u - '0') : u >= 'A' && u <= 'F' ? int(u - 'A' + 10) : -1;
    };
    std::string out;
    out.reserve(name.size() + name.size() / 2);
    Utf8Sink sink{out};
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u == kReplacement && i + 2 < units.size() && hexValue(units[i + 1]) >= 0 && hexValue(units[i + 2]) >= 0) {
            out += char(hexValue(units[i + 1]) << 4 | hexValue(units[i + 2]));
            i += 2;
        } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size()) {  // decode only gives whole pairs
            sink.supplementary(0x10000 + ((std::uint32_t(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            sink.unit(u);
        }
    }
    return out;
}

// A run of high bytes starts at a boundary (the byte before it is a
// character or ends one) and pairs up from there; after a run of odd length
// the byte that follows ends the last pair. The runs that start on an even
// bit are told apart from the others with one addition, which carries
// through each such run to the bit after it.
std::uint64_t secondBytesOfPairs(std::uint64_t high, std::uint64_t& carry)
{
    constexpr std::uint64_t kEven = 0x5555555555555555ULL;
    high &= ~carry;  // a byte taken by the one before takes none
    const std::uint64_t follows = high << 1 | carry;
    const std::uint64_t oddStarts = high & ~kEven & ~follows;
    std::uint64_t evenRunEnds;
    carry = __builtin_add_overflow(oddStarts, high, &evenRunEnds) ? 1 : 0;
    return (kEven ^ (evenRunEnds << 1)) & follows;
}

}  // namespace codec
