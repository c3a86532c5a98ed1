// Positions in the text: units, grapheme and word boundaries, and hit
// testing between offsets and points of the viewport.
#include "textview_p.h"

#include "wordbreaks.h"

#include <QFontMetricsF>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <vector>


using namespace tv;

std::size_t TextView::Impl::snap(std::size_t offset)
{
    offset = std::min(offset, store().size());
    const auto l = layoutAround(offset);
    if (offset >= l->contentEnd)
        return offset >= l->end ? l->end : l->contentEnd;
    return l->units[l->unitAt(offset)].byte;
}

std::size_t TextView::Impl::nextUnit(std::size_t offset)
{
    const auto l = layoutAround(offset);
    if (offset >= l->contentEnd)
        return l->end;
    return l->units[l->unitAt(offset) + 1].byte;
}

std::size_t TextView::Impl::prevUnit(std::size_t offset)
{
    if (offset == 0)
        return 0;
    auto l = layoutAround(offset);
    if (offset == l->start)
        l = layoutAround(offset - 1);
    if (offset > l->contentEnd)
        return l->contentEnd;
    return l->units[l->unitAt(offset - 1)].byte;
}

namespace {

bool isSpaceAt(const QString& t, qsizetype i) { return i < t.size() && t[i].isSpace(); }

}  // namespace

// The next grapheme or word boundary; a word move goes on past the spaces
// after the word. At a line's end, the next line's start.
std::size_t TextView::Impl::nextBoundary(std::size_t offset, QTextBoundaryFinder::BoundaryType type)
{
    const auto l = layoutAround(offset);
    if (offset >= l->contentEnd)
        return l->end;
    const Boundaries f(type, l->text);
    qsizetype next = f.after(l->u16Of(offset));
    while (type == QTextBoundaryFinder::Word && next >= 0 && next < l->text.size() && isSpaceAt(l->text, next))
        next = f.after(next);
    return next < 0 || next >= l->text.size() ? l->contentEnd : l->offsetOfU16(int(next));
}

// The previous grapheme boundary, or the start of this word or, at its
// start, of the one before. At a line's start, the previous line's end.
std::size_t TextView::Impl::prevBoundary(std::size_t offset, QTextBoundaryFinder::BoundaryType type)
{
    if (offset == 0)
        return 0;
    auto l = layoutAround(offset);
    if (offset == l->start) {
        l = layoutAround(offset - 1);
        if (l->hasBreak())
            return l->contentEnd;
    }
    if (type == QTextBoundaryFinder::Grapheme && offset > l->contentEnd)
        return l->contentEnd;
    const Boundaries f(type, l->text);
    qsizetype prev = f.before(offset >= l->contentEnd ? l->text.size() : l->u16Of(offset));
    while (type == QTextBoundaryFinder::Word && prev > 0 && isSpaceAt(l->text, prev))
        prev = f.before(prev);
    return prev <= 0 ? l->start : l->offsetOfU16(int(prev));
}

std::pair<std::size_t, std::size_t> TextView::Impl::wordAt(std::size_t offset)
{
    const auto l = layoutAround(offset);
    if (l->text.isEmpty())
        return {l->start, l->contentEnd};
    const Boundaries f(QTextBoundaryFinder::Word, l->text);
    const int at = std::min(int(l->text.size()) - 1, l->u16Of(offset));
    qsizetype from = f.isAt(at) ? at : f.before(at);
    qsizetype to = f.after(at);
    from = std::max<qsizetype>(0, from);
    if (to < 0)
        to = l->text.size();
    return {l->offsetOfU16(int(from)), to >= l->text.size() ? l->contentEnd : l->offsetOfU16(int(to))};
}

// The unit boundary nearest to x, on a grapheme boundary.
std::size_t TextView::Impl::offsetAtX(const LineLayout& l, double x) const
{
    const std::size_t last = l.units.size() - 1;
    std::size_t k = 0;
    if (l.mixedDirection) {
        // Carets do not grow from left to right here: the unit under x (or
        // the nearest), and the side of it x is on, which for a
        // right-to-left unit is its start when on the right.
        double nearest = 1e300;
        k = last;
        for (std::size_t i = 0; i < last; ++i) {
            const Unit& u = l.units[i];
            const double d = x < u.left ? u.left - x : x > u.right ? x - u.right : 0;
            if (u.right > u.left && d < nearest) {
                nearest = d;
                k = i;
            }
        }
        if (k < last) {
            const Unit& u = l.units[k];
            const double mid = (u.left + u.right) / 2;
            const QChar::Direction dir = QChar::direction(u.cp);
            const bool rightToLeft = dir == QChar::DirR || dir == QChar::DirAL;
            if (rightToLeft ? x < mid : x > mid)
                ++k;
        }
    } else {
        auto it = std::upper_bound(l.units.begin(), l.units.end(), x, [](double v, const Unit& u) { return v < u.x; });
        k = it == l.units.begin() ? 0 : std::size_t(it - l.units.begin()) - 1;
        if (k < last && x - l.units[k].x > (l.units[k + 1].x - l.units[k].x) / 2)
            ++k;
    }
    if (k >= last)
        return l.contentEnd;
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, l.text);
    f.setPosition(l.units[k].u16);
    if (!f.isAtBoundary()) {
        const qsizetype prev = f.toPreviousBoundary();
        return l.offsetOfU16(int(std::max<qsizetype>(0, prev)));
    }
    return l.units[k].byte;
}

long TextView::Impl::rowAt(QPoint p) const
{
    const int y = p.y() - kMargin;
    return long(top()) + (y < 0 ? -1 : y / lineHeight());
}

QPoint TextView::Impl::pointOf(std::size_t index, double x) const
{
    return QPoint(int(std::lround(kMargin + x)) - scrollX(), kMargin + int(index - top()) * lineHeight());
}

QRect TextView::caretRect() const
{
    const std::size_t index = d->caretIndex();
    const auto l = d->caretLayout();
    const double x = d->caretX(*l);
    int w = 1;
    if (d->overwrite && l->preeditAt == SIZE_MAX) {
        const std::size_t k = l->unitAt(d->caret);
        w = d->caret < l->contentEnd ? int(std::lround(l->units[k + 1].x - l->units[k].x))
                                     : int(std::lround(QFontMetricsF(font()).horizontalAdvance(u' ')));
    }
    return QRect(d->pointOf(index, x), QSize(std::max(1, w), d->lineHeight()));
}

QRect TextView::unitRect(std::size_t offset) const
{
    const std::size_t index = d->displayIndexOf(offset);
    const auto l = d->layoutAround(offset);
    const std::size_t k = l->unitAt(std::min(offset, l->contentEnd));
    // Where its ink is: a right-to-left unit's caret stands at its right.
    const bool inLine = k + 1 < l->units.size();
    const double x = inLine ? l->units[k].left : l->units[k].x;
    const double w = inLine ? l->units[k].right - l->units[k].left : 0;
    return QRect(d->pointOf(index, x), QSize(int(std::lround(w)), d->lineHeight()));
}

std::size_t TextView::offsetAt(QPoint pos) const
{
    const std::size_t count = d->rowCount();
    const long index = d->rowAt(pos);
    if (index < 0)
        return 0;
    if (std::size_t(index) >= count)
        return d->store().size();
    const double x = pos.x() - kMargin + d->scrollX();
    const auto l = d->layoutAt(std::size_t(index), x, x);
    return d->offsetAtX(*l, x);
}
