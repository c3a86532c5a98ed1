// File names: every byte string the file system may hold comes back from
// the program's text of it unchanged, and that text is whole characters
// only, each shown as what it is (no raw byte), with every '/' where the
// name has one.
#include "codec.h"
#include "common.h"

#include <algorithm>
#include <cstdint>
#include <string>

using fuzz::Exact;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Exact native(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string name = codec::nameFromNative(native);
    FUZZ_CHECK(codec::nativeName(Exact(name)) == native.view());

    const std::u16string shown = codec::decode(Exact(name));
    FUZZ_CHECK(codec::encode(shown) == name);
    FUZZ_CHECK(std::none_of(shown.begin(), shown.end(), codec::isPlaceholder));
    // A folder separator stays one, and no other byte turns into one.
    FUZZ_CHECK(std::count(shown.begin(), shown.end(), u'/') == std::count(native.view().begin(), native.view().end(), '/'));
    return 0;
}
