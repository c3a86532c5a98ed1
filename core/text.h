#pragma once
// Positions are 1-based byte positions, -1 when not found (offsetOf and
// positionOf convert them to and from 0-based offsets); lengths count bytes.
//
// Byte-level text operations. A Text is a byte string in the GB18030 code
// page (a superset of GBK). A byte of 0x80 or above starts a
// two-byte character: scanning steps over such pairs, so a match never begins
// on a trail byte. leftText/rightText/midText count plain bytes.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

using Text = std::string;
using Bytes = std::string;  // may hold zero bytes
using TextList = std::vector<Text>;

// The 0-based offset of a 1-based position: also the number of bytes before it.
constexpr std::size_t offsetOf(long position) { return std::size_t(position - 1); }
constexpr long positionOf(std::size_t offset) { return long(offset) + 1; }

long textLength(std::string_view t);
Text leftText(std::string_view t, long n);
Text rightText(std::string_view t, long n);
Text midText(std::string_view t, long start, long n);
long findText(std::string_view t, std::string_view sub, long start = 1);
long findTextReverse(std::string_view t, std::string_view sub);
Text replaceText(std::string_view t, std::string_view find, std::string_view with);
// As replaceText for the matches that begin before startsBefore: appends
// t[0, k) so rewritten to out and returns k, the end of the last match
// replaced or startsBefore, whichever is later (at most t's size).
std::size_t replaceMatches(std::string_view t, std::string_view find, std::string_view with, std::size_t startsBefore,
                           std::string& out);
TextList splitText(std::string_view t, std::string_view sep);
Text trimEnd(std::string_view t);
Text trimBoth(std::string_view t);
Text toUpper(std::string_view t);
Text toLower(std::string_view t);
Text toFullWidth(std::string_view t);
Text toHalfWidth(std::string_view t);
double textToNumber(std::string_view t);
Text numberToText(int n);
Text numberToText(long n);
Text numberToText(long long n);
Text numberToText(double x);
Text blankText(long n);
Text charFromCode(int code);
Bytes textToBytes(std::string_view t);
// Keeps every byte, zero bytes included: a file's bytes after a zero byte
// must survive a load and a save.
Text bytesToText(std::string_view b);

// Cuts t to at most maxBytes without splitting a two-byte character.
Text cutToWholeChars(std::string_view t, long maxBytes);
