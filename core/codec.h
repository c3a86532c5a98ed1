#pragma once
// Lossless GB18030 <-> UTF-16 conversion for the editor boundary.
//
// decode() never fails: every valid GB18030 character becomes its Unicode
// code point; every byte that is not part of a valid character (and a few
// valid characters the editor would alter, see codec.cpp) becomes a
// placeholder U+F700 + byte. encode() writes placeholders back as the very
// same bytes, so encode(decode(b)) == b for every byte string b.
//
// Line breaks: with LineBreaks::Editor, "\r\n" and a lone "\n" both decode
// to '\n', and on encoding every '\n' and U+2029 is written as the chosen
// break. A lone CR decodes to its placeholder so it survives.
//
// The same holds for UTF-8 text (the CodePage overloads): a byte that starts
// no well-formed sequence, and the same characters the editor would alter,
// come through as placeholders of their bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "codepage.h"

namespace codec {

constexpr char16_t kPlaceholderBase = 0xF700;

// The longest character in bytes (a four-byte GB18030 sequence): decoding a
// character needs this many bytes from its start, and an edit can change
// how the bytes up to this many before it decode.
constexpr std::size_t kMaxCharBytes = 4;

// True when the code unit is the placeholder for a raw byte.
bool isPlaceholder(char16_t u);

// One character forward from bytes (n > 0 bytes left), as decodeInto with
// editor breaks reads it: its code point (a placeholder for a byte that starts
// none, '\n' for CR LF) and how many bytes it takes.
struct Char {
    char32_t cp;
    std::size_t length;
};
Char decodeOne(const char* bytes, std::size_t n);

// Reading 64 bytes at once as a walk reads pairs: from a character boundary
// on, a byte of 0x80 or more takes the byte after it. high has bit k set for
// byte k of 0x80 or more; the result, for each byte taken so. carry: in,
// whether byte 0 is taken by the last byte before; out, the same for the
// next 64. (Whether each pair is a character is for the caller to see.)
std::uint64_t secondBytesOfPairs(std::uint64_t high, std::uint64_t& carry);

// Decodes into out, which must have room for bytes.size() units; returns the
// number of units written. With editorBreaks, "\r\n" becomes one '\n'.
std::size_t decodeInto(std::string_view bytes, char16_t* out, bool editorBreaks = false);
std::u16string decode(std::string_view bytes, bool editorBreaks = false);

// Appends the encoding of text to out. When lineBreak is not empty, '\n' and
// U+2029 are written as lineBreak (e.g. "\r\n"); otherwise they are encoded
// as themselves.
void encodeAppend(std::u16string_view text, std::string& out, std::string_view lineBreak = {});
std::string encode(std::u16string_view text, std::string_view lineBreak = {});

// The same for text held in the given code page.
Char decodeOne(CodePage page, const char* bytes, std::size_t n);
std::size_t decodeInto(CodePage page, std::string_view bytes, char16_t* out, bool editorBreaks = false);
std::u16string decode(CodePage page, std::string_view bytes, bool editorBreaks = false);
void encodeAppend(CodePage page, std::u16string_view text, std::string& out, std::string_view lineBreak = {});
std::string encode(CodePage page, std::u16string_view text, std::string_view lineBreak = {});

// Text held in one code page as the other: every character converted, every
// placeholder's byte kept as it is. Text of whole characters converts back
// to the same bytes; so does almost any other (a byte that is no character
// in one form may read as part of one in the other).
std::string convert(std::string_view bytes, CodePage from, CodePage to);

// Bytes read as UTF-8: how many are part of no well-formed character (a
// stray byte, a cut sequence, an overlong or surrogate form), and how many
// characters of more than one byte there are. The ASCII stretches are read
// 16 bytes at a time.
struct Utf8Count {
    std::size_t stray = 0;
    std::size_t multiByte = 0;
};
Utf8Count countUtf8(std::string_view bytes);
inline std::size_t strayUtf8Bytes(std::string_view bytes) { return countUtf8(bytes).stray; }

// UTF-8 <-> GB18030 helpers for the system's messages and our own texts.
std::string toUtf8(std::string_view gb);
std::string fromUtf8(std::string_view utf8);

// File names: a native name (any bytes, UTF-8 where it can be read) as text
// and back, with nativeName(nameFromNative(b)) == b for every byte string b.
// A byte that is not part of a character the text can hold (invalid UTF-8,
// a zero byte, or a character whose GB18030 form would read back as another)
// is written as U+FFFD and the byte in two upper-case hex digits, so that the
// name shows it; a U+FFFD of the name itself is written that way byte by
// byte, which keeps the escape unambiguous. Anything else in a text, raw
// placeholder bytes included, converts as toUtf8 does.
std::string nameFromNative(std::string_view native);
std::string nativeName(std::string_view name);

}  // namespace codec
