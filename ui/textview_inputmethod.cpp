// The input method: the pre-edit text shown at the caret, commits, and the
// answers to its questions about the text around the caret.
#include "textview_p.h"

#include "advancecache.h"
#include "codec.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QTextCharFormat>
#include <algorithm>

using namespace tv;

std::unique_ptr<QTextLayout> TextView::Impl::shapePreedit(int from, int to) const
{
    auto layout = std::make_unique<QTextLayout>(preeditText.mid(from, to - from), advances->layoutFont());
    // Underlined in the text's colour, so that it never reads as selected
    // text; the input method's own formats go over that.
    QTextCharFormat composing;
    composing.setForeground(q->palette().color(QPalette::Text));
    composing.setFontUnderline(true);
    composing.setUnderlineColor(q->palette().color(QPalette::Text));
    QList<QTextLayout::FormatRange> formats{{0, to - from, composing}};
    for (const auto& a : preeditAttributes)
        if (a.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat f = a.value.value<QTextFormat>().toCharFormat();
            const int start = std::max(a.start, from), end = std::min(a.start + a.length, to);
            if (f.isValid() && start < end)
                formats.append({start - from, end - start, f});
        }
    layout->setFormats(formats);
    layOutUnwrapped(*layout);
    return layout;
}

// Returns the composition built from the current pre-edit, building it only when no cached one
// exists. It returns null when there is no pre-edit or when unwrapped() holds. Each code point is
// converted to buffer bytes on its own, and byteOf records the byte offset at which every UTF-16
// unit starts. The model then wraps the text as if those bytes had been inserted at the caret.
TextView::Impl::Composed* TextView::Impl::composition()
{
    if (preeditText.isEmpty() || unwrapped())
        return nullptr;
    if (composed)
        return composed.get();
    auto c = std::make_unique<Composed>();
    c->at = caret;
    Bytes bytes;
    for (qsizetype i = 0; i < preeditText.size();) {
        // A high surrogate followed by another unit is taken as a pair, and both units get the
        // same byteOf entry; a high surrogate at the very end counts as one unit.
        const qsizetype n = preeditText[i].isHighSurrogate() && i + 1 < preeditText.size() ? 2 : 1;
        for (qsizetype k = 0; k < n; ++k)
            c->byteOf.push_back(bytes.size());
        Bytes one = buffer->fromUnicode(preeditText.mid(i, n).toStdU16String());
        // A line break would end the line: it wraps as a space would.
        std::replace_if(one.begin(), one.end(), [](char b) { return b == '\n' || b == '\r'; }, ' ');
        bytes += one;
        i += n;
    }
    // A closing entry holds the total length. For example, the pre-edit "你a" in UTF-8 gives byteOf
    // {0, 3, 4}.
    c->byteOf.push_back(bytes.size());
    c->lines = model->wrapWithInserted(caret, bytes);
    // Each wrapped row gets one layout slot, which composedLayout fills the first time the row is
    // asked for.
    c->layouts.resize(c->lines.starts.size());
    composed = std::move(c);
    return composed.get();
}

std::optional<TextView::Impl::ComposedRows> TextView::Impl::composedRows()
{
    const Composed* c = composition();
    if (!c)
        return std::nullopt;
    const WrapModel::Inserted& l = c->lines;
    ComposedRows r;
    r.first = model->displayLineAt(l.from);
    // std::max keeps this on the line at l.from when the inserted range is empty, so l.to - 1
    // never falls before l.from.
    r.replaced = model->displayLineAt(std::max(l.from, l.to - 1)) - r.first + 1;
    r.shown = l.starts.size();
    return r;
}

// The caller must know a composition exists, because the result of composition() is dereferenced.
// A row's range is in the text as it would be with the composition inserted at c.at, and the last
// row ends at c.lines.to plus the composition's length.
std::shared_ptr<LineLayout> TextView::Impl::composedLayout(std::size_t k)
{
    Composed& c = *composition();
    if (c.layouts[k])
        return c.layouts[k];
    const std::vector<std::size_t>& starts = c.lines.starts;
    const std::size_t from = starts[k], to = k + 1 < starts.size() ? starts[k + 1] : c.lines.to + c.bytes();
    // The piece of the composition this row shows, if any.
    const std::size_t b0 = std::clamp(from, c.at, c.at + c.bytes()) - c.at;
    const std::size_t b1 = std::clamp(to, c.at, c.at + c.bytes()) - c.at;
    // Maps a byte offset within the composition back to a UTF-16 index in the pre-edit. With
    // byteOf {0, 3, 4}, byte 3 gives unit 1.
    const auto unitOf = [&](std::size_t b) { return int(std::lower_bound(c.byteOf.begin(), c.byteOf.end(), b) - c.byteOf.begin()); };
    if (b0 == b1) {
        // A row that holds none of the composition is laid out from the stored text alone.
        c.layouts[k] = layoutOf(SIZE_MAX, c.textOffset(from), c.textOffset(to), 0);
    } else {
        const int p0 = unitOf(b0), p1 = unitOf(b1);
        c.layouts[k] = shapeLine(store(), c.textOffset(from), c.textOffset(to), 0, *advances, shapePreedit(p0, p1), c.at, tabStop);
        // Records where this row's slice starts in the pre-edit, so that pre-edit positions can be
        // matched to this layout.
        c.layouts[k]->preeditFrom = p0;
    }
    return c.layouts[k];
}

std::size_t TextView::Impl::composedCursorRow()
{
    const Composed& c = *composition();
    // The pre-edit cursor is clamped to [0, size] before it indexes byteOf, which has one more
    // entry than the pre-edit has units.
    const std::size_t v = c.at + c.byteOf[std::size_t(std::clamp(preeditCursor, 0, int(preeditText.size())))];
    const std::vector<std::size_t>& starts = c.lines.starts;
    // The result is the last row that starts at or before v. With starts {100, 140} and v = 150,
    // upper_bound gives 2, so the row is 1.
    return std::size_t(std::upper_bound(starts.begin(), starts.end(), v) - starts.begin()) - 1;
}

// Decodes the bytes [from, to) one character at a time. byteAt gives, for each UTF-16 unit, the
// offset of the character it belongs to, and ends with one entry for to. Reading kLookahead bytes
// past to lets a character that starts before to be decoded whole. For example, "a中" in UTF-8
// starting at byte 10 gives byteAt {10, 11, 14}.
TextView::Impl::Decoded TextView::Impl::decode(std::size_t from, std::size_t to) const
{
    Decoded out;
    const std::string bytes = store().bytes(from, to - from + kLookahead);
    const UnitStops stops = UnitStops::of(store(), from, bytes.size());
    const std::size_t n = to - from;
    for (std::size_t i = 0; i < n;) {
        const codec::Char c = unitstops::decodeOne(bytes.data() + i, bytes.size() - i, from + i, stops);
        // Code points for which boxed::isBoxed holds reach the input method as U+FFFD.
        const char32_t cp = boxed::isBoxed(c.cp) ? U'\uFFFD' : c.cp;
        const char32_t one[] = {cp};
        const QString s = QString::fromUcs4(one, 1);
        out.text += s;
        for (qsizetype k = 0; k < s.size(); ++k)
            out.byteAt.push_back(from + i);
        i += c.length;
    }
    out.byteAt.push_back(to);
    return out;
}

// A unit boundary at or before offset from which decoding may start.
std::size_t TextView::Impl::syncBefore(std::size_t offset) const { return model->syncPoint(offset); }

// About kSurroundingChars characters on each side of the caret.
TextView::Impl::Decoded TextView::Impl::surrounding()
{
    // Bytes enough for that many characters of up to four bytes each.
    const std::size_t span = std::size_t(kSurroundingChars) * 4;
    // The window starts at a sync point so that decoding begins on a unit boundary. When the caret
    // is within span of the start, the window starts at 0.
    const std::size_t from = syncBefore(caret > span ? caret - span : 0);
    Decoded w = decode(from, std::min(store().size(), caret + span));
    // at is the index of the first unit whose character starts at or after the caret.
    const qsizetype at = std::lower_bound(w.byteAt.begin(), w.byteAt.end(), caret) - w.byteAt.begin();
    qsizetype first = std::max<qsizetype>(0, at - kSurroundingChars);
    qsizetype last = std::min<qsizetype>(w.text.size(), at + kSurroundingChars);
    // These steps keep the window from starting or ending between the two halves of a surrogate
    // pair.
    if (first > 0 && w.text[first].isLowSurrogate())
        ++first;
    if (last < w.text.size() && w.text[last].isLowSurrogate())
        ++last;
    Decoded out;
    out.text = w.text.mid(first, last - first);
    // byteAt is kept one entry longer than text, so it also holds the offset just after the last
    // unit.
    out.byteAt.assign(w.byteAt.begin() + first, w.byteAt.begin() + last + 1);
    return out;
}

bool TextView::composing() const { return !d->preeditText.isEmpty(); }

// Drops all pre-edit state and the cached composition and layouts. Scroll bars are then updated
// and the view repainted, since the composition may have changed how many rows the view shows.
void TextView::Impl::clearPreedit()
{
    preeditText.clear();
    preeditAttributes.clear();
    preeditCursor = 0;
    preeditCursorVisible = true;
    preeditLayout.reset();
    composed.reset();
    updateScrollBars();
    q->viewport()->update();
}

void TextView::endComposition()
{
    if (!composing())
        return;
    d->clearPreedit();
    if (!hasFocus())
        return;
    // Some input methods answer a reset by committing their raw pre-edit
    // (pinyin letters and spaces): the composition was abandoned, not
    // finished, so that is dropped.
    d->endingComposition = true;
    // While the flag is set, inputMethodEvent accepts and drops every event, so nothing the input
    // method sends in answer to reset() reaches the buffer.
    QGuiApplication::inputMethod()->reset();
    d->endingComposition = false;
}

void TextView::inputMethodEvent(QInputMethodEvent* e)
{
    if (d->endingComposition) {
        e->accept();
        return;
    }
    d->pauseBackgroundLayout();
    // A replacement length with an empty commit string still counts as a commit, and deletes the
    // replaced text.
    const bool commit = !e->commitString().isEmpty() || e->replacementLength() > 0;
    if (commit) {
        std::size_t from = selectionStart(), to = selectionEnd();
        // With no replacement range, the commit replaces the selection. Otherwise the range is
        // given in UTF-16 units relative to the caret. For example, with the caret at unit 10 of
        // the window, a start of -2 and a length of 2 give units 8 to 10, and byteAt turns those
        // into bytes.
        if (e->replacementStart() != 0 || e->replacementLength() > 0) {
            // The replacement counts UTF-16 units from the caret.
            const Impl::Decoded w = d->surrounding();
            const qsizetype at = std::lower_bound(w.byteAt.begin(), w.byteAt.end(), d->caret) - w.byteAt.begin();
            const qsizetype a = std::clamp<qsizetype>(at + e->replacementStart(), 0, w.text.size());
            const qsizetype b = std::clamp<qsizetype>(a + e->replacementLength(), 0, w.text.size());
            from = w.byteAt[std::size_t(a)];
            to = w.byteAt[std::size_t(b)];
        }
        // The text committed takes the composition's place.
        d->preeditText.clear();
        d->composed.reset();
        d->preeditLayout.reset();
        d->replace(from, to, d->buffer->fromUnicode(e->commitString().toStdU16String(), lineBreakBytes(d->buffer->lineBreak())));
    }
    d->preeditText = e->preeditString();
    d->preeditAttributes = e->attributes();
    // By default the pre-edit cursor sits at the end; a Cursor attribute moves it, and a length of
    // 0 hides it.
    d->preeditCursor = int(d->preeditText.size());
    d->preeditCursorVisible = true;
    for (const auto& a : e->attributes())
        if (a.type == QInputMethodEvent::Cursor) {
            d->preeditCursor = a.start;
            d->preeditCursorVisible = a.length > 0;
        }
    d->preeditLayout.reset();
    d->composed.reset();
    e->accept();
    d->updateScrollBars();
    // A composition that wraps onto a line below the view brings it in.
    if (d->composition())
        ensureCaretVisible();
    viewport()->update();
    if (!commit && hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

// Most positions are given as indexes into the decoded window around the caret, not as offsets in
// the document. ImAbsolutePosition is the exception: it is the caret's byte offset.
QVariant TextView::inputMethodQuery(Qt::InputMethodQuery q) const
{
    const QPoint offset = viewport()->pos();
    switch (q) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        return caretRect().translated(offset);
    case Qt::ImAnchorRectangle: {
        const QRect r = unitRect(d->anchor);
        return QRect(r.topLeft() + offset, QSize(1, r.height()));
    }
    case Qt::ImFont:
        return font();
    case Qt::ImHints:
        return int(inputMethodHints() | Qt::ImhMultiLine);
    case Qt::ImMaximumTextLength:
        return QVariant();  // no limit
    case Qt::ImAbsolutePosition:
        return qlonglong(d->caret);
    case Qt::ImCurrentSelection: {
        // The current selection is decoded only up to kSurroundingChars × 8 bytes. When the
        // selection is cut short, the end goes through snap before decoding.
        const std::size_t span = std::size_t(kSurroundingChars) * 8;
        const std::size_t from = selectionStart(), to = std::min(selectionEnd(), from + span);
        return d->decode(from, to == selectionEnd() ? to : d->snap(to)).text;
    }
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
    case Qt::ImSurroundingText:
    case Qt::ImTextBeforeCursor:
    case Qt::ImTextAfterCursor: {
        const Impl::Decoded w = d->surrounding();
        const auto indexOf = [&](std::size_t byte) {
            // The offset is clamped into the window first, so an anchor outside the window maps to
            // the window's first or last index.
            byte = std::clamp(byte, w.byteAt.front(), w.byteAt.back());
            return int(std::lower_bound(w.byteAt.begin(), w.byteAt.end(), byte) - w.byteAt.begin());
        };
        const int at = indexOf(d->caret);
        if (q == Qt::ImCursorPosition)
            return at;
        if (q == Qt::ImAnchorPosition)
            return indexOf(d->anchor);
        if (q == Qt::ImTextBeforeCursor)
            return w.text.left(at);
        if (q == Qt::ImTextAfterCursor)
            return w.text.mid(at);
        return w.text;
    }
    default:
        return QAbstractScrollArea::inputMethodQuery(q);
    }
}
