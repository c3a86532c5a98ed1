#pragma once
// Names made from paths and texts: tab titles of files and the name proposed
// when an unsaved document is saved. Plain C++ on Text bytes.
#include "text.h"

#include <string_view>

// Tab titles hold at most this many bytes.
inline constexpr long kTitleBytes = 10;
// t cut to a tab title's length without splitting a character.
Text cutTitle(std::string_view t);

// The tab title of a file: its name (after the last '/' or '\') without the
// extension, cut by cutTitle. Never empty unless the path is: a name that is
// all extension ('.txt') stays whole, and a path ending in a separator gives
// its last folder's name.
Text titleFromPath(std::string_view path);

// The name proposed for an unsaved document: the selection when there is
// one, otherwise firstNonEmptyLine of content (lines end at every LF); the
// characters a file name cannot hold are made full-width. "" when there is
// nothing to propose.
Text defaultFileName(std::string_view content, std::string_view selectedText);

// The title of a document saved without a stored path: the proposal cut by
// cutTitle; with no proposal, the chosen file's name without its extension,
// cut the same way; "" when nothing was chosen.
Text titleForSave(std::string_view proposal, std::string_view fileName);

// The characters replaced in a proposed name, in the order they are replaced.
struct NameCharReplacement {
    std::string_view from;
    std::string_view to;
};
inline constexpr NameCharReplacement replacedNameChars[13] = {
    {"\"", "\xA3\xA2"}, {":", "\xA3\xBA"}, {"+", "\xA3\xAB"}, {"|", "\xA3\xFC"}, {"(", "\xA3\xA8"},
    {")", "\xA3\xA9"},  {"<", "\xA3\xBC"}, {">", "\xA3\xBE"}, {"\\", "\xA3\xDC"}, {"/", "\xA3\xAF"},
    {"?", "\xA3\xBF"},  {"*", "\xA3\xAA"}, {";", "\xA3\xBB"},
};
