// Display lines laid out: decoded into units, shaped as runs between boxes
// and tabs, each unit given its x; and the cache of laid-out lines the
// view draws, moves and hit-tests through.
#include "textview_p.h"

#include "advancecache.h"
#include "charclass.h"
#include "codec.h"

#include <QRawFont>
#include <QTextCharFormat>
#include <algorithm>
#include <cmath>

using namespace tv;

namespace {

// Finding a unit's x in a shaped run costs time linear in its place there,
// so long runs are cut: where shaping cannot join the neighbours (simple
// Latin and CJK characters) once a run has kSoftRun units, and before
// anything but a combining character once it has kHardRun.
constexpr std::size_t kSoftRun = 128;
constexpr std::size_t kHardRun = 1024;

bool standsAlone(char32_t cp)
{
    return (cp >= 0x20 && cp < 0x300) || charclass::isIdeographic(cp);
}

bool joinsPrevious(char32_t cp)
{
    const QChar::Category c = QChar::category(cp);
    return c == QChar::Mark_NonSpacing || c == QChar::Mark_SpacingCombining || c == QChar::Mark_Enclosing ||
           cp == 0x200D || (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0x1F3FB && cp <= 0x1F3FF) ||
           (cp >= 0xE0000 && cp <= 0xE01EF);
}

// Whether a run of length units ends before next (after prev).
bool endsRun(std::size_t length, char32_t prev, char32_t next)
{
    if (length >= kSoftRun && standsAlone(prev) && standsAlone(next))
        return true;
    return length >= kHardRun && !joinsPrevious(next) && prev != 0x200D;
}

// Arabic, Hebrew and the like, which the toolkit lays out right to left.
bool hasRightToLeft(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const QChar::Direction d = c.direction();
        return d == QChar::DirR || d == QChar::DirAL || d == QChar::DirRLE || d == QChar::DirRLO ||
               d == QChar::DirRLI || d == QChar::DirAN;
    });
}

std::unique_ptr<QTextLayout> shapeRun(const QString& text, const QFont& font)
{
    auto layout = std::make_unique<QTextLayout>(text, font);
    layout->setCacheEnabled(true);
    tv::layOutUnwrapped(*layout);
    return layout;
}

// Text between boxes and tabs is shaped as runs; every unit gets its x.
void shapeRuns(LineLayout& l, AdvanceCache& advances)
{
    double x = l.x0;
    const std::size_t count = l.units.size() - 1;
    bool preeditPlaced = !l.preedit;
    for (std::size_t i = 0; i <= count;) {
        if (!preeditPlaced && l.units[i].byte == l.preeditAt) {
            preeditPlaced = true;
            l.preeditX = x;
            x += l.preedit->lineAt(0).cursorToX(int(l.preedit->text().size()));
        }
        if (i == count) {
            l.units[i].x = x;
            break;
        }
        Unit& u = l.units[i];
        if (u.kind == Kind::Tab) {
            u.x = u.left = x;
            x = u.right = (std::floor(x / l.tabStop) + 1) * l.tabStop;
            ++i;
            continue;
        }
        if (u.kind == Kind::Box) {
            u.x = u.left = x;
            x = u.right = x + advances.advance(u.cp);
            ++i;
            continue;
        }
        // Emoji are runs of their own, in the colour emoji font.
        const auto emojiAt = [&](std::size_t k) {
            return advances.drawsAsEmoji(l.units[k].cp, k + 1 < count ? l.units[k + 1].cp : 0);
        };
        const bool emoji = emojiAt(i);
        std::size_t j = i + 1;
        while (j < count && l.units[j].kind == Kind::Text && l.units[j].byte != l.preeditAt &&
               !endsRun(j - i, l.units[j - 1].cp, l.units[j].cp) &&
               (joinsPrevious(l.units[j].cp) || l.units[j - 1].cp == 0x200D || emojiAt(j) == emoji))
            ++j;
        const int from = u.u16, to = l.units[j].u16;
        const QString text = l.text.mid(from, to - from);
        auto layout = shapeRun(text, emoji ? advances.emojiFont() : advances.shapingFont());
        LineLayout::Run run{i, j, x, {}, {}};
        auto glyphs = emoji ? advances.emojiToDraw(layout->glyphRuns()) : advances.toDraw(layout->glyphRuns());
        if (glyphs)
            run.glyphs = std::move(*glyphs);
        else if (!emoji && advances.shapesUnhinted())
            layout = shapeRun(text, advances.layoutFont());  // drawn as it is shaped
        const QTextLine tl = layout->lineAt(0);
        for (std::size_t k = i; k < j; ++k)
            l.units[k].x = x + tl.cursorToX(l.units[k].u16 - from);
        if (hasRightToLeft(text)) {
            // Shown in the order the toolkit gives (left to right as the
            // line's direction, right-to-left stretches turned round), each
            // unit is where its glyphs are: a caret at the seam of two
            // directions could stand on either side.
            l.mixedDirection = true;
            for (std::size_t k = i; k < j; ++k) {
                const int at = l.units[k].u16 - from, length = (k + 1 < j ? l.units[k + 1].u16 : to) - from - at;
                double lo = 1e300, hi = -1e300;
                for (const QGlyphRun& g : layout->glyphRuns(at, length)) {
                    const QList<QPointF> positions = g.positions();
                    const QList<QPointF> advances = g.rawFont().advancesForGlyphIndexes(g.glyphIndexes());
                    for (qsizetype n = 0; n < positions.size() && n < advances.size(); ++n) {
                        lo = std::min(lo, positions[n].x());
                        hi = std::max(hi, positions[n].x() + advances[n].x());
                    }
                }
                l.units[k].left = x + (lo <= hi ? lo : l.units[k].x - x);
                l.units[k].right = x + (lo <= hi ? hi : l.units[k].x - x);
            }
            x += tl.horizontalAdvance();
        } else {
            // The pen's end, not the ink's: a glyph may overhang its advance.
            const double end = x + tl.cursorToX(to - from);
            for (std::size_t k = i; k < j; ++k) {
                l.units[k].left = l.units[k].x;
                l.units[k].right = k + 1 < j ? l.units[k + 1].x : end;
            }
            x = end;
        }
        if (!glyphs)
            run.layout = std::move(layout);
        l.runs.push_back(std::move(run));
        i = j;
    }
}

}  // namespace

namespace tv {

void layOutUnwrapped(QTextLayout& layout)
{
    QTextOption opt;
    opt.setWrapMode(QTextOption::NoWrap);
    // The line's direction is the editor's, left to right, whatever the
    // text: a run that starts in Arabic is not set flush right.
    opt.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(opt);
    layout.beginLayout();
    QTextLine tl = layout.createLine();
    tl.setLineWidth(1e6);
    tl.setPosition({0, 0});
    layout.endLayout();
}

namespace {

std::string bytesOf(const TextStore& store, std::size_t offset, std::size_t length) { return store.bytes(offset, length); }
std::string bytesOf(const TextStore::Frozen& text, std::size_t offset, std::size_t length)
{
    std::string out;
    text.visit(offset, length, [&out](std::string_view s) { out.append(s); });
    return out;
}

template <class Source>
std::shared_ptr<LineLayout> shapeLineOf(const Source& store, std::size_t start, std::size_t end, double x0,
                                        AdvanceCache& advances, std::unique_ptr<QTextLayout> preedit,
                                        std::size_t preeditAt, double tabStop)
{
    auto l = std::make_shared<LineLayout>();
    l->tabStop = tabStop;
    l->x0 = x0;
    l->start = start;
    l->end = end;
    l->contentEnd = end;
    const std::string bytes = bytesOf(store, start, end - start + kLookahead);
    const UnitStops stops = UnitStops::of(store, start, bytes.size());
    const std::size_t n = end - start;
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        codec::Char c{b, 1};
        if (b >= 0x80 || b == 0 || b == '\r')
            c = unitstops::decodeOne(bytes.data() + i, bytes.size() - i, start + i, stops);
        if (c.cp == U'\n') {
            l->contentEnd = start + i;
            break;
        }
        const Kind kind = c.cp == U'\t' ? Kind::Tab : advances.drawsAsBox(c.cp) ? Kind::Box : Kind::Text;
        l->units.push_back({start + i, int(l->text.size()), 0, c.cp, kind});
        if (kind == Kind::Box)
            l->text += QChar(kBoxChar);
        else if (c.cp >= 0x10000)
            l->text += QChar(QChar::highSurrogate(c.cp)), l->text += QChar(QChar::lowSurrogate(c.cp));
        else
            l->text += QChar(char16_t(c.cp));
        i += std::min(c.length, n - i);
    }
    l->units.push_back({l->contentEnd, int(l->text.size()), 0, U'\n', Kind::Break});
    if (preedit) {
        l->preeditAt = preeditAt;
        l->preedit = std::move(preedit);
    }
    shapeRuns(*l, advances);
    return l;
}

}  // namespace

std::shared_ptr<LineLayout> shapeLine(const TextStore& store, std::size_t start, std::size_t end, double x0,
                                      AdvanceCache& advances, std::unique_ptr<QTextLayout> preedit, std::size_t preeditAt,
                                      double tabStop)
{
    return shapeLineOf(store, start, end, x0, advances, std::move(preedit), preeditAt, tabStop);
}

std::shared_ptr<LineLayout> shapeLine(const TextStore::Frozen& text, std::size_t start, std::size_t end, double x0,
                                      AdvanceCache& advances, double tabStop)
{
    return shapeLineOf(text, start, end, x0, advances, nullptr, SIZE_MAX, tabStop);
}

}  // namespace tv

std::shared_ptr<LineLayout> TextView::Impl::shapeStretch(std::size_t start, std::size_t end, double x0, bool withPreedit) const
{
    auto l = withPreedit ? shapeLine(store(), start, end, x0, *advances, shapePreedit(), caret, tabStop)
                         : shapeLine(store(), start, end, x0, *advances, nullptr, SIZE_MAX, tabStop);
    l->segment = unwrapped() && (x0 > 0 || end - start > kLongLine || start != store().lineStart(store().lineOfOffset(start)));
    return l;
}

std::shared_ptr<LineLayout> TextView::Impl::layoutAt(std::size_t index)
{
    return layoutAt(index, scrollX() - kMargin, scrollX() + q->viewport()->width());
}

std::size_t TextView::Impl::rowCount()
{
    const auto r = composedRows();
    return model->displayLineCount() + (r ? r->shown - r->replaced : 0);
}

WrapModel::DisplayLine TextView::Impl::rowLine(std::size_t row)
{
    const auto r = composedRows();
    if (!r || row < r->first)
        return model->displayLine(row);
    if (!r->holds(row))
        return model->displayLine(row - r->shown + r->replaced);
    const Composed& c = *composed;
    const std::size_t k = row - r->first;
    const std::vector<std::size_t>& starts = c.lines.starts;
    const std::size_t to = k + 1 < starts.size() ? starts[k + 1] : c.lines.to + c.bytes();
    return {store().lineOfOffset(c.lines.from), c.textOffset(starts[k]), c.textOffset(to)};
}

std::vector<WrapModel::DisplayLine> TextView::Impl::rowLines()
{
    std::vector<WrapModel::DisplayLine> lines = model->displayLines();
    if (const auto r = composedRows()) {
        std::vector<WrapModel::DisplayLine> shown;
        for (std::size_t k = 0; k < r->shown; ++k)
            shown.push_back(rowLine(r->first + k));
        const auto at = lines.erase(lines.begin() + std::ptrdiff_t(r->first),
                                    lines.begin() + std::ptrdiff_t(r->first + r->replaced));
        lines.insert(at, shown.begin(), shown.end());
    }
    return lines;
}

std::shared_ptr<LineLayout> TextView::Impl::layoutAt(std::size_t index, double x1, double x2)
{
    if (const auto r = composedRows(); r && r->holds(index))
        return composedLayout(index - r->first);
    const WrapModel::DisplayLine dl = rowLine(index);
    if (!isLong(dl))
        return layoutOf(index, dl.start, dl.end, 0);
    const WrapModel::Checkpoint from = model->checkpointAtX(dl.logicalLine, std::max(0.0, x1));
    const WrapModel::Checkpoint last = model->checkpointAtX(dl.logicalLine, x2);
    // The checkpoint after the last one at or before x2, if any.
    const WrapModel::Checkpoint to = model->checkpointBefore(std::min(dl.end, last.offset + kCheckpointReach));
    return layoutOf(index, from.offset, to.offset == last.offset ? dl.end : to.offset, from.x);
}

std::shared_ptr<LineLayout> TextView::Impl::layoutAround(std::size_t offset, bool atLineEnd)
{
    const std::size_t index = displayIndexOf(offset, atLineEnd);
    if (const auto r = composedRows(); r && r->holds(index))
        return composedLayout(index - r->first);
    const WrapModel::DisplayLine dl = rowLine(index);
    if (!isLong(dl))
        return layoutOf(index, dl.start, dl.end, 0);
    // Room on both sides for moves by a word or a cluster.
    const WrapModel::Checkpoint from = model->checkpointBefore(std::max(dl.start, offset > kRoom ? offset - kRoom : 0));
    const std::size_t far = offset + kRoom + kCheckpointReach;
    const WrapModel::Checkpoint to = far >= dl.end ? WrapModel::Checkpoint{dl.end, 0} : model->checkpointBefore(far);
    return layoutOf(index, from.offset, to.offset <= offset + kRoom ? dl.end : to.offset, from.x);
}

std::shared_ptr<LineLayout> TextView::Impl::layoutOf(std::size_t index, std::size_t start, std::size_t end, double x0)
{
    if (unwrapped() && !preeditText.isEmpty() && caret >= start && caret <= end && index == caretIndex()) {
        if (!preeditLayout || preeditLayout->start != start || preeditLayout->end != end || preeditLayout->preeditAt != caret)
            preeditLayout = shapeStretch(start, end, x0, true);
        return preeditLayout;
    }
    for (const auto& l : layouts)
        if (l->start == start && l->end == end) {
            l->used = ++tick;
            return l;
        }
    auto made = shapeStretch(start, end, x0, false);
    made->used = ++tick;
    if (layouts.size() >= kLayoutCacheSize) {
        auto oldest = std::min_element(layouts.begin(), layouts.end(), [](const auto& a, const auto& b) { return a->used < b->used; });
        *oldest = made;
    } else {
        layouts.push_back(made);
    }
    return made;
}

std::size_t TextView::Impl::contentEndOf(const WrapModel::DisplayLine& dl) const
{
    const std::string tail = store().bytes(dl.end >= dl.start + 2 ? dl.end - 2 : dl.start, 2);
    if (tail.empty() || tail.back() != '\n')
        return dl.end;
    return tail.size() == 2 && tail[0] == '\r' ? dl.end - 2 : dl.end - 1;
}

std::size_t TextView::Impl::displayIndexOf(std::size_t offset, bool atLineEnd)
{
    const auto r = composedRows();
    if (!r)
        return model->displayLineAt(offset, atLineEnd);
    const Composed& c = *composed;
    const WrapModel::Inserted& l = c.lines;
    // At the end of the composition's lines: theirs when the line goes on
    // after it and the offset is taken at a line's end, or at the text's end.
    const bool lineGoesOn = l.to < store().lineStart(store().lineOfOffset(l.from) + 1);
    const bool inside = offset >= l.from && (offset < l.to || (offset == l.to && (lineGoesOn ? atLineEnd : l.to == store().size())));
    if (!inside) {
        const std::size_t index = model->displayLineAt(offset, atLineEnd);
        return index < r->first ? index : index + r->shown - r->replaced;
    }
    // Text after the composition stands after it.
    const std::size_t v = offset < c.at ? offset : offset + c.bytes();
    std::size_t k = std::size_t(std::upper_bound(l.starts.begin(), l.starts.end(), v) - l.starts.begin()) - 1;
    if (atLineEnd && k > 0 && l.starts[k] == v)
        --k;
    return r->first + k;
}

std::size_t TextView::Impl::caretIndex()
{
    if (const auto r = composedRows())
        return r->first + composedCursorRow();
    return displayIndexOf(caret, caretAtLineEnd);
}

std::shared_ptr<LineLayout> TextView::Impl::caretLayout()
{
    if (composedRows())
        return composedLayout(composedCursorRow());
    return layoutAround(caret, caretAtLineEnd);
}

double TextView::Impl::caretX(const LineLayout& l) const
{
    // Composing, at the composition's cursor.
    if (l.preedit)
        return l.preeditX + l.preedit->lineAt(0).cursorToX(preeditCursor - l.preeditFrom);
    return l.xOf(caret);
}

// An edit keeps the lines laid out before it (decoding looks a few bytes
// ahead, so not those just before it) and those after it, shifted.
void TextView::Impl::shiftLayouts(std::size_t offset, std::size_t removed, std::size_t inserted)
{
    std::erase_if(layouts, [&](const std::shared_ptr<LineLayout>& l) {
        return l->end + kLookahead >= offset && (l->start <= offset + removed || l->segment);
    });
    for (auto& l : layouts)
        if (l->start > offset) {
            const auto shift = [&](std::size_t& v) { v = v + inserted - removed; };
            shift(l->start);
            shift(l->end);
            shift(l->contentEnd);
            for (Unit& u : l->units)
                shift(u.byte);
        }
    preeditLayout.reset();
    composed.reset();
}
