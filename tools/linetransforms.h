#pragma once
// The Tools menu's line rewrites. The pure functions build the new text in
// one pass; each command reads the editor once and writes it once, so the
// user takes a rewrite back with a single undo, and a rewrite that changes
// nothing leaves the document unmodified.
#include "partrewrite.h"
#include "text.h"

#include <atomic>
#include <memory>

class Editor;
class HostWindow;
class StatusBar;

// The texts are the editor's bytes, line breaks as the document has them:
// a line ends at every LF, with the CR before it when there is one (a lone
// CR is no break). Each rewrite keeps every break it does not remove by its
// own rule as it was; a break it adds is written as newBreak.
//
// Drops every line shorter than 2 bytes; every kept line ends in a break.
Text deleteBlankLines(std::string_view t, std::string_view newBreak = "\r\n");
// As deleteBlankLines (the length test is on the untrimmed line), and trims
// half- and full-width spaces at both ends of each kept line.
Text deleteLeadingSpaces(std::string_view t, std::string_view newBreak = "\r\n");
// Every occurrence of pattern removed; t unchanged for an empty pattern.
Text deleteSameText(std::string_view t, std::string_view pattern);
// Every line break removed.
Text joinLines(std::string_view t);
// Four spaces after every line break.
Text indentFirstLines(std::string_view t);
// Every line break doubled, in its own form.
Text blankLineAfter(std::string_view t);
// Each display line without its trailing spaces, followed by one LF.
Text hardReturnText(const TextList& displayLines);

// The rewrites above that a long text takes a part at a time where the
// whole-text rule reads more than one line at once. in is the buffer's
// bytes; newBreak the form the result's breaks are written in.
//
// deleteSameText with a pattern across lines, as the command has it: the
// text read with CR LF breaks, every occurrence of pattern (CR LF breaks,
// not ending in a CR) removed, every break then written as newBreak. found,
// when given, is set once an occurrence is removed.
PartRewrite deletingAcrossLines(std::string pattern, std::string newBreak,
                                std::shared_ptr<std::atomic<bool>> found = {});
// hardReturnText of the logical lines (the display lines with wrap off),
// its breaks written as newBreak.
PartRewrite hardReturnParts(std::string newBreak);

void deleteBlankLinesCommand(Editor& e);
void deleteLeadingSpacesCommand(Editor& e);
// The selection is the pattern; it is removed from the whole text.
void deleteSameTextCommand(Editor& e);
void joinSelectedLinesCommand(Editor& e);
void indentFirstLinesCommand(Editor& e);
void blankLineAfterCommand(Editor& e);
// Turns the wrap the user sees into real line breaks, then widens the window
// so the next run wraps differently.
void hardReturnsCommand(Editor& e, StatusBar& status, HostWindow& window);
