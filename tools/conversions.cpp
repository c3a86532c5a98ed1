#include "conversions.h"

#include "editor.h"

// The conversions leave CR and LF alone, so they work on the buffer's own
// bytes, every line break stays as it was, and a long text converts a part
// at a time.
void convertCommand(Editor& e, TextConversion convert)
{
    const PartRewrite rewrite = wholeParts(convert);
    if (e.hasSelection())
        e.rewriteSelectionInParts(rewrite);
    else
        e.rewriteContentInParts(rewrite);
}

void toLowerCommand(Editor& e) { convertCommand(e, &toLower); }
void toUpperCommand(Editor& e) { convertCommand(e, &toUpper); }
void toHalfWidthCommand(Editor& e) { convertCommand(e, &toHalfWidth); }
void toFullWidthCommand(Editor& e) { convertCommand(e, &toFullWidth); }
