// File forms: every byte string, opened in whatever form it is detected as,
// saves back as the very same bytes; a text made in a Unicode form never
// holds a byte that is no character.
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
    static const char* const prefixes[] = {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};
    std::string file = prefixes[data[0] % 4];
    file.append(reinterpret_cast<const char*>(data + 1), size - 1);

    const DecodedFile d = decodeFile(file);
    const EncodedFile back = encodeFile(d.text, d.form);
    FUZZ_CHECK(back.ok);
    FUZZ_CHECK(back.bytes == file);
    if (d.form.encoding == Encoding::Gb18030)
        FUZZ_CHECK(d.text == file);
    return 0;
}
