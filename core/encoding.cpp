#include "encoding.h"

#include "big5.h"
#include "codec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using u8 = unsigned char;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Well-formedness of UTF-8 as a state machine over byte classes: mixed
// Chinese and ASCII text then costs a table read a byte instead of a
// mispredicted branch a character. A state is kept as its row's offset, so
// the next one is one addition and one read away.
namespace utf8 {

enum Class : u8 { Ascii, Cont80, Cont90, ContA0, Lead2, LeadE0, Lead3, LeadED, LeadF0, Lead4, LeadF4, Bad };
enum State : u8 { Accept, Reject, Need1, Need2, Need3, AfterE0, AfterED, AfterF0, AfterF4, kStates };
constexpr int kRow = 16;  // classes, rounded up

struct Tables {
    u8 cls[256];
    u8 next[kStates * kRow];  // next state's row offset, by row offset + class
    Tables()
    {
        for (int b = 0; b < 256; ++b)
            cls[b] = b < 0x80 ? Ascii
                : b < 0x90    ? Cont80
                : b < 0xA0    ? Cont90
                : b < 0xC0    ? ContA0
                : b < 0xC2    ? Bad
                : b < 0xE0    ? Lead2
                : b == 0xE0   ? LeadE0
                : b == 0xED   ? LeadED
                : b < 0xF0    ? Lead3
                : b == 0xF0   ? LeadF0
                : b < 0xF4    ? Lead4
                : b == 0xF4   ? LeadF4
                              : Bad;
        for (u8& to : next)
            to = Reject * kRow;
        const auto go = [this](State from, Class c, State to) { next[from * kRow + c] = u8(to * kRow); };
        go(Accept, Ascii, Accept);
        go(Accept, Lead2, Need1);
        go(Accept, LeadE0, AfterE0);
        go(Accept, Lead3, Need2);
        go(Accept, LeadED, AfterED);
        go(Accept, LeadF0, AfterF0);
        go(Accept, Lead4, Need3);
        go(Accept, LeadF4, AfterF4);
        for (const Class c : {Cont80, Cont90, ContA0}) {
            go(Need1, c, Accept);
            go(Need2, c, Need1);
            go(Need3, c, Need2);
        }
        go(AfterE0, ContA0, Need1);  // no overlong form
        go(AfterED, Cont80, Need1);  // no surrogate
        go(AfterED, Cont90, Need1);
        go(AfterF0, Cont90, Need2);  // no overlong form
        go(AfterF0, ContA0, Need2);
        go(AfterF4, Cont80, Need2);  // nothing past U+10FFFF
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

}  // namespace utf8

// Whether bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points past U+10FFFF, no sequence cut at the end), with the number
// of characters of more than one byte in multiByte. Stretches of ASCII go
// 16 bytes at a time.
bool wellFormedUtf8(std::string_view bytes, std::size_t& multiByte)
{
    const u8* s = reinterpret_cast<const u8*>(bytes.data());
    const std::size_t n = bytes.size();
    const utf8::Tables& t = utf8::tables();
    constexpr u8 kReject = utf8::Reject * utf8::kRow;
    unsigned state = utf8::Accept;
    std::size_t leads = 0;
    std::size_t i = 0;
    // In blocks, so that a rejection is looked for once per block.
    while (i < n) {
#if defined(__SSE2__)
        if (state == utf8::Accept) {
            while (i + 16 <= n &&
                   _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i))) == 0)
                i += 16;
        }
#endif
        const std::size_t end = std::min(n, i + 64);
        for (; i < end; ++i) {
            leads += s[i] >= 0xC0;
            state = t.next[state + t.cls[s[i]]];
        }
        if (state == kReject)
            return false;
    }
    multiByte = leads;
    return state == utf8::Accept;
}

// The text's characters as UTF-16, with the line of the first byte that is
// not part of a character (a placeholder other than the zero byte's), or 0.
std::u16string charactersOf(std::string_view text, CodePage page, long& badLine)
{
    std::u16string units = codec::decode(page, text);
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
    const CodePage page = codePageOf(form);
    const EncodedFile back = encodeFile(text, form, page);
    if (!back.ok || back.bytes != file)
        return false;
    out = {form, std::move(text), page};
    return true;
}

constexpr std::size_t kStretch = 64 * 1024;

std::optional<codec::Utf8Count> utf8CountIfUtf8(std::string_view bytes)
{
    Utf8Judge judge;
    judge.feed(bytes);
    return judge.finish();
}

}  // namespace

bool Utf8Judge::take(std::string_view stretch)
{
    codec::Utf8Count c;
    if (!wellFormedUtf8(stretch, c.multiByte))
        c = codec::countUtf8(stretch);
    total_.stray += c.stray;
    total_.multiByte += c.multiByte;
    rejected_ = !readsAsUtf8(total_);
    return !rejected_;
}

void Utf8Judge::feed(std::string_view bytes)
{
    if (rejected_)
        return;
    std::string joined;
    if (!pending_.empty()) {
        joined = std::move(pending_);
        joined.append(bytes);
        bytes = joined;
    }
    // A stretch is cut once the bytes after it tell where it may end: before
    // a byte that starts a character or is ASCII, at most 3 bytes on.
    std::size_t at = 0;
    while (bytes.size() - at >= kStretch + 4) {
        std::size_t end = at + kStretch;
        while ((static_cast<u8>(bytes[end]) & 0xC0) == 0x80 && end - at < kStretch + 3)
            ++end;
        if (!take(bytes.substr(at, end - at)))
            return;
        at = end;
    }
    pending_.assign(bytes.substr(at));
}

std::optional<codec::Utf8Count> Utf8Judge::finish()
{
    const std::string rest = std::move(pending_);
    pending_.clear();
    for (std::size_t at = 0; at < rest.size() && !rejected_;) {
        std::size_t end = std::min(rest.size(), at + kStretch);
        while (end < rest.size() && (static_cast<u8>(rest[end]) & 0xC0) == 0x80 && end - at < kStretch + 3)
            ++end;
        take(std::string_view(rest).substr(at, end - at));
        at = end;
    }
    if (rejected_)
        return std::nullopt;
    return total_;
}

std::string_view bomOf(FileForm form)
{
    return form.encoding == Encoding::Utf8 && form.bom ? kUtf8Bom : std::string_view();
}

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
    case Encoding::Big5:
        return "Big5";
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
        // The text is the bytes after the BOM, stray bytes and all.
        const bool bom = startsWith(bytes, kUtf8Bom);
        const std::string_view rest = bytes.substr(bom ? kUtf8Bom.size() : 0);
        const std::optional<codec::Utf8Count> count = utf8CountIfUtf8(rest);
        r.ok = count.has_value();
        if (r.ok)
            r.file = {{e, bom}, Text(rest), CodePage::Utf8, count->stray};
        break;
    }
    case Encoding::Utf16Le:
    case Encoding::Utf16Be: {
        const bool big = e == Encoding::Utf16Be;
        const bool bom = startsWith(bytes, big ? kUtf16BeBom : kUtf16LeBom);
        std::u16string units;
        r.ok = utf16Units(bytes.substr(bom ? 2 : 0), big, units) &&
               takeIn(bytes, {e, bom}, codec::encode(CodePage::Utf8, units), r.file);
        break;
    }
    case Encoding::Big5: {
        // The table holds only pairs that read back as themselves, so the
        // text is not written back to be compared (the tests check every
        // pair, the fuzz target whole files).
        Text text;
        r.ok = big5::toGb18030(bytes, text);
        if (r.ok)
            r.file = {{e, false}, std::move(text)};
        break;
    }
    }
    return r;
}

namespace {

// The form the bytes are in; the text is left empty when it is the bytes
// themselves (GB18030, UTF-8 after its BOM), made otherwise.
DecodedFile detect(std::string_view bytes)
{
    ReadAs r;
    if (startsWith(bytes, kUtf8Bom)) {
        if (const std::optional<codec::Utf8Count> c = utf8CountIfUtf8(bytes.substr(kUtf8Bom.size())))
            return {{Encoding::Utf8, true}, {}, CodePage::Utf8, c->stray};
    } else if (startsWith(bytes, kUtf16LeBom)) {
        r = decodeAs(bytes, Encoding::Utf16Le);
    } else if (startsWith(bytes, kUtf16BeBom)) {
        r = decodeAs(bytes, Encoding::Utf16Be);
    } else if (const std::optional<codec::Utf8Count> c = utf8CountIfUtf8(bytes)) {
        if (c->multiByte > 0)  // pure ASCII stays GB18030
            return {{Encoding::Utf8, false}, {}, CodePage::Utf8, c->stray};
    } else if (big5::likelierThanGb18030(bytes)) {
        r = decodeAs(bytes, Encoding::Big5);
    }
    if (!r.ok)
        return {};
    return std::move(r.file);
}

}  // namespace

DecodedFile decodeFile(std::string_view bytes)
{
    DecodedFile d = detect(bytes);
    if (holdsTextAsIs(d.form, d.page))
        d.text = Text(bytes.substr(bomOf(d.form).size()));
    return d;
}

DecodedFile decodeFile(std::string&& bytes)
{
    DecodedFile d = detect(bytes);
    if (holdsTextAsIs(d.form, d.page)) {
        bytes.erase(0, bomOf(d.form).size());
        d.text = std::move(bytes);
    }
    return d;
}

EncodedFile encodeFile(std::string_view text, FileForm form, CodePage page)
{
    EncodedFile e;
    if (holdsTextAsIs(form, page)) {
        e.ok = true;
        e.bytes = Bytes(bomOf(form)) + Bytes(text);
        return e;
    }
    if (form.encoding == Encoding::Gb18030) {
        // Any bytes: a UTF-8 text's stray bytes go as they are.
        e.ok = true;
        e.bytes = codec::convert(text, page, CodePage::Gb18030);
        return e;
    }
    const std::u16string units = charactersOf(text, page, e.badLine);
    if (e.badLine)
        return e;
    if (form.encoding == Encoding::Big5) {
        std::size_t bad = 0;
        if (!big5::fromUnicode(units, e.bytes, bad)) {
            e.badLine = 1 + long(std::count(units.begin(), units.begin() + long(bad), u'\n'));
            e.missing = units[bad];
            if (bad + 1 < units.size() && units[bad] >= 0xD800 && units[bad] <= 0xDBFF)
                e.missing = 0x10000 + ((char32_t(units[bad]) - 0xD800) << 10) + (units[bad + 1] - 0xDC00);
            return e;
        }
        e.ok = true;
        return e;
    }
    e.ok = true;
    if (form.encoding == Encoding::Utf8) {
        e.bytes = Bytes(bomOf(form));
        codec::encodeAppend(CodePage::Utf8, units, e.bytes);
        return e;
    }
    e.bytes = utf16Bytes(units, form.encoding == Encoding::Utf16Be, form.bom);
    return e;
}
