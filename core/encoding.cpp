#include "encoding.h"

#include "codec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

using u8 = unsigned char;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF) that holds only characters the editor keeps as characters (not
// U+F700..U+F7FF, U+2028, U+2029, U+FDD0, U+FDD1, U+FFFC, which it keeps as
// raw bytes): such a file becomes text and back without a change. nonAscii
// tells whether any byte was 0x80 or above.
bool isPlainUtf8(std::string_view bytes, bool& nonAscii)
{
    const u8* s = reinterpret_cast<const u8*>(bytes.data());
    const std::size_t n = bytes.size();
    nonAscii = false;
    std::size_t i = 0;
    while (i < n) {
        const u8 c = s[i];
        if (c < 0x80) {
            ++i;
            // Eight ASCII bytes at a time while the text is ASCII.
            while (i + 8 <= n) {
                std::uint64_t w;
                std::memcpy(&w, s + i, 8);
                if (w & 0x8080808080808080ULL)
                    break;
                i += 8;
            }
            continue;
        }
        nonAscii = true;
        std::size_t len = 0;
        u8 lo = 0x80, hi = 0xBF;  // range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        if (i + len > n || s[i + 1] < lo || s[i + 1] > hi)
            return false;
        for (std::size_t k = 2; k < len; ++k)
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
        if (len == 3 && (c == 0xE2 || c == 0xEF)) {
            const std::uint32_t cp = std::uint32_t(c & 0x0F) << 12 | std::uint32_t(s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F);
            if ((cp >= 0xF700 && cp <= 0xF7FF) || cp == 0x2028 || cp == 0x2029 || cp == 0xFDD0 || cp == 0xFDD1
                || cp == 0xFFFC)
                return false;
        }
        i += len;
    }
    return true;
}

// The text's characters as UTF-16, with the line of the first byte that is
// not part of a character (a placeholder other than the zero byte's), or 0.
std::u16string charactersOf(std::string_view text, long& badLine)
{
    std::u16string units = codec::decode(text);
    badLine = 0;
    long line = 1;
    for (char16_t& u : units) {
        if (u == u'\n') {
            ++line;
        } else if (codec::isPlaceholder(u)) {
            if (u != codec::kPlaceholderBase) {
                badLine = line;
                break;
            }
            u = 0;  // a zero byte is the character U+0000 in these forms
        }
    }
    return units;
}

Bytes utf16Bytes(const std::u16string& units, bool bigEndian, bool bom)
{
    Bytes out;
    out.reserve(2 + units.size() * 2);
    if (bom)
        out += bigEndian ? kUtf16BeBom : kUtf16LeBom;
    for (const char16_t u : units) {
        const char hi = char(u >> 8), lo = char(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

// UTF-16 code units of the bytes after a BOM; false for an odd length or a
// surrogate without its partner.
bool utf16Units(std::string_view bytes, bool bigEndian, std::u16string& units)
{
    if (bytes.size() % 2 != 0)
        return false;
    units.resize(bytes.size() / 2);
    const u8* s = reinterpret_cast<const u8*>(bytes.data());
    for (std::size_t k = 0; k < units.size(); ++k) {
        const u8 a = s[2 * k], b = s[2 * k + 1];
        units[k] = bigEndian ? char16_t(a << 8 | b) : char16_t(b << 8 | a);
    }
    for (std::size_t k = 0; k < units.size(); ++k) {
        const char16_t u = units[k];
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (k + 1 >= units.size() || units[k + 1] < 0xDC00 || units[k + 1] > 0xDFFF)
                return false;
            ++k;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// The text made from a file in a form, when it writes back as the same bytes.
bool takeIn(std::string_view file, FileForm form, Text text, DecodedFile& out)
{
    const EncodedFile back = encodeFile(text, form);
    if (!back.ok || back.bytes != file)
        return false;
    out = {form, std::move(text)};
    return true;
}

}  // namespace

std::string formName(FileForm form)
{
    return form.encoding == Encoding::Utf8 && form.bom ? "UTF-8 BOM" : encodingName(form.encoding);
}

std::string encodingName(Encoding e)
{
    switch (e) {
    case Encoding::Utf8:
        return "UTF-8";
    case Encoding::Utf16Le:
        return "UTF-16 LE";
    case Encoding::Utf16Be:
        return "UTF-16 BE";
    case Encoding::Gb18030:
        break;
    }
    return "GB18030";
}

ReadAs decodeAs(std::string_view bytes, Encoding e)
{
    ReadAs r;
    switch (e) {
    case Encoding::Gb18030:
        r.ok = true;
        r.file = {{Encoding::Gb18030, false}, Text(bytes)};
        break;
    case Encoding::Utf8: {
        // Plain UTF-8 converts without a loss by construction (the fuzz
        // target checks it), so it is not written back to be compared.
        const bool bom = startsWith(bytes, kUtf8Bom);
        const std::string_view rest = bytes.substr(bom ? kUtf8Bom.size() : 0);
        bool nonAscii = false;
        r.ok = isPlainUtf8(rest, nonAscii);
        if (r.ok)
            r.file = {{e, bom}, codec::fromUtf8(rest)};
        break;
    }
    case Encoding::Utf16Le:
    case Encoding::Utf16Be: {
        const bool big = e == Encoding::Utf16Be;
        const bool bom = startsWith(bytes, big ? kUtf16BeBom : kUtf16LeBom);
        std::u16string units;
        r.ok = utf16Units(bytes.substr(bom ? 2 : 0), big, units) && takeIn(bytes, {e, bom}, codec::encode(units), r.file);
        break;
    }
    }
    return r;
}

DecodedFile decodeFile(std::string_view bytes)
{
    bool nonAscii = false;
    ReadAs r;
    if (startsWith(bytes, kUtf8Bom))
        r = decodeAs(bytes, Encoding::Utf8);
    else if (startsWith(bytes, kUtf16LeBom))
        r = decodeAs(bytes, Encoding::Utf16Le);
    else if (startsWith(bytes, kUtf16BeBom))
        r = decodeAs(bytes, Encoding::Utf16Be);
    else if (isPlainUtf8(bytes, nonAscii) && nonAscii)
        r = decodeAs(bytes, Encoding::Utf8);
    return r.ok ? r.file : decodeAs(bytes, Encoding::Gb18030).file;
}

EncodedFile encodeFile(std::string_view text, FileForm form)
{
    EncodedFile e;
    if (form.encoding == Encoding::Gb18030) {
        e.ok = true;
        e.bytes = Text(text);
        return e;
    }
    const std::u16string units = charactersOf(text, e.badLine);
    if (e.badLine)
        return e;
    e.ok = true;
    if (form.encoding == Encoding::Utf8) {
        if (form.bom)
            e.bytes = kUtf8Bom;
        e.bytes += codec::toUtf8(text);
        return e;
    }
    e.bytes = utf16Bytes(units, form.encoding == Encoding::Utf16Be, form.bom);
    return e;
}
