// A laid-out line drawn: a search's matches, the selection's highlight, the text, the boxes, the
// input method's pre-edit text, the caret, in that order. Each step reads
// only the layout, the palette, the selection and the caret, so a line can
// be drawn on any painter, an image included.
#include "textview_p.h"

#include "advancecache.h"

#include <QHash>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextCharFormat>
#include <algorithm>

namespace tv {

namespace {

// The selection looks the same with and without the focus.
QColor highlightOf(const QPalette& pal) { return pal.color(QPalette::Active, QPalette::Highlight); }
QColor highlightedTextOf(const QPalette& pal) { return pal.color(QPalette::Active, QPalette::HighlightedText); }

// A match shows in the selection's colour mixed into the background's: a
// light tint on a light desktop, a dark one on a dark desktop, where the
// text keeps its own colour and stays readable, and the selection stands out.
QColor matchOf(const QPalette& pal)
{
    const QColor h = highlightOf(pal), b = pal.color(QPalette::Base);
    const auto mix = [](int x, int y) { return (2 * x + 3 * y) / 5; };
    return QColor(mix(h.red(), b.red()), mix(h.green(), b.green()), mix(h.blue(), b.blue()));
}

// The part of the selection on this line: [from, to) of its content.
struct Part {
    std::size_t from, to;
};
Part selectedPart(const LineLayout& l, std::size_t selStart, std::size_t selEnd)
{
    return {std::max(selStart, l.start), std::min(selEnd, l.contentEnd)};
}

// In a line of mixed direction, the selected units' ink: a logical stretch
// may show as several pieces.
QPainterPath selectedInk(const LineLayout& l, QPointF origin, double height, std::size_t from, std::size_t to)
{
    QPainterPath path;
    // Units of a ligature overlap: their union, not an odd-even pattern.
    path.setFillRule(Qt::WindingFill);
    for (std::size_t k = l.unitAt(from); k + 1 < l.units.size() && l.units[k].byte < to; ++k) {
        const Unit& u = l.units[k];
        if (u.byte >= from && u.right > u.left)
            path.addRect(QRectF(origin.x() + u.left, origin.y(), u.right - u.left, height));
    }
    return path.simplified();
}

// Whether a face draws its glyphs in colour (bitmaps or layers), which only
// a painter onto pixels draws: a PDF leaves them blank.
bool drawsInColour(const QRawFont& face)
{
    static QHash<QRawFont, bool> known;
    auto it = known.find(face);
    if (it == known.end())
        it = known.insert(face, !face.fontTable("CBLC").isEmpty() || !face.fontTable("COLR").isEmpty() ||
                                    !face.fontTable("sbix").isEmpty());
    return *it;
}

bool drawsPixels(const QPainter& p)
{
    const QPaintEngine* e = p.paintEngine();
    return !e || e->type() == QPaintEngine::Raster;
}

// Colour glyphs go to a device that is not pixels (a PDF) as an image, made
// at the device's own resolution.
void drawAsImage(QPainter& p, QPointF at, const QGlyphRun& run)
{
    const QTransform toDevice = p.combinedTransform();
    const double margin = run.rawFont().pixelSize() / 4;
    const QRectF box = run.boundingRect().translated(at).adjusted(-margin, -margin, margin, margin);
    const QRect area = toDevice.mapRect(box).toAlignedRect();
    if (area.isEmpty())
        return;
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter ip(&image);
        ip.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        ip.setPen(p.pen());
        ip.setTransform(toDevice * QTransform::fromTranslate(-area.left(), -area.top()));
        ip.drawGlyphRun(at, run);
    }
    p.save();
    p.resetTransform();
    p.drawImage(area.topLeft(), image);
    p.restore();
}

void drawGlyphRun(QPainter& p, QPointF at, const QGlyphRun& run)
{
    if (!drawsPixels(p) && drawsInColour(run.rawFont()))
        drawAsImage(p, at, run);
    else
        p.drawGlyphRun(at, run);
}

}  // namespace

void paintBackground(QPainter& p, const QRect& rect, const QPalette& palette)
{
    p.fillRect(rect, palette.color(QPalette::Base));
}

void paintMatches(QPainter& p, const LineLayout& l, QPointF origin, const LineStyle& style)
{
    if (!style.matches || style.matches->empty())
        return;
    const QColor colour = matchOf(style.palette);
    // The matches are in order: the first that ends after this line starts.
    const auto first = std::lower_bound(style.matches->begin(), style.matches->end(), l.start,
                                        [](const auto& m, std::size_t start) { return m.first + m.second <= start; });
    for (auto it = first; it != style.matches->end() && it->first < l.contentEnd; ++it) {
        const std::size_t from = std::max(it->first, l.start), to = std::min(it->first + it->second, l.contentEnd);
        if (l.mixedDirection) {
            p.fillPath(selectedInk(l, origin, style.lineHeight, from, to), colour);
            continue;
        }
        const double x1 = l.xOf(from), x2 = l.xOf(to);
        if (x2 > x1)
            p.fillRect(QRectF(origin.x() + x1, origin.y(), x2 - x1, style.lineHeight), colour);
    }
}

void paintSelection(QPainter& p, const LineLayout& l, QPointF origin, const LineStyle& style, std::size_t selStart,
                    std::size_t selEnd)
{
    const auto [from, to] = selectedPart(l, selStart, selEnd);
    if (selStart < selEnd && from <= to && selStart <= l.contentEnd && selEnd >= l.start && l.mixedDirection) {
        p.fillPath(selectedInk(l, origin, style.lineHeight, from, to), highlightOf(style.palette));
        if (selEnd > l.contentEnd && l.hasBreak())
            p.fillRect(QRectF(origin.x() + l.width(), origin.y(), style.breakWidth, style.lineHeight),
                       highlightOf(style.palette));
    } else if (selStart < selEnd && from <= to && selStart <= l.contentEnd && selEnd >= l.start) {
        double x1 = l.xOf(from), x2 = l.xOf(to);
        // A selected line break shows as a space's width past the text.
        if (selEnd > l.contentEnd && l.hasBreak())
            x2 += style.breakWidth;
        if (x2 > x1)
            p.fillRect(QRectF(origin.x() + x1, origin.y(), x2 - x1, style.lineHeight), highlightOf(style.palette));
    }
}

void paintText(QPainter& p, const LineLayout& l, QPointF origin, const LineStyle& style, std::size_t selStart,
               std::size_t selEnd)
{
    const QColor highlight = highlightOf(style.palette);
    const QColor highlightedText = highlightedTextOf(style.palette);
    const QColor text = style.palette.color(QPalette::Text);
    const int h = style.lineHeight;
    const auto [from, to] = selectedPart(l, selStart, selEnd);
    p.setPen(text);
    for (const LineLayout::Run& r : l.runs) {
        const std::size_t a = std::max(from, l.units[r.first].byte), b = std::min(to, l.units[r.last].byte);
        const bool selected = selStart < selEnd && a < b;
        const QPointF at(origin.x() + r.x, origin.y());
        if (r.layout) {
            QList<QTextLayout::FormatRange> sel;
            if (selected) {
                QTextCharFormat f;
                f.setForeground(highlightedText);
                // Mixed direction: the highlight is painted already, unit
                // by unit, where the selection shows.
                if (!l.mixedDirection)
                    f.setBackground(highlight);
                const int base = l.units[r.first].u16;
                sel.append({l.u16Of(a) - base, l.u16Of(b) - l.u16Of(a), f});
            }
            r.layout->draw(&p, at, sel);
            if (!drawsPixels(p))
                for (const QGlyphRun& g : r.layout->glyphRuns())
                    if (drawsInColour(g.rawFont()))
                        drawAsImage(p, at, g);
            continue;
        }
        const auto drawGlyphs = [&] {
            for (const QGlyphRun& g : r.glyphs)
                drawGlyphRun(p, at, g);
        };
        if (!selected) {
            drawGlyphs();
            continue;
        }
        // As a laid-out text draws a selection: each part once, in its colour.
        const auto drawPart = [&](const QColor& ink, double left, double right) {
            p.save();
            p.setPen(ink);
            p.setClipRect(QRectF(QPointF(left, origin.y() - h), QPointF(right, origin.y() + 2 * h)), Qt::IntersectClip);
            drawGlyphs();
            p.restore();
        };
        if (l.mixedDirection) {
            const QPainterPath ink = selectedInk(l, origin, h, a, b);
            QPainterPath rest;
            rest.addRect(QRectF(origin.x() + r.x - 1e6, origin.y() - h, 2e6, 3 * h));
            p.save();
            p.setPen(highlightedText);
            p.setClipPath(ink, Qt::IntersectClip);
            drawGlyphs();
            p.restore();
            p.save();
            p.setClipPath(rest.subtracted(ink), Qt::IntersectClip);
            drawGlyphs();
            p.restore();
            continue;
        }
        const double x1 = origin.x() + l.xOf(a), x2 = origin.x() + l.xOf(b);
        drawPart(highlightedText, x1, x2);
        drawPart(text, x1 - 1e6, x1);
        drawPart(text, x2, x2 + 1e6);
    }
}

void paintBoxes(QPainter& p, const LineLayout& l, QPointF origin, const LineStyle& style, std::size_t selStart,
                std::size_t selEnd)
{
    const QColor highlightedText = highlightedTextOf(style.palette);
    const QColor text = style.palette.color(QPalette::Text);
    for (std::size_t k = 0; k + 1 < l.units.size(); ++k) {
        const Unit& u = l.units[k];
        if (u.kind != Kind::Box)
            continue;
        const bool selected = u.byte >= selStart && u.byte < selEnd;
        const QRectF cell(origin.x() + u.x, origin.y(), l.units[k + 1].x - u.x, style.lineHeight);
        style.boxes.drawBox(p, cell, u.cp, selected ? highlightedText : text);
    }
}

void paintPreedit(QPainter& p, const LineLayout& l, QPointF origin)
{
    if (l.preedit)
        l.preedit->draw(&p, QPointF(origin.x() + l.preeditX, origin.y()));
}

void paintCaret(QPainter& p, const CaretMark& caret, const QPalette& palette)
{
    if (!caret.shown)
        return;
    QColor c = palette.color(QPalette::Text);
    if (caret.halfTone)
        c.setAlphaF(0.5f);
    p.fillRect(caret.rect, c);
}

void paintLine(QPainter& p, const LineLayout& l, QPointF origin, const LineStyle& style, std::size_t selStart,
               std::size_t selEnd, const CaretMark& caret)
{
    paintMatches(p, l, origin, style);
    paintSelection(p, l, origin, style, selStart, selEnd);
    paintText(p, l, origin, style, selStart, selEnd);
    paintBoxes(p, l, origin, style, selStart, selEnd);
    paintPreedit(p, l, origin);
    paintCaret(p, caret, style.palette);
}

}  // namespace tv
