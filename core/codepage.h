#pragma once
// The byte form a document's text is held in: the file's own bytes for a
// GB18030 or a UTF-8 file, so that neither is converted on opening.
#include <cstdint>

enum class CodePage : std::uint8_t { Gb18030, Utf8 };
