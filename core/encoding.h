#pragma once
// The forms a text file comes in, and the conversion between a file's bytes
// and a document's text. A document holds its text in one of two code
// pages: a GB18030 file's or a UTF-8 file's own bytes as they are (after a
// BOM), so that neither is converted; a UTF-16 file converted into UTF-8
// and a Big5 file into GB18030. Only opening and saving convert.
//
// Detection, in this order: a byte-order mark (UTF-8, UTF-16 LE, UTF-16 BE)
// decides; otherwise bytes that read as UTF-8 (readsAsUtf8) are UTF-8;
// otherwise bytes that read far better as Big5 than as GB18030 (big5.h says
// how that is judged) are Big5; otherwise GB18030 (pure ASCII is the same
// in all). A UTF-8 file may hold a few bytes that are no UTF-8: they stay
// as they are, boxed, and are written back. The rule that keeps this
// lossless: a file is taken in a converted form only when the text made
// from it writes back as the very same bytes (only UTF-16 needs comparing).
// A file that fails that (an odd length or an unpaired surrogate in UTF-16,
// or characters the editor keeps as raw bytes such as U+F780..U+F7FF,
// U+2028; in Big5 a byte pair of no character, or one that reads back as
// other bytes) opens as GB18030 with all its bytes, BOM included, as they are.
#include "codec.h"
#include "text.h"

#include <optional>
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

// The code page a file in the form is held in.
inline CodePage codePageOf(FileForm form)
{
    return form.encoding == Encoding::Utf8 || form.encoding == Encoding::Utf16Le ||
                   form.encoding == Encoding::Utf16Be
               ? CodePage::Utf8
               : CodePage::Gb18030;
}

// Whether bytes with this count read as UTF-8 with a few stray bytes rather
// than as another form: at most one stray byte for every 16 characters of
// more than one byte. GB18030 Chinese read as UTF-8 has about one stray byte
// for every high byte, and only a few of its pairs form UTF-8 characters.
constexpr std::size_t kUtf8CharactersPerStrayByte = 16;
inline bool readsAsUtf8(const codec::Utf8Count& c)
{
    return c.stray * kUtf8CharactersPerStrayByte <= c.multiByte;
}

// Bytes fed in order, judged as decodeFile judges a file: in stretches of
// 64 KB (never cutting a UTF-8 sequence), given up at the end of the first
// stretch where the stray bytes so far are too many for readsAsUtf8. A
// document saved as UTF-8 is judged so, so that it opens as UTF-8 again.
class Utf8Judge {
public:
    void feed(std::string_view bytes);
    // The count of all the bytes fed, or none once they read as no UTF-8.
    std::optional<codec::Utf8Count> finish();

private:
    bool take(std::string_view stretch);
    std::string pending_;
    codec::Utf8Count total_;
    bool rejected_ = false;
};

struct DecodedFile {
    FileForm form;
    Text text;  // in `page`, the file's line breaks as they are
    CodePage page = CodePage::Gb18030;
    // In a UTF-8 file: the bytes that are part of no character.
    std::size_t strayBytes = 0;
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

// Whether the form's file is the text's bytes as they are (after a BOM),
// with nothing to convert or check: GB18030 text as GB18030, UTF-8 as UTF-8.
inline bool holdsTextAsIs(FileForm form, CodePage page = CodePage::Gb18030)
{
    return (form.encoding == Encoding::Gb18030 && page == CodePage::Gb18030) ||
           (form.encoding == Encoding::Utf8 && page == CodePage::Utf8);
}
// The bytes in front of the text in such a file: a UTF-8 BOM, or none.
std::string_view bomOf(FileForm form);

// The file's bytes for a document's text, held in page. A form that holds
// the text as it is writes it so, and GB18030 takes any bytes (a UTF-8
// text's stray bytes as they are); another form needs every byte of the
// text to be part of a character, and Big5 every character to be one it
// has: the first line holding one that is not is reported (1-based) and
// nothing is made.
struct EncodedFile {
    bool ok = false;
    Bytes bytes;
    long badLine = 0;
    // The character the form has no bytes for; 0 when the fault is a byte
    // that is no character.
    char32_t missing = 0;
};
EncodedFile encodeFile(std::string_view text, FileForm form, CodePage page = CodePage::Gb18030);
