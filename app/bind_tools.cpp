#include "conversions.h"
#include "linetransforms.h"
#include "mainwindow.h"
#include "statistics.h"

void bindToolCommands(MainWindow& w)
{
    Editor& e = w.editor;
    w.bind("deleteBlankLines", [&e] { deleteBlankLinesCommand(e); });
    w.bind("deleteLeadingSpaces", [&e] { deleteLeadingSpacesCommand(e); });
    w.bind("deleteSameText", [&e] { deleteSameTextCommand(e); });
    w.bind("joinSelectedLines", [&e] { joinSelectedLinesCommand(e); });
    w.bind("indentFirstLines", [&e] { indentFirstLinesCommand(e); });
    w.bind("blankLineAfter", [&e] { blankLineAfterCommand(e); });
    w.bind("hardReturns", [&w] { hardReturnsCommand(w.editor, w.status, w.host); });
    w.bind("toLower", [&e] { toLowerCommand(e); });
    w.bind("toUpper", [&e] { toUpperCommand(e); });
    w.bind("toHalfWidth", [&e] { toHalfWidthCommand(e); });
    w.bind("toFullWidth", [&e] { toFullWidthCommand(e); });
    w.bind("countCharacters", [&w] { countCharactersCommand(w.editor, w.dialogs); });
}
