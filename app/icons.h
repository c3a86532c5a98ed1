#pragma once
// The toolbar's icons, drawn by the program itself. A command's row names
// its draw function; nothing looks icons up by name.
#include <QIcon>

class QPainter;

// Paints one icon on a 16×16 grid.
using IconDraw = void (*)(QPainter&);

namespace icons {
void drawNew(QPainter& p);
void drawOpen(QPainter& p);
void drawSave(QPainter& p);
void drawSaveAll(QPainter& p);
void drawCut(QPainter& p);
void drawCopy(QPainter& p);
void drawPaste(QPainter& p);
void drawHardReturns(QPainter& p);
void drawUndo(QPainter& p);
void drawDelete(QPainter& p);
void drawSelectAllCopy(QPainter& p);
void drawInsertLineBreak(QPainter& p);
void drawInsertSeparator(QPainter& p);
void drawOpenInWordProcessor(QPainter& p);
void drawCalculate(QPainter& p);
void drawAlwaysOnTop(QPainter& p);
void drawFirstTab(QPainter& p);
void drawLastTab(QPainter& p);
}  // namespace icons

// The icon draw paints, at 16 and 32 px; an empty icon when draw is null.
QIcon iconFrom(IconDraw draw);
