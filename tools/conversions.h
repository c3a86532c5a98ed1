#pragma once
// Case and width conversions of the selection, or of the whole text when
// nothing is selected. The conversions themselves are the text operations
// toLower, toUpper, toHalfWidth and toFullWidth.
#include "text.h"

class Editor;

using TextConversion = Text (*)(std::string_view);

// Converts the selection when there is one, otherwise the whole text, in one
// undo step; a conversion that changes nothing leaves the document as it was.
void convertCommand(Editor& e, TextConversion convert);

void toLowerCommand(Editor& e);
void toUpperCommand(Editor& e);
void toHalfWidthCommand(Editor& e);
void toFullWidthCommand(Editor& e);
