// The widget: its events, its scroll bars, the caret and the selection it
// keeps, edits, and the layout of waiting lines in the background. The rest
// of the view is in the files textview_p.h lists.
#include "textview_p.h"

#include "advancecache.h"
#include "codec.h"
#include "linebreak.h"
#include "textaccess.h"

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <algorithm>
#include <cmath>

using namespace tv;

// ---- setting up -------------------------------------------------------------

TextView::TextView(TextBuffer* buffer, QWidget* parent) : QAbstractScrollArea(parent), d(std::make_unique<Impl>(this, buffer))
{
    installTextAccess();
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(1);
    d->advances = AdvanceCache::forFont(font());
    d->connectBuffer();
    d->rebuildModel();
    // Scrolling moves the caret on screen: the input method's window follows.
    const auto scrolled = [this] {
        viewport()->update();
        // A drag or a click on the scroll bar is answered before the next
        // slice of background layout, as keys and the wheel are.
        d->pauseBackgroundLayout();
        if (hasFocus())
            QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImAnchorRectangle);
    };
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, scrolled);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, scrolled);
}

// The buffer of its own retires as the view goes: nothing may answer that.
TextView::~TextView() { QObject::disconnect(d->buffer, nullptr, this, nullptr); }

void TextView::setMatchFinder(MatchFinder finder)
{
    d->matchFinder = std::move(finder);
    d->matches.known = false;
    d->matches.list.clear();
    viewport()->update();
}

const TextView::Matches& TextView::shownMatches() const { return d->matches.list; }

const TextView::Matches& TextView::Impl::matchesIn(std::size_t from, std::size_t to)
{
    if (!matches.known || matches.revision != store().revision() || matches.from != from || matches.to != to) {
        matches.list.clear();
        matchFinder(from, to, matches.list);
        matches = {std::move(matches.list), store().revision(), from, to, true};
    }
    return matches.list;
}

// As the toolkit's text layouts space lines: ascent and descent, and the
// font's leading where it adds room (some fonts give a negative one, which
// would make lines overlap).
int TextView::Impl::lineHeight() const
{
    const QFontMetricsF m(q->font());
    return std::max(1, int(std::ceil(m.ascent() + m.descent() + std::max<qreal>(0, m.leading()))));
}

double TextView::Impl::wrapWidth() const
{
    int width = q->viewport()->width();
    // A text too long for any screen gets the vertical scroll bar, which
    // narrows the viewport once the lines are counted: wrapping at the
    // narrower width from the start spares laying the text out twice.
    const QScrollBar* bar = q->verticalScrollBar();
    if (!bar->isVisible() && q->verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded &&
        store().size() > kSurelyScrolls)
        width -= bar->sizeHint().width();
    return std::max(1, width - kMargin - kRightMargin);
}

double TextView::Impl::targetWidth() const { return wrap && q->isVisible() ? wrapWidth() : 0; }

void TextView::Impl::followWidth()
{
    // Hidden, the lines keep the width they were laid out at: a tab
    // shown again at the same width has nothing to do.
    if (!q->isVisible())
        return;
    if (model->width() != targetWidth())
        rewrap(targetWidth());
    else
        updateScrollBars();
}

int TextView::Impl::visibleLines() const { return std::max(1, (q->viewport()->height() - kMargin) / lineHeight()); }
std::size_t TextView::Impl::top() const { return std::size_t(q->verticalScrollBar()->value()); }
int TextView::Impl::scrollX() const { return q->horizontalScrollBar()->value(); }

void TextView::Impl::pauseBackgroundLayout()
{
    if (layoutTimer.isActive()) {
        layoutTimer.start(kLayoutPauseMs, q);
        model->holdHelper();
    }
}

void TextView::Impl::connectBuffer()
{
    connect(buffer, &TextBuffer::changed, q, [this](std::size_t o, std::size_t r, std::size_t i) { onChanged(o, r, i); });
    connect(buffer, &TextBuffer::loaded, q, [this] {
        caret = anchor = shownCaret = shownAnchor = 0;
        rebuildModel();
        q->verticalScrollBar()->setValue(0);
        q->horizontalScrollBar()->setValue(0);
        caretChanged();
    });
    connect(buffer, &TextBuffer::retiring, q, [this] {
        QObject::disconnect(buffer, nullptr, q, nullptr);
        buffer = &own;
        caret = anchor = shownCaret = shownAnchor = 0;
        connectBuffer();
        rebuildModel();
        caretChanged();
    });
}

double TextView::Impl::advance(char32_t cp) { return advances->advance(cp); }

void TextView::Impl::rebuildModel()
{
    layouts.clear();
    preeditLayout.reset();
    composed.reset();
    widest = 0;
    model = std::make_unique<WrapModel>(
        store(), [this](char32_t cp) { return advance(cp); }, 0);
    // Set up unwrapped, which walks nothing, so the text is walked once.
    model->setTabStop(tabStop);
    if (targetWidth() > 0)
        model->setWidth(targetWidth());
    updateScrollBars();
    q->viewport()->update();
}

void TextView::Impl::layOutSlice()
{
    // A hidden view goes on when it is shown again.
    if (!q->isVisible()) {
        layoutTimer.stop();
        return;
    }
    // A slice short enough that a key pressed meanwhile waits unnoticed.
    constexpr std::size_t kSliceBytes = 256 * 1024;
    constexpr int kSliceMs = 4;
    const WrapModel::DisplayLine shown = rowLine(top());
    QElapsedTimer spent;
    spent.start();
    // The lines from the top on first: laying them out moves nothing on
    // screen.
    while (!model->layOutSome(kSliceBytes, shown.logicalLine) && spent.elapsed() < kSliceMs) {
    }
    keepTop(shown.start);
    if (layoutTimer.isActive())
        layoutTimer.start(0, q);  // after a pause, slice follows slice again
}

void TextView::Impl::completeLayout()
{
    if (model->isComplete())
        return;
    const std::size_t anchor = rowLine(top()).start;
    model->complete();
    keepTop(anchor);
}

void TextView::Impl::keepTop(std::size_t anchor)
{
    updateScrollBars();
    const std::size_t index = displayIndexOf(anchor);
    if (index != top()) {
        // The same line stays at the top: nothing on screen moves, so the
        // scroll bar alone learns of it.
        const QSignalBlocker quiet(q->verticalScrollBar());
        q->verticalScrollBar()->setValue(int(index));
    }
}

void TextView::Impl::rewrap(const std::function<void()>& relayout)
{
    const std::size_t topOffset = rowLine(top()).start;
    relayout();
    layouts.clear();
    preeditLayout.reset();
    composed.reset();
    widest = 0;
    updateScrollBars();
    q->verticalScrollBar()->setValue(int(displayIndexOf(topOffset)));
    q->viewport()->update();
}

void TextView::Impl::fontChanged()
{
    advances = AdvanceCache::forFont(q->font());
    rewrap([this] {
        if (targetWidth() == 0)
            model->setWidth(0);
        // The wrap width follows the font only through the viewport.
        model->setAdvance([this](char32_t cp) { return advance(cp); });
    });
}

TextBuffer* TextView::buffer() const { return d->buffer; }
bool TextView::wrapping() const { return d->wrap; }

void TextView::setWrapping(bool on)
{
    if (on == d->wrap)
        return;
    d->wrap = on;
    d->rewrap(d->targetWidth());
    ensureCaretVisible();
}

double TextView::wrapWidth() const { return d->wrap ? d->model->width() : 0; }

bool TextView::overwriteMode() const { return d->overwrite; }

void TextView::setOverwriteMode(bool on)
{
    if (on == d->overwrite)
        return;
    d->overwrite = on;
    viewport()->update();
    emit overwriteModeChanged(on);
}

double TextView::tabStopDistance() const { return d->tabStop; }

void TextView::setTabStopDistance(double pixels)
{
    pixels = std::max(1.0, pixels);
    if (pixels == d->tabStop)
        return;
    d->tabStop = pixels;
    d->rewrap([this] { d->model->setTabStop(d->tabStop); });
}

bool TextView::isLaidOut() const { return d->model->isComplete(); }

// Asked from outside, display lines are those of the whole text laid out.
std::size_t TextView::displayLineCount() const
{
    d->completeLayout();
    return d->rowCount();
}

WrapModel::DisplayLine TextView::displayLine(std::size_t index) const
{
    d->completeLayout();
    return d->rowLine(index);
}

std::vector<WrapModel::DisplayLine> TextView::displayLines() const
{
    d->completeLayout();
    return d->rowLines();
}

WrapModel::DisplayLine TextView::displayLineHolding(std::size_t offset) const
{
    const std::size_t countBefore = d->rowCount();
    const std::size_t anchor = d->rowLine(d->top()).start;
    const WrapModel::DisplayLine line = d->rowLine(d->displayIndexOf(offset));
    if (d->rowCount() != countBefore)
        d->keepTop(anchor);
    return line;
}

// ---- the caret and the selection --------------------------------------------

std::size_t TextView::caret() const { return d->caret; }
std::size_t TextView::anchor() const { return d->anchor; }
std::size_t TextView::selectionStart() const { return std::min(d->caret, d->anchor); }
std::size_t TextView::selectionEnd() const { return std::max(d->caret, d->anchor); }
bool TextView::hasSelection() const { return d->caret != d->anchor; }

void TextView::setSelection(std::size_t anchor, std::size_t caret)
{
    d->setSelection(d->snap(anchor), d->snap(caret));
    ensureCaretVisible();
}

void TextView::selectAll()
{
    d->setSelection(0, d->store().size());
    d->updatePrimary();
}

Bytes TextView::selectedBytes() const { return d->store().bytes(selectionStart(), selectionEnd() - selectionStart()); }

void TextView::Impl::setSelection(std::size_t a, std::size_t c)
{
    if (a == anchor && c == caret)
        return;
    anchor = a;
    caret = c;
    caretAtLineEnd = false;
    buffer->markStepBoundary();
    caretChanged();
}

void TextView::Impl::setCaret(std::size_t pos, bool keepAnchor, bool markBoundary)
{
    const std::size_t a = keepAnchor ? anchor : pos;
    if (pos == caret && a == anchor)
        return;
    caret = pos;
    anchor = a;
    if (markBoundary)
        buffer->markStepBoundary();
    caretChanged();
}

void TextView::Impl::updateRows(std::size_t first, std::size_t last)
{
    const std::size_t t = top();
    if (last < t)
        return;
    first = std::max(first, t);
    const std::size_t rows = std::size_t(q->viewport()->height() / lineHeight() + 2);
    if (first - t > rows)
        return;
    last = std::min(last, t + rows);
    const int h = lineHeight();
    q->viewport()->update(QRect(0, kMargin + int(first - t) * h, q->viewport()->width(), int(last - first + 1) * h));
}

void TextView::Impl::updateAround(std::size_t from, std::size_t to)
{
    const std::size_t first = displayIndexOf(from);
    updateRows(first > 0 ? first - 1 : 0, displayIndexOf(to));
}

void TextView::Impl::caretChanged()
{
    restartBlink();
    // What changes on screen: the caret's old and new lines, or every line
    // between the old and new ends of a selection. An offset at a wrapped
    // line's end may show on either of two lines: both are repainted.
    if (caret == anchor && shownCaret == shownAnchor) {
        updateAround(shownCaret, shownCaret);
        updateAround(caret, caret);
    } else {
        updateAround(std::min({caret, anchor, shownCaret, shownAnchor}), std::max({caret, anchor, shownCaret, shownAnchor}));
    }
    shownCaret = caret;
    shownAnchor = anchor;
    // A composition goes with the caret.
    if (composed && composed->at != caret) {
        composed.reset();
        q->viewport()->update();
    }
    if (q->hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    emit q->caretMoved();
}

void TextView::Impl::restartBlink()
{
    caretShown = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (q->hasFocus() && flash > 0)
        blinkTimer.start(flash / 2, q);
    else
        blinkTimer.stop();
}

void TextView::ensureCaretVisible()
{
    const std::size_t visible = std::size_t(d->visibleLines());
    // The lines a screen around the caret are laid out first: laid out
    // later, lines between the top and the caret would push it off screen.
    const std::size_t line = d->store().lineOfOffset(d->caret);
    d->model->layOutLines(line > visible ? line - visible : 0, line + visible + 1);
    d->updateScrollBars();
    const std::size_t index = d->caretIndex();
    QScrollBar* v = verticalScrollBar();
    if (index < d->top())
        v->setValue(int(index));
    else if (index >= d->top() + visible)
        v->setValue(int(index - visible + 1));
    if (d->wrap)
        return;
    const double x = d->layoutAround(d->caret)->xOf(d->caret);
    QScrollBar* h = horizontalScrollBar();
    const int room = viewport()->width() - kMargin - kRightMargin;
    if (x < h->value()) {
        h->setValue(int(x));
    } else if (x > h->value() + room) {
        // The scroll bar may not know this line's width yet.
        d->widest = std::max(d->widest, x);
        d->updateScrollBars();
        h->setValue(int(std::ceil(x)) - room);
    }
}

void TextView::centreCaret()
{
    ensureCaretVisible();
    const int index = int(d->caretIndex());
    verticalScrollBar()->setValue(std::max(0, index - d->visibleLines() / 2));
}

void TextView::Impl::updateScrollBars()
{
    const std::size_t count = rowCount();
    const int visible = visibleLines();
    QScrollBar* v = q->verticalScrollBar();
    v->setRange(0, int(std::min<std::size_t>(INT_MAX, count > std::size_t(visible) ? count - std::size_t(visible) : 0)));
    v->setPageStep(visible);
    QScrollBar* h = q->horizontalScrollBar();
    const int room = q->viewport()->width() - kMargin - kRightMargin;
    h->setRange(0, wrap ? 0 : std::max(0, int(std::ceil(widest)) - room));
    h->setPageStep(std::max(1, room));
    h->setSingleStep(std::max(1, QFontMetrics(q->font()).averageCharWidth() * 2));
    if (model->isComplete())
        layoutTimer.stop();
    else if (!layoutTimer.isActive() && q->isVisible() && !layoutAfterPaint)
        layoutTimer.start(0, q);
}

// ---- edits ------------------------------------------------------------------

void TextView::Impl::onChanged(std::size_t offset, std::size_t removed, std::size_t inserted)
{
    const std::size_t displayLinesBefore = model->displayLineCount();
    model->edited(offset, removed, inserted);
    shiftLayouts(offset, removed, inserted);
    lastEditEnd = offset + inserted;
    // Positions after the edit move with their text; those inside it go to
    // its end.
    const auto follow = [&](std::size_t p) {
        if (p >= offset + removed)
            return p + inserted - removed;
        return p > offset ? offset + inserted : p;
    };
    const std::size_t wasCaret = caret, wasAnchor = anchor;
    caret = follow(caret);
    anchor = follow(anchor);
    shownCaret = follow(shownCaret);
    shownAnchor = follow(shownAnchor);
    caretAtLineEnd = false;
    // The edited lines change; the lines after them move only when the
    // number of display lines changed.
    const std::size_t first = model->firstDisplayLine(store().lineOfOffset(offset));
    const std::size_t lastLine = store().lineOfOffset(offset + inserted);
    if (!preeditText.isEmpty())
        q->viewport()->update();  // a composition's lines stand among them
    else if (model->displayLineCount() == displayLinesBefore)
        updateRows(first, model->firstDisplayLine(lastLine + 1));
    else
        updateRows(first, SIZE_MAX);
    updateScrollBars();
    // An edit before the caret moves it in its text (its line and column)
    // even when its offset stays.
    if (caret != wasCaret || anchor != wasAnchor || offset < std::max(wasCaret, wasAnchor))
        caretChanged();
    else
        restartBlink();
}

void TextView::Impl::replace(std::size_t from, std::size_t to, std::string_view bytes)
{
    buffer->replace(from, to - from, bytes);
    const std::size_t at = from + bytes.size();
    setCaret(at, false, false);
    goalX = -1;
    q->ensureCaretVisible();
}

void TextView::insertBytes(std::string_view bytes)
{
    d->replace(selectionStart(), selectionEnd(), bytes);
}

void TextView::Impl::typeText(const QString& text)
{
    const Bytes bytes = buffer->fromUnicode(text.toStdU16String());
    std::size_t from = std::min(caret, anchor), to = std::max(caret, anchor);
    if (overwrite && from == to) {
        // One unit of the line gives way per character typed; the line
        // break does not.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i].isLowSurrogate())
                continue;
            const auto here = layoutAround(to);
            const std::size_t next = nextUnit(to);
            if ((to >= here->contentEnd && here->hasBreak()) || next == to)
                break;
            to = next;
        }
    }
    replace(from, to, bytes);
}

void TextView::undo()
{
    if (d->buffer->undo())
        d->setCaret(d->lastEditEnd, false, false);
    ensureCaretVisible();
}

void TextView::redo()
{
    if (d->buffer->redo())
        d->setCaret(d->lastEditEnd, false, false);
    ensureCaretVisible();
}

// ---- events -----------------------------------------------------------------

bool TextView::event(QEvent* e)
{
    // The view's own keys are its own: a window shortcut on one would take
    // it away unseen. Those that yield go to the window's command of the
    // same name.
    if (e->type() == QEvent::ShortcutOverride) {
        if (d->claims(static_cast<QKeyEvent*>(e))) {
            e->accept();
            return true;
        }
        e->ignore();
        return false;
    }
    if (e->type() == QEvent::Show) {
        d->layoutAfterPaint = true;
        d->followWidth();
        d->layoutTimer.stop();
    } else if (e->type() == QEvent::Hide) {
        // A tab not on display costs nothing, its helper thread included.
        d->model->holdHelper();
    }
    return QAbstractScrollArea::event(e);
}

void TextView::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    d->followWidth();
}

void TextView::changeEvent(QEvent* e)
{
    QAbstractScrollArea::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        d->fontChanged();
    else if (e->type() == QEvent::PaletteChange)
        viewport()->update();
}

void TextView::focusInEvent(QFocusEvent* e)
{
    QAbstractScrollArea::focusInEvent(e);
    d->restartBlink();
    viewport()->update();
}

void TextView::focusOutEvent(QFocusEvent* e)
{
    QAbstractScrollArea::focusOutEvent(e);
    // The toolkit has reset the input method by now; its pre-edit is gone.
    if (e->reason() != Qt::PopupFocusReason)
        d->clearPreedit();
    d->blinkTimer.stop();
    d->caretShown = false;
    viewport()->update();
}

void TextView::timerEvent(QTimerEvent* e)
{
    if (e->timerId() == d->blinkTimer.timerId()) {
        d->caretShown = !d->caretShown;
        viewport()->update(caretRect().adjusted(-1, 0, 1, 0));
    } else if (e->timerId() == d->layoutTimer.timerId()) {
        d->layOutSlice();
    } else if (e->timerId() == d->tripleClickTimer.timerId()) {
        d->tripleClickTimer.stop();
    } else if (e->timerId() == d->autoScrollTimer.timerId()) {
        const QPoint p = d->lastMousePos;
        const QRect r = viewport()->rect();
        QScrollBar* v = verticalScrollBar();
        if (p.y() < r.top())
            v->setValue(v->value() - 1);
        else if (p.y() > r.bottom())
            v->setValue(v->value() + 1);
        QScrollBar* h = horizontalScrollBar();
        if (p.x() < r.left())
            h->setValue(h->value() - h->singleStep());
        else if (p.x() > r.right())
            h->setValue(h->value() + h->singleStep());
        d->dragTo(offsetAt(p));
    } else {
        QAbstractScrollArea::timerEvent(e);
    }
}

void TextView::wheelEvent(QWheelEvent* e)
{
    d->pauseBackgroundLayout();
    // Ctrl with the wheel zooms the window: leave it to the window.
    if (e->modifiers() & Qt::ControlModifier) {
        e->ignore();
        return;
    }
    QAbstractScrollArea::wheelEvent(e);
}

// Tab types a tab: it does not move the focus.
bool TextView::focusNextPrevChild(bool) { return false; }

void TextView::contextMenuEvent(QContextMenuEvent* e) { emit rightButtonDown(e->globalPos()); }

void TextView::paintEvent(QPaintEvent* e)
{
    QPainter p(viewport());
    paintBackground(p, e->rect(), palette());
    const int h = d->lineHeight();
    const std::size_t first = d->top() + std::size_t(std::max(0, (e->rect().top() - kMargin) / h));
    const std::size_t last = d->top() + std::size_t(std::max(0, (e->rect().bottom() - kMargin) / h)) + 1;
    // The lines drawn are laid out first, which may add display lines after
    // each: the count is asked again for each, and the caret's display line
    // after all of them.
    const std::size_t countBefore = d->rowCount();
    if (first < countBefore) {
        const std::size_t firstLine = d->rowLine(first).logicalLine;
        d->model->layOutLines(firstLine, firstLine + (last - first));
    }
    std::size_t end = first;
    for (; end < last && end < d->rowCount(); ++end)
        d->rowLine(end);
    const std::size_t caretIndex = d->caretIndex();
    const double widestBefore = d->widest;
    LineStyle style{palette(), h, QFontMetricsF(font()).horizontalAdvance(u' '), *d->advances};
    if (d->matchFinder && first < end)
        style.matches = &d->matchesIn(d->layoutAt(first)->start, d->layoutAt(end - 1)->end);
    for (std::size_t i = first; i < end; ++i) {
        const auto l = d->layoutAt(i);
        if (!d->wrap) {
            const WrapModel::DisplayLine dl = d->rowLine(i);
            d->widest = std::max(d->widest, d->isLong(dl) ? d->model->lineWidth(dl.logicalLine) : l->width());
        }
        const QPointF origin(kMargin - d->scrollX(), kMargin + double(i - d->top()) * h);
        CaretMark caret;
        // A composition replaces the selection when it commits; until then
        // the selection is not drawn, so the two never read as one block.
        const bool composing = !d->preeditText.isEmpty();
        if (i == caretIndex && d->caretShown && hasFocus() && !(composing && !d->preeditCursorVisible)) {
            caret.rect = caretRect();
            caret.shown = true;
            caret.halfTone = d->overwrite && !composing;
        }
        paintLine(p, *l, origin, style, composing ? 0 : selectionStart(), composing ? 0 : selectionEnd(), caret);
    }
    if (d->dropCaret != SIZE_MAX && d->dropCaret <= d->store().size()) {
        const QRect r = unitRect(d->dropCaret);
        p.fillRect(QRect(r.topLeft(), QSize(1, r.height())), palette().color(QPalette::Text));
    }
    if ((!d->wrap && d->widest > widestBefore) || d->rowCount() != countBefore)
        QMetaObject::invokeMethod(this, [this] { d->updateScrollBars(); }, Qt::QueuedConnection);
    if (d->layoutAfterPaint) {
        d->layoutAfterPaint = false;
        if (!d->model->isComplete())
            d->layoutTimer.start(d->shownBefore ? kLayoutPauseMs : 0, this);
        d->shownBefore = true;
    }
}
