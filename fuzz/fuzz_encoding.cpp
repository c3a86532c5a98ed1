// File forms: every byte string, opened in whatever form it is detected as,
// saves back as the very same bytes.
#include "common.h"
#include "encoding.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks a byte-order mark to put in front, so that every
    // form's path is reached.
    // The fifth way turns the rest into Big5's frequent pairs where it can,
    // so that the Big5 reading is reached too.
    static const char* const prefixes[] = {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF", ""};
    const int way = data[0] % 5;
    std::string file = prefixes[way];
    file.append(reinterpret_cast<const char*>(data + 1), size - 1);
    if (way == 4)
        for (std::size_t i = 0; i + 1 < file.size(); ++i) {
            const auto b = static_cast<unsigned char>(file[i]);
            if (b < 0x80)
                continue;
            if (b < 0xF0) {  // now and then another byte is left as it is
                const auto t = static_cast<unsigned char>(file[i + 1]);
                file[i] = char(0xA4 + b % 0x23);
                file[i + 1] = char(t & 1 ? 0x40 + t % 0x3F : 0xA1 + t % 0x5E);
            }
            ++i;
        }

    const DecodedFile d = decodeFile(file);
    const EncodedFile back = encodeFile(d.text, d.form, d.page);
    FUZZ_CHECK(back.ok);
    FUZZ_CHECK(back.bytes == file);
    // GB18030 and UTF-8 are held as they are (after the BOM).
    if (holdsTextAsIs(d.form, d.page))
        FUZZ_CHECK(d.text == file.substr(bomOf(d.form).size()));
    // A UTF-8 document saved as UTF-8 opens as UTF-8 again.
    if (d.form.encoding == Encoding::Utf8) {
        Utf8Judge judge;
        judge.feed(d.text);
        FUZZ_CHECK(judge.finish().has_value());
    }
    return 0;
}
