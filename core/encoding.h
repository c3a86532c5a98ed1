#pragma once
// The forms a text file comes in, and the conversion between a file's bytes
// and a document's text. Documents hold their text as GB18030 bytes
// whatever their file's form; only opening and saving convert.
//
// Detection, in this order: a byte-order mark (UTF-8, UTF-16 LE, UTF-16 BE)
// decides; otherwise valid UTF-8 holding at least one non-ASCII character
// is UTF-8; otherwise bytes that read far better as Big5 than as GB18030
// (big5.h says how that is judged) are Big5; otherwise GB18030 (pure ASCII
// is the same in all). The rule
// that keeps this lossless: a file is taken in a form only when the text
// made from it writes back as the very same bytes (for UTF-8 that holds by
// construction once the bytes are checked, so only UTF-16 is compared). A file that fails that
// (a stray byte in UTF-8, an odd length or an unpaired surrogate in UTF-16,
// or characters the editor keeps as raw bytes such as U+F780..U+F7FF,
// U+2028; in Big5 a byte pair of no character, or one that reads back as
// other bytes) opens as GB18030 with all its bytes, BOM included, as they are.
#include "text.h"

#include <string>
#include <string_view>

enum class Encoding { Gb18030, Utf8, Utf16Le, Utf16Be, Big5 };

struct FileForm {
    Encoding encoding = Encoding::Gb18030;
    bool bom = false;
    bool operator==(const FileForm&) const = default;
};

// The name users know the form by: "GB18030", "UTF-8", "UTF-8 BOM",
// "UTF-16 LE", "UTF-16 BE" (UTF-16 always has its BOM here), "Big5".
std::string formName(FileForm form);
// The name of an encoding alone: "GB18030", "UTF-8", "UTF-16 LE", "UTF-16 BE",
// "Big5".
std::string encodingName(Encoding e);

struct DecodedFile {
    FileForm form;
    Text text;  // GB18030 bytes, the file's line breaks as they are
};
DecodedFile decodeFile(std::string_view bytes);
// The same, taking the bytes over: a GB18030 file becomes its text without
// a copy.
DecodedFile decodeFile(std::string&& bytes);
// The bytes read as the given encoding (a BOM of that encoding in front is
// taken as one), when that form writes them back unchanged; GB18030 always
// does. ok is false otherwise.
struct ReadAs {
    bool ok = false;
    DecodedFile file;
};
ReadAs decodeAs(std::string_view bytes, Encoding e);

// Whether the form's file is the text's bytes as they are, with nothing to
// convert or check: GB18030.
inline bool holdsTextAsIs(FileForm form) { return form.encoding == Encoding::Gb18030; }

// The file's bytes for a document's text. GB18030 writes the text as it is;
// another form needs every byte of the text to be part of a character, and
// Big5 every character to be one it has: the first line holding one that is
// not is reported (1-based) and nothing is made.
struct EncodedFile {
    bool ok = false;
    Bytes bytes;
    long badLine = 0;
    // The character the form has no bytes for; 0 when the fault is a byte
    // that is no character.
    char32_t missing = 0;
};
EncodedFile encodeFile(std::string_view text, FileForm form);
