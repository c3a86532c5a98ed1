#pragma once
// The Tools menu's line rewrites. The pure functions build the new text in
// one pass; each command reads the editor once and writes it once, so the
// user takes a rewrite back with a single undo.
#include "text.h"

class Editor;
class HostWindow;
class StatusBar;

// A "line" is a piece between "\r\n" pairs as splitText cuts it.
// Drops every line shorter than 2 bytes; every kept line ends in "\r\n".
Text deleteBlankLines(std::string_view t);
// As deleteBlankLines (the length test is on the untrimmed line), and trims
// half- and full-width spaces at both ends of each kept line.
Text deleteLeadingSpaces(std::string_view t);
// Every occurrence of pattern removed; t unchanged for an empty pattern.
Text deleteSameText(std::string_view t, std::string_view pattern);
// Every "\r\n" removed; a lone CR or LF stays.
Text joinLines(std::string_view t);
// Four spaces after every "\r\n".
Text indentFirstLines(std::string_view t);
// Every "\r\n" doubled.
Text blankLineAfter(std::string_view t);
// Each display line without its trailing spaces, followed by one LF.
Text hardReturnText(const TextList& displayLines);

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
