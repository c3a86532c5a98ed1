#include "conversions.h"

#include "editor.h"

// The conversions leave CR and LF alone, so they work on the buffer's own
// bytes and every line break stays as it was.
void convertCommand(Editor& e, TextConversion convert)
{
    if (e.hasSelection())
        e.rewriteSelection(convert(e.selectedBytes()));
    else
        e.rewriteContent(convert(e.contentBytes()));
}

void toLowerCommand(Editor& e) { convertCommand(e, &toLower); }
void toUpperCommand(Editor& e) { convertCommand(e, &toUpper); }
void toHalfWidthCommand(Editor& e) { convertCommand(e, &toHalfWidth); }
void toFullWidthCommand(Editor& e) { convertCommand(e, &toFullWidth); }
