/*
 * Draws the toolbar pictures in code as vector shapes on a 16-unit grid and turns them into icons.
 * Small helpers (a folded page, text lines, a floppy disk, a solid triangle) build up each icons::
 * draw function. render scales a painter from the grid to the pixel size, and iconFrom renders
 * each draw function at 16 and 32 px once and caches the result. Within one picture, pen, brush
 * and transform carry over from one call to the next. The order of calls therefore decides what
 * lies on top and which pen a later line uses.
 */
#include "icons.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include <algorithm>
#include <map>

// Icons are drawn on a 16×16 grid and scaled for larger sizes. Strokes of
// width 1 sit on half-unit coordinates so they land on whole pixels at both
// 16 and 32 px instead of blurring across two.
namespace {

namespace palette {
// Colours shared by the pictures. ink is also the default outline for fillStroke and page.
const QColor ink(0x3c, 0x46, 0x50);      // outlines
const QColor paper(0xff, 0xff, 0xff);
const QColor text(0x9a, 0xa5, 0xb1);     // text lines on paper
const QColor blue(0x2f, 0x6f, 0xd6);
const QColor lightBlue(0xd6, 0xe4, 0xfa);
const QColor red(0xd2, 0x3c, 0x3c);
const QColor yellow(0xf2, 0xbe, 0x45);
const QColor darkYellow(0xc9, 0x8f, 0x12);
const QColor green(0x3a, 0x9a, 0x4a);
const QColor metal(0xc4, 0xcb, 0xd3);
const QColor brown(0xb0, 0x7a, 0x45);
}  // namespace palette

QPen pen(const QColor& c, qreal width = 1.0)
{
    // Round caps and joins make short strokes and path corners end softly at any scale.
    return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void fillStroke(QPainter& p, const QPainterPath& path, const QColor& fill,
                const QColor& line = palette::ink)
{
    // Pen and brush are left set on p afterwards. page uses that pen for its fold, and later
    // drawing in the same picture inherits both.
    p.setPen(pen(line));
    p.setBrush(fill);
    p.drawPath(path);
}

// A sheet of paper with a folded top-right corner, outline on half units.
void page(QPainter& p, const QRectF& r, const QColor& fill = palette::paper,
          const QColor& line = palette::ink)
{
    // The corner is 35% of the shorter side. For example, drawNew's 11 by 13 page folds by 3.85
    // units, so the top edge stops at x 9.65 and the slanted edge meets the right side at y 5.35.
    const qreal fold = std::min(r.width(), r.height()) * 0.35;
    QPainterPath body;
    body.moveTo(r.topLeft());
    body.lineTo(r.right() - fold, r.top());
    body.lineTo(r.right(), r.top() + fold);
    body.lineTo(r.bottomRight());
    body.lineTo(r.bottomLeft());
    body.closeSubpath();
    fillStroke(p, body, fill, line);

    QPainterPath flap;
    flap.moveTo(r.right() - fold, r.top());
    flap.lineTo(r.right() - fold, r.top() + fold);
    flap.lineTo(r.right(), r.top() + fold);
    // The flap is an open path drawn with no brush but with the pen fillStroke left behind, so the
    // fold line takes the page's outline colour.
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
}

// Horizontal text lines inside a page, from y0 down in steps of 2 units.
void textLines(QPainter& p, qreal left, qreal right, qreal y0, int count,
               const QColor& c = palette::text)
{
    // Every caller starts at a half-unit y, so steps of 2 keep each line on whole pixels. For
    // example, drawCopy's lines fall at 9.5, 11.5 and 13.5.
    p.setPen(pen(c));
    for (int i = 0; i < count; ++i)
        p.drawLine(QPointF(left, y0 + 2 * i), QPointF(right, y0 + 2 * i));
}

void floppy(QPainter& p, const QRectF& r)
{
    QPainterPath body;
    // The clipped corner is 18% of the width: 2.34 units on the 13-wide save disk and 1.8 on each
    // 10-wide disk of save-all.
    const qreal cut = r.width() * 0.18;
    body.moveTo(r.topLeft());
    body.lineTo(r.right() - cut, r.top());
    body.lineTo(r.right(), r.top() + cut);
    body.lineTo(r.bottomRight());
    body.lineTo(r.bottomLeft());
    body.closeSubpath();
    fillStroke(p, body, palette::blue, palette::ink);

    // Metal shutter at the top, paper label at the bottom.
    const qreal w = r.width(), h = r.height();
    // The inner parts have no outline. The shutter starts half a unit below the top edge and the
    // label ends half a unit above the bottom, so the ink outline stays visible around them.
    p.setPen(Qt::NoPen);
    p.setBrush(palette::metal);
    p.drawRect(QRectF(r.left() + w * 0.25, r.top() + 0.5, w * 0.45, h * 0.32));
    p.setBrush(palette::ink);
    // The dark slot lies inside the shutter: from 52% to 62% of the width, against the shutter's
    // 25% to 70%.
    p.drawRect(QRectF(r.left() + w * 0.52, r.top() + 0.5 + h * 0.06, w * 0.1, h * 0.2));
    p.setBrush(palette::paper);
    p.drawRect(QRectF(r.left() + w * 0.17, r.top() + h * 0.55, w * 0.66, h * 0.45 - 0.5));
}

// A solid triangle pointing left (dir < 0) or right (dir > 0).
void triangle(QPainter& p, qreal tipX, qreal cy, qreal len, qreal halfH, int dir,
              const QColor& c)
{
    // The base lies len units behind the tip; with dir -1 it is to the right, so the triangle
    // points left. For example, drawUndo's tip at 0.8 with length 5 puts the base at 5.8, past the
    // arc's end at 5.0, so the head drawn afterwards covers that end.
    const qreal baseX = tipX - dir * len;
    QPolygonF tri{QPointF(tipX, cy), QPointF(baseX, cy - halfH), QPointF(baseX, cy + halfH)};
    // A thin pen in the fill colour rounds the corners slightly and grows the shape by 0.3 units
    // on each side.
    p.setPen(pen(c, 0.6));
    p.setBrush(c);
    p.drawPolygon(tri);
}

}  // namespace

namespace icons {

void drawNew(QPainter& p) { page(p, QRectF(2.5, 1.5, 11, 13)); }

void drawOpen(QPainter& p)
{
    QPainterPath back;  // folder back with its tab
    back.moveTo(1.5, 13.5);
    back.lineTo(1.5, 3.5);
    back.lineTo(5.5, 3.5);
    back.lineTo(6.5, 4.5);
    back.lineTo(12.5, 4.5);
    back.lineTo(12.5, 13.5);
    back.closeSubpath();
    fillStroke(p, back, palette::darkYellow);

    // The back is drawn first, then the tilted front over it. The front reaches x 15.0, past the
    // back's right edge at 12.5.
    QPainterPath front;  // open flap, tilted forward
    front.moveTo(1.5, 13.5);
    front.lineTo(3.5, 7.5);
    front.lineTo(15.0, 7.5);
    front.lineTo(12.5, 13.5);
    front.closeSubpath();
    fillStroke(p, front, palette::yellow);
}

void drawSave(QPainter& p) { floppy(p, QRectF(1.5, 1.5, 13, 13)); }

void drawSaveAll(QPainter& p)
{
    // The back disk is drawn first, so the front disk at the lower left covers the overlap.
    floppy(p, QRectF(5.5, 0.5, 10, 10));
    floppy(p, QRectF(0.5, 5.5, 10, 10));
}

void drawCut(QPainter& p)
{
    // Blades cross above the finger rings.
    p.setPen(pen(palette::ink, 1.7));
    // Blades come first, then the rings, then the pivot dot on top. The blades mirror each other
    // about x 8, where they cross near y 6.4, the dot's centre.
    p.drawLine(QPointF(5.5, 10.0), QPointF(11.5, 1.5));
    p.drawLine(QPointF(10.5, 10.0), QPointF(4.5, 1.5));
    p.setPen(pen(palette::red, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(4.5, 12.0), 2.3, 2.3);
    p.drawEllipse(QPointF(11.5, 12.0), 2.3, 2.3);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::ink);
    p.drawEllipse(QPointF(8.0, 6.4), 0.9, 0.9);
}

void drawCopy(QPainter& p)
{
    page(p, QRectF(1.5, 0.5, 9, 11));
    page(p, QRectF(5.5, 4.5, 9, 11));
    // The text lines lie only on the front sheet and are drawn last, so nothing covers them.
    textLines(p, 7.5, 12.5, 9.5, 3);
}

void drawPaste(QPainter& p)
{
    QPainterPath board;
    board.addRoundedRect(QRectF(2.5, 2.5, 11, 12), 1.2, 1.2);
    fillStroke(p, board, palette::brown);
    page(p, QRectF(4.5, 5.5, 7, 8));
    textLines(p, 6.0, 10.0, 9.5, 2);
    QPainterPath clip;
    // The clip is drawn last and spans y 1.0 to 4.0, so it sits over the board's top edge at 2.5.
    clip.addRoundedRect(QRectF(5.5, 1.0, 5, 3), 0.8, 0.8);
    fillStroke(p, clip, palette::metal);
}

void drawHardReturns(QPainter& p)
{
    p.setPen(pen(palette::ink, 1.2));
    p.drawLine(QPointF(3.5, 1.5), QPointF(3.5, 14.5));
    QPainterPath flag;  // waving cloth
    // The cloth starts at x 4.0, beside the pole's centre line at 3.5. Its top and bottom curves
    // bend the same way, so the cloth keeps its width as it waves.
    flag.moveTo(4.0, 2.5);
    flag.cubicTo(7.0, 1.0, 9.0, 4.0, 13.5, 2.5);
    flag.lineTo(13.5, 8.5);
    flag.cubicTo(9.0, 10.0, 7.0, 7.0, 4.0, 8.5);
    flag.closeSubpath();
    fillStroke(p, flag, palette::green);
}

void drawUndo(QPainter& p)
{
    QPainterPath arc;  // sweeps from the lower right, over the top, to the left
    arc.moveTo(11.0, 13.0);
    arc.cubicTo(16.0, 10.0, 14.5, 3.5, 8.5, 4.5);
    arc.lineTo(5.0, 4.5);
    p.setPen(pen(palette::blue, 2.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arc);
    triangle(p, 0.8, 4.5, 5.0, 3.8, -1, palette::blue);
}

void drawDelete(QPainter& p)
{
    // The round caps of the 2.6-wide pen reach 1.3 units past each end point.
    p.setPen(pen(palette::red, 2.6));
    p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
    p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
}

void drawSelectAllCopy(QPainter& p)
{
    page(p, QRectF(1.5, 0.5, 10, 13));
    p.setPen(Qt::NoPen);
    p.setBrush(palette::lightBlue);
    // The highlight has no outline and sits inside the page, x 2.0 to 11.0 and y 4.5 to 10.5,
    // behind the blue lines at 5.5, 7.5 and 9.5.
    p.drawRect(QRectF(2.0, 4.5, 9, 6));
    textLines(p, 3.5, 9.5, 5.5, 3, palette::blue);
    // Small copy sheets in the corner.
    page(p, QRectF(8.5, 8.5, 5, 6));
    // The second small sheet is drawn last, so it lies over the first.
    page(p, QRectF(10.5, 9.5, 5, 6));
}

void drawInsertLineBreak(QPainter& p)
{
    QPainterPath hook;
    hook.moveTo(13.0, 2.5);
    hook.lineTo(13.0, 10.5);
    hook.lineTo(6.0, 10.5);
    p.setPen(pen(palette::blue, 2.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(hook);
    // An arrowhead tip at 1.5 with length 5 puts its base at 6.5, past the hook's end at 6.0, so
    // the head covers that end.
    triangle(p, 1.5, 10.5, 5.0, 3.8, -1, palette::blue);
}

void drawInsertSeparator(QPainter& p)
{
    page(p, QRectF(2.5, 0.5, 11, 15));
    textLines(p, 4.5, 9.5, 3.5, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::blue);
    // The bar spans y 7.0 to 9.0, between the upper lines at 3.5 and 5.5 and the lower ones at
    // 11.5 and 13.5.
    p.drawRect(QRectF(3.5, 7.0, 9, 2.0));
    textLines(p, 4.5, 11.5, 11.5, 2);
}

void drawOpenInWordProcessor(QPainter& p)
{
    page(p, QRectF(2.5, 0.5, 11, 15), palette::lightBlue, palette::blue);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::blue);
    p.drawRect(QRectF(3.0, 3.0, 4.0, 4.0));  // heading block
    textLines(p, 4.5, 11.5, 9.5, 3, palette::blue);
    // No pen is set here, so the blue width-1 pen left by textLines draws this short line beside
    // the heading block.
    p.drawLine(QPointF(8.5, 5.5), QPointF(9.5, 5.5));
}

void drawCalculate(QPainter& p)
{
    QPainterPath body;
    body.addRoundedRect(QRectF(2.5, 0.5, 11, 15), 1.5, 1.5);
    fillStroke(p, body, palette::metal);
    p.setPen(pen(palette::ink));
    p.setBrush(QColor(0xd9, 0xf0, 0xd4));
    p.drawRect(QRectF(4.5, 2.5, 7, 3));
    p.setPen(Qt::NoPen);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            p.setBrush(row == 2 && col == 2 ? palette::red : palette::ink);
            // The keys form a 3 by 3 grid: x at 4, 7 and 10, y at 7.0, 9.7 and 12.4, each 2 by
            // 1.8. The last row ends at 14.2, inside the body's bottom at 15.5, and only the
            // lower-right key is red.
            p.drawRect(QRectF(4.0 + 3 * col, 7.0 + 2.7 * row, 2.0, 1.8));
        }
    }
}

void drawAlwaysOnTop(QPainter& p)
{
    // A push pin tilted 45°, point towards the lower left.
    p.translate(8, 8);
    // The translate and rotate stay on p after this function returns. render gives each drawing a
    // fresh painter, so they reach no other icon. The pin is drawn about the origin, now at the
    // grid's centre.
    p.rotate(45);
    p.setPen(pen(palette::ink, 1.2));
    // After the 45° turn, the needle's end at (0, 8.5) lands near (2.0, 14.0) on the grid.
    p.drawLine(QPointF(0, 2.5), QPointF(0, 8.5));  // needle
    QPainterPath head;
    head.addRoundedRect(QRectF(-3.5, -7.5, 7, 2.5), 0.8, 0.8);
    head.moveTo(-2.0, -5.0);
    head.lineTo(-2.0, -1.0);
    head.lineTo(-4.0, 1.0);
    head.lineTo(-4.0, 2.5);
    head.lineTo(4.0, 2.5);
    head.lineTo(4.0, 1.0);
    head.lineTo(2.0, -1.0);
    head.lineTo(2.0, -5.0);
    // Cap and body are separate, touching subpaths. Winding fill plus simplified() merges them
    // into one outline, so no seam is stroked where they meet.
    head.setFillRule(Qt::WindingFill);
    fillStroke(p, head.simplified(), palette::red);
}

void drawFirstTab(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(palette::ink);
    p.drawRect(QRectF(2.0, 3.0, 2.0, 10.0));
    // The triangle points left from x 5, its base at x 13 spanning y 3 to 13, the same height as
    // the bar at x 2 to 4.
    triangle(p, 5.0, 8.0, 8.0, 5.0, -1, palette::blue);
}

void drawLastTab(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(palette::ink);
    p.drawRect(QRectF(12.0, 3.0, 2.0, 10.0));
    // Mirror of drawFirstTab: the bar is at x 12 to 14, and the triangle tip at 11 points right
    // with its base at x 3.
    triangle(p, 11.0, 8.0, 8.0, 5.0, 1, palette::blue);
}

}  // namespace icons

namespace {

// Paints one picture at size by size px on a transparent background. Scaling by size/16 maps the
// grid onto the pixmap. At 32 px one unit is 2 px, so a width-1 stroke centred at x 2.5 covers
// exactly pixels 4 and 5.
QPixmap render(IconDraw draw, int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 16.0, size / 16.0);
    draw(p);
    return pm;
}

}  // namespace

// Returns an empty icon for a null draw function, which is what rows without a toolbar button
// carry. Otherwise the icon holds a 16 and a 32 px pixmap. The cache is keyed by the function
// pointer and never emptied, so each picture is rendered once for the life of the program.
QIcon iconFrom(IconDraw draw)
{
    if (!draw)
        return QIcon();
    // Toolbars ask for the same few icons over and over; draw each once.
    static std::map<IconDraw, QIcon> cache;
    if (const auto it = cache.find(draw); it != cache.end())
        return it->second;
    QIcon icon;
    icon.addPixmap(render(draw, 16));
    icon.addPixmap(render(draw, 32));
    cache.emplace(draw, icon);
    return icon;
}
