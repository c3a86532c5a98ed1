#include "conversions.h"

#include "editor.h"

void convertCommand(Editor& e, TextConversion convert)
{
    if (e.hasSelection())
        e.setSelectedText(convert(e.selectedText()));
    else
        e.setContent(convert(e.content()));
}

void toLowerCommand(Editor& e) { convertCommand(e, &toLower); }
void toUpperCommand(Editor& e) { convertCommand(e, &toUpper); }
void toHalfWidthCommand(Editor& e) { convertCommand(e, &toHalfWidth); }
void toFullWidthCommand(Editor& e) { convertCommand(e, &toFullWidth); }
