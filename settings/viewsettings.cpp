#include "viewsettings.h"

#include "fonts.h"
#include "qtext.h"
#include "window.h"

void chooseFont(FontDialog& dialog, Editor& editor)
{
    dialog.exec();  // a cancel re-applies the remembered choice all the same
    if (!dialog.hasChoice())
        return;
    const FontChoice& c = dialog.choice();
    CharFormat f;
    f.faceName = c.faceName;
    f.pointSize = c.pointSize;
    f.offset = 0;
    f.effects = 0;
    f.color = c.color;
    editor.setCharFormat(f);
}

void applyDefaultFont(Editor& editor)
{
    const QFont start = startUpFont();
    CharFormat f;
    f.faceName = fromQString(start.family());
    f.pointSize = start.pointSize();
    // The desktop's text colour: black on a light palette, and readable
    // on a dark one, where black was not.
    f.color = kAutomaticColor;
    editor.setCharFormat(f);
}

void toggleWordWrap(Editor& editor) { editor.setAutoWrap(!editor.autoWrap()); }

void toggleAlwaysOnTop(HostWindow& window) { window.setTopMost(!window.topMost()); }
