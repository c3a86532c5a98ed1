// The codec: every byte string comes back unchanged through decode and
// encode, the editor never receives a unit it would alter, and line breaks
// come back in the convention written.
#include <fuzzer/FuzzedDataProvider.h>

#include "codec.h"
#include "common.h"

using fuzz::Exact;

namespace {

// Units the editor would change or drop; decode must never hand them over.
bool editorWouldAlter(char16_t u)
{
    return u == 0 || u == 0x2028 || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1 || u == 0xFFFC;
}

std::string lfToCrLf(std::string_view b)
{
    std::string out;
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (b[i] == '\n' && (i == 0 || b[i - 1] != '\r'))
            out += '\r';
        out += b[i];
    }
    return out;
}

std::string crLfToLf(std::string_view b)
{
    std::string out;
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (b[i] == '\r' && i + 1 < b.size() && b[i + 1] == '\n')
            continue;
        out += b[i];
    }
    return out;
}

void checkDecoded(const std::u16string& text, bool editorBreaks, std::size_t bytes)
{
    FUZZ_CHECK(text.size() <= bytes);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        FUZZ_CHECK(!editorWouldAlter(u));
        if (editorBreaks)
            FUZZ_CHECK(u != u'\r');
        if (u >= 0xF700 && u <= 0xF7FF)
            FUZZ_CHECK(codec::isPlaceholder(u));
        // Surrogates only in pairs.
        if (u >= 0xD800 && u <= 0xDBFF)
            FUZZ_CHECK(i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF);
        if (u >= 0xDC00 && u <= 0xDFFF)
            FUZZ_CHECK(i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Exact b(std::string_view(reinterpret_cast<const char*>(data), size));

    const std::u16string plain = codec::decode(b);
    checkDecoded(plain, false, size);
    FUZZ_CHECK(codec::encode(plain) == b.view());

    const std::u16string editor = codec::decode(b, true);
    checkDecoded(editor, true, size);
    FUZZ_CHECK(codec::encode(editor, "\r\n") == lfToCrLf(b));
    FUZZ_CHECK(codec::encode(editor, "\n") == crLfToLf(b));

    // Appending keeps what is already there.
    std::string out = "x";
    codec::encodeAppend(plain, out);
    FUZZ_CHECK(out.size() == size + 1 && out.compare(1, size, b.view()) == 0);

    // The same bytes read as UTF-16: encoding any text is stable, whatever it
    // holds (lone surrogates, placeholders, line separators).
    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), data, units.size() * 2);
    const std::string encoded = codec::encode(units, "\r\n");
    FUZZ_CHECK(codec::encode(codec::decode(Exact(encoded))) == encoded);

    // The same bytes held as UTF-8 text.
    const std::u16string asUtf8 = codec::decode(CodePage::Utf8, b);
    checkDecoded(asUtf8, false, size);
    FUZZ_CHECK(codec::encode(CodePage::Utf8, asUtf8) == b.view());
    const std::u16string asUtf8Editor = codec::decode(CodePage::Utf8, b, true);
    checkDecoded(asUtf8Editor, true, size);
    FUZZ_CHECK(codec::encode(CodePage::Utf8, asUtf8Editor, "\r\n") == lfToCrLf(b));
    std::size_t walkedUnits = 0;
    for (std::size_t i = 0; i < size;) {
        const codec::Char c = codec::decodeOne(CodePage::Utf8, b.view().data() + i, size - i);
        FUZZ_CHECK(c.length >= 1 && c.length <= codec::kMaxCharBytes && i + c.length <= size);
        walkedUnits += c.cp >= 0x10000 ? 2 : 1;
        i += c.length;
    }
    FUZZ_CHECK(walkedUnits == asUtf8Editor.size());
    FUZZ_CHECK(codec::strayUtf8Bytes(b) <= size);
    // Text of whole characters converts between the pages and back unchanged.
    if (codec::strayUtf8Bytes(b) == 0) {
        const std::string gb = codec::convert(b, CodePage::Utf8, CodePage::Gb18030);
        bool whole = true;
        for (const char16_t u : asUtf8)
            whole = whole && !codec::isPlaceholder(u);
        if (whole)
            FUZZ_CHECK(codec::convert(Exact(gb), CodePage::Gb18030, CodePage::Utf8) == b.view());
    }

    // File names: a GB name survives the way to UTF-8 and back.
    const std::string utf8 = codec::toUtf8(b);
    FUZZ_CHECK(codec::fromUtf8(Exact(utf8)) == b.view());
    (void)codec::fromUtf8(b);
    return 0;
}
