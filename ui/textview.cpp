#include "textview.h"

#include "advancecache.h"
#include "codec.h"
#include "drops.h"
#include "linebreak.h"
#include "textaccess.h"

#include <QApplication>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QClipboard>
#include <QDrag>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Room around the text, as the old editor's document margin; on the right
// also room for glyph ink that passes its advance and for the caret.
constexpr int kMargin = 4;
constexpr int kRightMargin = 4;
// The longest character in bytes, less one: decoding needs this much ahead.
constexpr std::size_t kLookahead = 3;
// Laid-out display lines kept: a few screens' worth.
constexpr std::size_t kLayoutCacheSize = 300;
// Characters an input method sees on each side of the caret.
constexpr int kSurroundingChars = 500;
constexpr double kTabStop = 80;  // pixels, as the old editor's default
// A text this long never fits on one screen.
constexpr std::size_t kSurelyScrolls = 1 << 20;
// How long background layout waits after a key, a click or a tab shown.
constexpr int kLayoutPauseMs = 30;
// Wrap off, a line longer than this is laid out only in stretches between
// the wrap model's checkpoints (which come about every 2 KB).
constexpr std::size_t kLongLine = 8 * 1024;
// Bytes past a checkpoint within which the next one is sure to be.
constexpr std::size_t kCheckpointReach = 2 * 2048 + 8;
// Bytes kept laid out on each side of an offset moved from.
constexpr std::size_t kRoom = 512;
// A box stands in for its unit in the text the boundary finders read.
constexpr char16_t kBoxChar = 0xFFFC;

// The exact bytes of a copy, for a paste back into the program.
const QString kBytesMime = QStringLiteral("application/x-qirun-bytes");

enum class Kind : std::uint8_t { Text, Box, Tab, Break };

// Finding a unit's x in a shaped run costs time linear in its place there,
// so long runs are cut: where shaping cannot join the neighbours (simple
// Latin and CJK characters) once a run has kSoftRun units, and before
// anything but a combining character once it has kHardRun.
constexpr std::size_t kSoftRun = 128;
constexpr std::size_t kHardRun = 1024;

bool standsAlone(char32_t cp)
{
    return (cp >= 0x20 && cp < 0x300) || (cp >= 0x3000 && cp < 0xA000) || (cp >= 0xAC00 && cp < 0xD7B0) ||
           (cp >= 0xF900 && cp < 0xFB00) || (cp >= 0xFF00 && cp < 0xFFF0) || (cp >= 0x20000 && cp < 0x40000);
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

// One unit of a laid-out line: where its bytes start, where its UTF-16 form
// starts in the line's text, and where it is drawn.
struct Unit {
    std::size_t byte;
    int u16;
    double x;
    char32_t cp;
    Kind kind;
};

// The text other programs get: placeholders of bytes that are no character
// become U+FFFD; a CR alone stays a CR.
QString textForOthers(std::string_view bytes)
{
    std::u16string s = codec::decode(bytes, true);
    for (char16_t& u : s)
        if (codec::isPlaceholder(u))
            u = u == codec::kPlaceholderBase + 0x0D ? u'\r' : u'\uFFFD';
    return QString::fromStdU16String(s);
}

class ByteMime : public QMimeData {
public:
    explicit ByteMime(Bytes bytes) : bytes_(std::move(bytes)) {}
    // Bytes read from the buffer only when asked for, as long as its text
    // is still the one they were selected in (a large selection changes
    // with every key that extends it).
    ByteMime(const TextBuffer* buffer, std::size_t from, std::size_t to)
        : buffer_(buffer), from_(from), to_(to), revision_(buffer->store().revision())
    {
    }
    QStringList formats() const override { return {kBytesMime, QStringLiteral("text/plain")}; }
    bool hasFormat(const QString& f) const override { return formats().contains(f); }

protected:
    QVariant retrieveData(const QString& f, QMetaType type) const override
    {
        // Other programs get text; decoding it waits until one asks.
        const Bytes& b = bytes();
        if (f == kBytesMime)
            return QByteArray(b.data(), qsizetype(b.size()));
        if (f == QStringLiteral("text/plain")) {
            const QString t = textForOthers(b);
            return type.id() == QMetaType::QByteArray ? QVariant(t.toUtf8()) : QVariant(t);
        }
        return {};
    }

private:
    const Bytes& bytes() const
    {
        if (buffer_ && buffer_->store().revision() == revision_)
            bytes_ = buffer_->store().bytes(from_, to_ - from_);
        buffer_ = nullptr;
        return bytes_;
    }

    mutable Bytes bytes_;
    mutable QPointer<const TextBuffer> buffer_;
    std::size_t from_ = 0, to_ = 0;
    std::uint64_t revision_ = 0;
};

// Up to this size a selection is copied for the primary selection at once.
constexpr std::size_t kEagerPrimary = 1 << 20;

}  // namespace

// One display line decoded and laid out: its units, its text as runs of
// shaped text between boxes and tabs.
struct Line {
    std::size_t start = 0, end = 0;  // bytes shown; end includes a line break
    std::size_t contentEnd = 0;      // where a line break starts (end without one)
    QString text;                    // the units' UTF-16; a box is U+FFFC, no break
    std::vector<Unit> units;         // and one more at contentEnd
    struct Run {
        std::size_t first, last;  // units [first, last)
        double x;
        QList<QGlyphRun> glyphs;              // what is drawn, or else
        std::unique_ptr<QTextLayout> layout;  // drawn whole
    };
    std::vector<Run> runs;
    // The input method's pre-edit text, drawn before the unit at preeditAt.
    std::size_t preeditAt = SIZE_MAX;
    double preeditX = 0;
    std::unique_ptr<QTextLayout> preedit;
    std::uint64_t used = 0;
    double x0 = 0;         // x of start from the display line's start
    bool segment = false;  // part of a long line: its x depends on what is before it

    bool hasBreak() const { return contentEnd < end; }
    double width() const { return units.back().x; }
    // The unit starting at or before offset.
    std::size_t unitAt(std::size_t offset) const
    {
        auto it = std::upper_bound(units.begin(), units.end(), offset, [](std::size_t o, const Unit& u) { return o < u.byte; });
        return it == units.begin() ? 0 : std::size_t(it - units.begin()) - 1;
    }
    std::size_t unitOfU16(int i) const
    {
        auto it = std::upper_bound(units.begin(), units.end(), i, [](int v, const Unit& u) { return v < u.u16; });
        return it == units.begin() ? 0 : std::size_t(it - units.begin()) - 1;
    }
    double xOf(std::size_t offset) const { return units[unitAt(std::min(offset, contentEnd))].x; }
    int u16Of(std::size_t offset) const { return units[unitAt(std::min(offset, contentEnd))].u16; }
    std::size_t offsetOfU16(int i) const { return units[unitOfU16(i)].byte; }
};

struct TextView::Impl {
    TextView* q;
    TextBuffer* buffer;
    TextBuffer own;  // shown when the buffer retires
    std::shared_ptr<AdvanceCache> advances;
    std::unique_ptr<WrapModel> model;
    bool wrap = true;
    bool overwrite = false;

    std::size_t caret = 0, anchor = 0;
    std::size_t shownCaret = 0, shownAnchor = 0;  // as last repainted
    // A caret at a wrapped line's end shows there, not at the next start.
    bool caretAtLineEnd = false;
    double goalX = -1;  // kept by Up/Down and Page Up/Down
    std::size_t lastEditEnd = 0;

    std::vector<std::shared_ptr<Line>> cache;
    std::uint64_t tick = 0;
    std::shared_ptr<Line> preeditLine;
    double widest = 0;  // of the lines laid out, for the horizontal scroll bar

    QString preeditText;
    QList<QInputMethodEvent::Attribute> preeditAttributes;
    int preeditCursor = 0;
    bool preeditCursorVisible = true;

    QBasicTimer blinkTimer;
    bool caretShown = true;
    QBasicTimer tripleClickTimer;
    QPoint tripleClickPos;
    QBasicTimer autoScrollTimer;
    // Lays out the lines still waiting, a slice at a time, while nothing
    // else is to be done.
    QBasicTimer layoutTimer;
    // Shown: background layout starts once the view was drawn, at once the
    // first time (a file just opened), after a pause when shown again (a tab
    // switched to, perhaps one of many in a row).
    bool layoutAfterPaint = false;
    bool shownBefore = false;
    QPoint lastMousePos;
    bool selecting = false;       // a press is extending the selection
    // After a double-click, a drag extends by whole words from this one.
    std::pair<std::size_t, std::size_t> wordDragged{SIZE_MAX, SIZE_MAX};
    bool maybeDrag = false;       // a press inside the selection may start a drag
    QPoint pressPos;
    std::size_t dropCaret = SIZE_MAX;

    explicit Impl(TextView* view, TextBuffer* b) : q(view), buffer(b) {}

    const TextStore& store() const { return buffer->store(); }
    int lineHeight() const { return std::max(1, QFontMetrics(q->font()).lineSpacing()); }
    double wrapWidth() const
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
    // A hidden view (a tab not on display, a window not shown yet) is laid
    // out unwrapped, which walks nothing, and wraps once it is shown: its
    // width is not known before, and wrapping a large text at a width it
    // will not keep, or every tab's text at a zoom, would cost seconds.
    double targetWidth() const { return wrap && q->isVisible() ? wrapWidth() : 0; }
    // Wraps at the width the view has now, when that is not the model's.
    void followWidth()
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
    int visibleLines() const { return std::max(1, (q->viewport()->height() - kMargin) / lineHeight()); }
    std::size_t top() const { return std::size_t(q->verticalScrollBar()->value()); }
    int scrollX() const { return q->horizontalScrollBar()->value(); }

    void connectBuffer();
    void rebuildModel();
    // Lays the text out again through relayout, keeping the line at the top.
    void rewrap(const std::function<void()>& relayout);
    void rewrap(double width) { rewrap([&] { model->setWidth(width); }); }
    void fontChanged();
    double advance(char32_t cp);
    void layOutMore();
    // The person is doing something: the next slice of background layout
    // waits a moment, so that what they do is answered and drawn first.
    void layOutLater()
    {
        if (layoutTimer.isActive()) {
            layoutTimer.start(kLayoutPauseMs, q);
            model->holdHelper();
        }
    }
    void completeLayout();
    // Keeps the display line that started at anchor at the top while lines
    // above it are laid out.
    void keepTop(std::size_t anchor);

    // Lines
    // A display line laid out: whole, or for a long line wrap off, the
    // stretch between checkpoints that covers [x1, x2].
    std::shared_ptr<Line> lineAt(std::size_t index, double x1, double x2);
    std::shared_ptr<Line> lineAt(std::size_t index)
    {
        return lineAt(index, scrollX() - kMargin, scrollX() + q->viewport()->width());
    }
    // A laid-out stretch holding offset with room around it: the display
    // line, or part of a long one.
    std::shared_ptr<Line> lineAround(std::size_t offset, bool atLineEnd = false);
    std::shared_ptr<Line> cached(std::size_t index, std::size_t start, std::size_t end, double x0);
    std::shared_ptr<Line> layOut(std::size_t start, std::size_t end, double x0, bool withPreedit) const;
    // Whether the model lays lines out whole: wrap is off, or the view has
    // no width yet (before it is first shown, while its tab is hidden).
    bool unwrapped() const { return model->width() <= 0; }
    // A display line laid out in pieces around what is asked for.
    bool isLong(const WrapModel::DisplayLine& dl) const { return unwrapped() && dl.end - dl.start > kLongLine; }
    std::size_t contentEndOf(const WrapModel::DisplayLine& dl) const;
    void layOutRuns(Line& l) const;
    std::size_t displayIndexOf(std::size_t offset, bool atLineEnd = false) const;
    std::size_t caretIndex() const { return displayIndexOf(caret, caretAtLineEnd); }
    void shiftCache(std::size_t offset, std::size_t removed, std::size_t inserted);

    // Positions
    std::size_t snap(std::size_t offset);
    std::size_t nextUnit(std::size_t offset);
    std::size_t prevUnit(std::size_t offset);
    std::size_t nextBoundary(std::size_t offset, QTextBoundaryFinder::BoundaryType type);
    std::size_t prevBoundary(std::size_t offset, QTextBoundaryFinder::BoundaryType type);
    std::size_t nextGrapheme(std::size_t offset) { return nextBoundary(offset, QTextBoundaryFinder::Grapheme); }
    std::size_t prevGrapheme(std::size_t offset) { return prevBoundary(offset, QTextBoundaryFinder::Grapheme); }
    std::size_t nextWord(std::size_t offset) { return nextBoundary(offset, QTextBoundaryFinder::Word); }
    std::size_t prevWord(std::size_t offset) { return prevBoundary(offset, QTextBoundaryFinder::Word); }
    std::pair<std::size_t, std::size_t> wordAt(std::size_t offset);
    std::size_t offsetAtX(const Line& l, double x) const;
    QPoint pointOf(std::size_t index, double x) const;
    // The display line under a viewport point; may be outside the text.
    long rowAt(QPoint p) const
    {
        const int y = p.y() - kMargin;
        return long(top()) + (y < 0 ? -1 : y / lineHeight());
    }

    // Changes
    void setCaret(std::size_t pos, bool keepAnchor, bool markBoundary = true);
    void setSelection(std::size_t a, std::size_t c);
    void caretChanged();
    // Repaints the display lines [first, last] that are on screen, and
    // those holding the offsets [from, to].
    void updateRows(std::size_t first, std::size_t last);
    void updateAround(std::size_t from, std::size_t to);
    void onChanged(std::size_t offset, std::size_t removed, std::size_t inserted);
    void replace(std::size_t from, std::size_t to, std::string_view bytes);
    void typeText(const QString& text);
    void updateScrollBars();
    void updatePrimary();
    void restartBlink();
    // A selecting drag reached offset.
    void dragTo(std::size_t offset);

    // Decoding for the input method: the text of [from, to) and the byte
    // offset of each UTF-16 unit in it (one more at the end).
    struct Decoded {
        QString text;
        std::vector<std::size_t> byteAt;
    };
    Decoded decode(std::size_t from, std::size_t to) const;
    std::size_t syncBefore(std::size_t offset) const;
    Decoded surrounding();

    // Keys
    bool moveKey(QKeyEvent* e);
    bool editKey(QKeyEvent* e);
    void pageBy(int lines, bool keepAnchor);
    void lineBy(int lines, bool keepAnchor);

    // Painting
    void paintLine(QPainter& p, const Line& l, QPointF origin, std::size_t selStart, std::size_t selEnd, bool caretHere);
};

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
        if (hasFocus())
            QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImAnchorRectangle);
    };
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, scrolled);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, scrolled);
}

// The buffer of its own retires as the view goes: nothing may answer that.
TextView::~TextView() { QObject::disconnect(d->buffer, nullptr, this, nullptr); }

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
    cache.clear();
    preeditLine.reset();
    widest = 0;
    model = std::make_unique<WrapModel>(
        store(), [this](char32_t cp) { return advance(cp); }, 0);
    // Set up unwrapped, which walks nothing, so the text is walked once.
    model->setTabStop(kTabStop);
    if (targetWidth() > 0)
        model->setWidth(targetWidth());
    updateScrollBars();
    q->viewport()->update();
}

void TextView::Impl::layOutMore()
{
    // A hidden view goes on when it is shown again.
    if (!q->isVisible()) {
        layoutTimer.stop();
        return;
    }
    // A slice short enough that a key pressed meanwhile waits unnoticed.
    constexpr std::size_t kSliceBytes = 256 * 1024;
    constexpr int kSliceMs = 4;
    const WrapModel::DisplayLine shown = model->displayLine(top());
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
    const std::size_t anchor = model->displayLine(top()).start;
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
    const std::size_t topOffset = model->displayLine(top()).start;
    relayout();
    cache.clear();
    preeditLine.reset();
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
    d->overwrite = on;
    viewport()->update();
}

double TextView::tabStopDistance() const { return kTabStop; }

bool TextView::isLaidOut() const { return d->model->isComplete(); }

// Asked from outside, display lines are those of the whole text laid out.
std::size_t TextView::displayLineCount() const
{
    d->completeLayout();
    return d->model->displayLineCount();
}

WrapModel::DisplayLine TextView::displayLine(std::size_t index) const
{
    d->completeLayout();
    return d->model->displayLine(index);
}

std::vector<WrapModel::DisplayLine> TextView::displayLines() const
{
    d->completeLayout();
    return d->model->displayLines();
}

WrapModel::DisplayLine TextView::displayLineHolding(std::size_t offset) const
{
    const std::size_t countBefore = d->model->displayLineCount();
    const std::size_t anchor = d->model->displayLine(d->top()).start;
    const WrapModel::DisplayLine line = d->model->displayLine(d->model->displayLineAt(offset));
    if (d->model->displayLineCount() != countBefore)
        d->keepTop(anchor);
    return line;
}

// ---- laying out lines -------------------------------------------------------

std::shared_ptr<Line> TextView::Impl::lineAt(std::size_t index, double x1, double x2)
{
    const WrapModel::DisplayLine dl = model->displayLine(index);
    if (!isLong(dl))
        return cached(index, dl.start, dl.end, 0);
    const WrapModel::Checkpoint from = model->checkpointAtX(dl.logicalLine, std::max(0.0, x1));
    const WrapModel::Checkpoint last = model->checkpointAtX(dl.logicalLine, x2);
    // The checkpoint after the last one at or before x2, if any.
    const WrapModel::Checkpoint to = model->checkpointBefore(std::min(dl.end, last.offset + kCheckpointReach));
    return cached(index, from.offset, to.offset == last.offset ? dl.end : to.offset, from.x);
}

std::shared_ptr<Line> TextView::Impl::lineAround(std::size_t offset, bool atLineEnd)
{
    const std::size_t index = displayIndexOf(offset, atLineEnd);
    const WrapModel::DisplayLine dl = model->displayLine(index);
    if (!isLong(dl))
        return cached(index, dl.start, dl.end, 0);
    // Room on both sides for moves by a word or a cluster.
    const WrapModel::Checkpoint from = model->checkpointBefore(std::max(dl.start, offset > kRoom ? offset - kRoom : 0));
    const std::size_t far = offset + kRoom + kCheckpointReach;
    const WrapModel::Checkpoint to = far >= dl.end ? WrapModel::Checkpoint{dl.end, 0} : model->checkpointBefore(far);
    return cached(index, from.offset, to.offset <= offset + kRoom ? dl.end : to.offset, from.x);
}

std::shared_ptr<Line> TextView::Impl::cached(std::size_t index, std::size_t start, std::size_t end, double x0)
{
    if (!preeditText.isEmpty() && caret >= start && caret <= end && index == caretIndex()) {
        if (!preeditLine || preeditLine->start != start || preeditLine->end != end || preeditLine->preeditAt != caret)
            preeditLine = layOut(start, end, x0, true);
        return preeditLine;
    }
    for (const auto& l : cache)
        if (l->start == start && l->end == end) {
            l->used = ++tick;
            return l;
        }
    auto made = layOut(start, end, x0, false);
    made->used = ++tick;
    if (cache.size() >= kLayoutCacheSize) {
        auto oldest = std::min_element(cache.begin(), cache.end(), [](const auto& a, const auto& b) { return a->used < b->used; });
        *oldest = made;
    } else {
        cache.push_back(made);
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

std::shared_ptr<Line> TextView::Impl::layOut(std::size_t start, std::size_t end, double x0, bool withPreedit) const
{
    auto l = std::make_shared<Line>();
    l->x0 = x0;
    l->segment = unwrapped() && (x0 > 0 || end - start > kLongLine || start != store().lineStart(store().lineOfOffset(start)));
    l->start = start;
    l->end = end;
    l->contentEnd = end;
    const std::string bytes = store().bytes(start, end - start + kLookahead);
    const std::size_t n = end - start;
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        codec::Char c{b, 1};
        if (b >= 0x80 || b == 0 || b == '\r')
            c = codec::decodeOne(bytes.data() + i, bytes.size() - i);
        if (c.cp == U'\n') {
            l->contentEnd = start + i;
            break;
        }
        const Kind kind = c.cp == U'\t' ? Kind::Tab : advances->drawsAsBox(c.cp) ? Kind::Box : Kind::Text;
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
    if (withPreedit) {
        l->preeditAt = caret;
        l->preedit = std::make_unique<QTextLayout>(preeditText, advances->layoutFont());
        QList<QTextLayout::FormatRange> formats;
        for (const auto& a : preeditAttributes)
            if (a.type == QInputMethodEvent::TextFormat) {
                const QTextCharFormat f = a.value.value<QTextFormat>().toCharFormat();
                if (f.isValid())
                    formats.append({a.start, a.length, f});
            }
        l->preedit->setFormats(formats);
        QTextOption opt;
        opt.setWrapMode(QTextOption::NoWrap);
        l->preedit->setTextOption(opt);
        l->preedit->beginLayout();
        QTextLine tl = l->preedit->createLine();
        tl.setLineWidth(1e6);
        tl.setPosition({0, 0});
        l->preedit->endLayout();
    }
    layOutRuns(*l);
    return l;
}

namespace {

std::unique_ptr<QTextLayout> shapeRun(const QString& text, const QFont& font)
{
    auto layout = std::make_unique<QTextLayout>(text, font);
    QTextOption opt;
    opt.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(opt);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine tl = layout->createLine();
    tl.setLineWidth(1e6);
    tl.setPosition({0, 0});
    layout->endLayout();
    return layout;
}

}  // namespace

// Text between boxes and tabs is shaped as runs; every unit gets its x.
void TextView::Impl::layOutRuns(Line& l) const
{
    double x = l.x0;
    const std::size_t count = l.units.size() - 1;
    bool preeditPlaced = !l.preedit;
    for (std::size_t i = 0; i <= count;) {
        if (!preeditPlaced && l.units[i].byte == l.preeditAt) {
            preeditPlaced = true;
            l.preeditX = x;
            x += l.preedit->lineAt(0).cursorToX(int(preeditText.size()));
        }
        if (i == count) {
            l.units[i].x = x;
            break;
        }
        Unit& u = l.units[i];
        if (u.kind == Kind::Tab) {
            u.x = x;
            x = (std::floor(x / kTabStop) + 1) * kTabStop;
            ++i;
            continue;
        }
        if (u.kind == Kind::Box) {
            u.x = x;
            x += advances->advance(u.cp);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < count && l.units[j].kind == Kind::Text && l.units[j].byte != l.preeditAt &&
               !endsRun(j - i, l.units[j - 1].cp, l.units[j].cp))
            ++j;
        const int from = u.u16, to = l.units[j].u16;
        const QString text = l.text.mid(from, to - from);
        auto layout = shapeRun(text, advances->shapingFont());
        Line::Run run{i, j, x, {}, {}};
        auto glyphs = advances->toDraw(layout->glyphRuns());
        if (glyphs)
            run.glyphs = std::move(*glyphs);
        else if (advances->shapesUnhinted())
            layout = shapeRun(text, advances->layoutFont());  // drawn as it is shaped
        const QTextLine tl = layout->lineAt(0);
        for (std::size_t k = i; k < j; ++k)
            l.units[k].x = x + tl.cursorToX(l.units[k].u16 - from);
        // The pen's end, not the ink's: a glyph may overhang its advance.
        x += tl.cursorToX(to - from);
        if (!glyphs)
            run.layout = std::move(layout);
        l.runs.push_back(std::move(run));
        i = j;
    }
}

std::size_t TextView::Impl::displayIndexOf(std::size_t offset, bool atLineEnd) const
{
    return model->displayLineAt(offset, atLineEnd);
}

// An edit keeps the lines laid out before it (decoding looks a few bytes
// ahead, so not those just before it) and those after it, shifted.
void TextView::Impl::shiftCache(std::size_t offset, std::size_t removed, std::size_t inserted)
{
    std::erase_if(cache, [&](const std::shared_ptr<Line>& l) {
        return l->end + kLookahead >= offset && (l->start <= offset + removed || l->segment);
    });
    for (auto& l : cache)
        if (l->start > offset) {
            const auto shift = [&](std::size_t& v) { v = v + inserted - removed; };
            shift(l->start);
            shift(l->end);
            shift(l->contentEnd);
            for (Unit& u : l->units)
                shift(u.byte);
        }
    preeditLine.reset();
}

// ---- positions --------------------------------------------------------------

std::size_t TextView::Impl::snap(std::size_t offset)
{
    offset = std::min(offset, store().size());
    const auto l = lineAround(offset);
    if (offset >= l->contentEnd)
        return offset >= l->end ? l->end : l->contentEnd;
    return l->units[l->unitAt(offset)].byte;
}

std::size_t TextView::Impl::nextUnit(std::size_t offset)
{
    const auto l = lineAround(offset);
    if (offset >= l->contentEnd)
        return l->end;
    return l->units[l->unitAt(offset) + 1].byte;
}

std::size_t TextView::Impl::prevUnit(std::size_t offset)
{
    if (offset == 0)
        return 0;
    auto l = lineAround(offset);
    if (offset == l->start)
        l = lineAround(offset - 1);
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
    const auto l = lineAround(offset);
    if (offset >= l->contentEnd)
        return l->end;
    QTextBoundaryFinder f(type, l->text);
    f.setPosition(l->u16Of(offset));
    qsizetype next = f.toNextBoundary();
    while (type == QTextBoundaryFinder::Word && next >= 0 && next < l->text.size() && isSpaceAt(l->text, next))
        next = f.toNextBoundary();
    return next < 0 || next >= l->text.size() ? l->contentEnd : l->offsetOfU16(int(next));
}

// The previous grapheme boundary, or the start of this word or, at its
// start, of the one before. At a line's start, the previous line's end.
std::size_t TextView::Impl::prevBoundary(std::size_t offset, QTextBoundaryFinder::BoundaryType type)
{
    if (offset == 0)
        return 0;
    auto l = lineAround(offset);
    if (offset == l->start) {
        l = lineAround(offset - 1);
        if (l->hasBreak())
            return l->contentEnd;
    }
    if (type == QTextBoundaryFinder::Grapheme && offset > l->contentEnd)
        return l->contentEnd;
    QTextBoundaryFinder f(type, l->text);
    f.setPosition(offset >= l->contentEnd ? l->text.size() : l->u16Of(offset));
    qsizetype prev = f.toPreviousBoundary();
    while (type == QTextBoundaryFinder::Word && prev > 0 && isSpaceAt(l->text, prev))
        prev = f.toPreviousBoundary();
    return prev <= 0 ? l->start : l->offsetOfU16(int(prev));
}

std::pair<std::size_t, std::size_t> TextView::Impl::wordAt(std::size_t offset)
{
    const auto l = lineAround(offset);
    if (l->text.isEmpty())
        return {l->start, l->contentEnd};
    QTextBoundaryFinder f(QTextBoundaryFinder::Word, l->text);
    const int at = std::min(int(l->text.size()) - 1, l->u16Of(offset));
    f.setPosition(at);
    qsizetype from = f.isAtBoundary() ? at : f.toPreviousBoundary();
    f.setPosition(at);
    qsizetype to = f.toNextBoundary();
    from = std::max<qsizetype>(0, from);
    if (to < 0)
        to = l->text.size();
    return {l->offsetOfU16(int(from)), to >= l->text.size() ? l->contentEnd : l->offsetOfU16(int(to))};
}

// The unit boundary nearest to x, on a grapheme boundary.
std::size_t TextView::Impl::offsetAtX(const Line& l, double x) const
{
    const std::size_t last = l.units.size() - 1;
    auto it = std::upper_bound(l.units.begin(), l.units.end(), x, [](double v, const Unit& u) { return v < u.x; });
    std::size_t k = it == l.units.begin() ? 0 : std::size_t(it - l.units.begin()) - 1;
    if (k < last && x - l.units[k].x > (l.units[k + 1].x - l.units[k].x) / 2)
        ++k;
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

QPoint TextView::Impl::pointOf(std::size_t index, double x) const
{
    return QPoint(int(std::lround(kMargin + x)) - scrollX(), kMargin + int(index - top()) * lineHeight());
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

void TextView::Impl::updatePrimary()
{
    QClipboard* cb = QGuiApplication::clipboard();
    if (caret != anchor && cb->supportsSelection())
        cb->setMimeData(q->selectionEnd() - q->selectionStart() <= kEagerPrimary
                            ? new ByteMime(q->selectedBytes())
                            : new ByteMime(buffer, q->selectionStart(), q->selectionEnd()),
                        QClipboard::Selection);
}

QRect TextView::caretRect() const
{
    const std::size_t index = d->caretIndex();
    const auto l = d->lineAround(d->caret, d->caretAtLineEnd);
    double x = l->xOf(d->caret);
    if (l->preedit && l->preeditAt == d->caret)
        x = l->preeditX + l->preedit->lineAt(0).cursorToX(d->preeditCursor);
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
    const auto l = d->lineAround(offset);
    const std::size_t k = l->unitAt(std::min(offset, l->contentEnd));
    const double x = l->units[k].x;
    const double w = k + 1 < l->units.size() ? l->units[k + 1].x - x : 0;
    return QRect(d->pointOf(index, x), QSize(int(std::lround(w)), d->lineHeight()));
}

std::size_t TextView::offsetAt(QPoint pos) const
{
    const std::size_t count = d->model->displayLineCount();
    const long index = d->rowAt(pos);
    if (index < 0)
        return 0;
    if (std::size_t(index) >= count)
        return d->store().size();
    const double x = pos.x() - kMargin + d->scrollX();
    const auto l = d->lineAt(std::size_t(index), x, x);
    return d->offsetAtX(*l, x);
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
    const double x = d->lineAround(d->caret)->xOf(d->caret);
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

void TextView::Impl::updateScrollBars()
{
    const std::size_t count = model->displayLineCount();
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
    shiftCache(offset, removed, inserted);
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
    if (model->displayLineCount() == displayLinesBefore)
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
    const Bytes bytes = codec::encode(text.toStdU16String());
    std::size_t from = std::min(caret, anchor), to = std::max(caret, anchor);
    if (overwrite && from == to) {
        // One unit of the line gives way per character typed; the line
        // break does not.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i].isLowSurrogate())
                continue;
            const auto here = lineAround(to);
            const std::size_t next = nextUnit(to);
            if ((to >= here->contentEnd && here->hasBreak()) || next == to)
                break;
            to = next;
        }
    }
    replace(from, to, bytes);
}

void TextView::cut()
{
    if (!hasSelection())
        return;
    copy();
    d->buffer->markStepBoundary();
    insertBytes({});
    d->buffer->markStepBoundary();
}

void TextView::copy()
{
    if (hasSelection())
        QGuiApplication::clipboard()->setMimeData(new ByteMime(selectedBytes()));
}

namespace {
// What a paste inserts, with line breaks in the buffer's form: the exact
// bytes of a copy made in the program, or the text of another one.
Bytes pastedBytes(const QMimeData* mime, const TextBuffer& buffer)
{
    if (!mime)
        return {};
    if (mime->hasFormat(kBytesMime)) {
        const QByteArray b = mime->data(kBytesMime);
        return buffer.inBufferForm(std::string_view(b.constData(), std::size_t(b.size())));
    }
    if (!mime->hasText())
        return {};
    return buffer.inBufferForm(codec::encode(mime->text().toStdU16String()));
}
}  // namespace

void TextView::paste()
{
    const Bytes bytes = pastedBytes(QGuiApplication::clipboard()->mimeData(), *d->buffer);
    if (bytes.empty())
        return;
    d->buffer->markStepBoundary();
    insertBytes(bytes);
    d->buffer->markStepBoundary();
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

// ---- keys -------------------------------------------------------------------

void TextView::Impl::lineBy(int lines, bool keepAnchor)
{
    const std::size_t index = caretIndex();
    if (goalX < 0)
        goalX = lineAround(caret, caretAtLineEnd)->xOf(caret);
    const long target = long(index) + lines;
    const std::size_t count = model->displayLineCount();
    std::size_t pos;
    bool atEnd = false;
    if (target < 0) {
        pos = 0;
    } else if (std::size_t(target) >= count) {
        pos = store().size();
    } else {
        const auto l = lineAt(std::size_t(target), goalX, goalX);
        pos = offsetAtX(*l, goalX);
        atEnd = wrap && pos == l->end && !l->hasBreak() && pos != store().size();
    }
    const double keep = goalX;
    setCaret(pos, keepAnchor);
    caretAtLineEnd = atEnd;
    goalX = keep;
}

void TextView::Impl::pageBy(int lines, bool keepAnchor)
{
    QScrollBar* v = q->verticalScrollBar();
    v->setValue(v->value() + lines);
    lineBy(lines, keepAnchor);
}

bool TextView::Impl::moveKey(QKeyEvent* e)
{
    enum Op { Left, Right, WordLeft, WordRight, Up, Down, Home, End, DocStart, DocEnd, PageUp, PageDown };
    struct Move {
        QKeySequence::StandardKey move, select;
        Op op;
    };
    static const Move moves[] = {
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Left},
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Right},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, WordLeft},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, WordRight},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Up},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Down},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, Home},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, End},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, DocStart},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, DocEnd},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, PageUp},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, PageDown},
    };
    const Move* found = nullptr;
    bool select = false;
    for (const Move& m : moves) {
        if (e->matches(m.move)) {
            found = &m;
            break;
        }
        if (e->matches(m.select)) {
            found = &m;
            select = true;
            break;
        }
    }
    if (!found)
        return false;
    const bool collapse = !select && caret != anchor;
    const std::size_t from = std::min(caret, anchor), to = std::max(caret, anchor);
    const std::size_t index = caretIndex();
    if (found->op != Up && found->op != Down && found->op != PageUp && found->op != PageDown)
        goalX = -1;
    switch (found->op) {
    case Left:
        setCaret(collapse ? from : prevGrapheme(caret), select);
        break;
    case Right:
        setCaret(collapse ? to : nextGrapheme(caret), select);
        break;
    case WordLeft:
        setCaret(prevWord(caret), select);
        break;
    case WordRight:
        setCaret(nextWord(caret), select);
        break;
    case Up:
        lineBy(-1, select);
        break;
    case Down:
        lineBy(1, select);
        break;
    case Home:
        setCaret(model->displayLine(index).start, select);
        break;
    case End: {
        const WrapModel::DisplayLine dl = model->displayLine(index);
        const std::size_t end = contentEndOf(dl);
        setCaret(end, select);
        caretAtLineEnd = end == dl.end && end != store().size();
        q->viewport()->update();
        break;
    }
    case DocStart:
        setCaret(0, select);
        break;
    case DocEnd:
        setCaret(store().size(), select);
        break;
    case PageUp:
        pageBy(-visibleLines(), select);
        break;
    case PageDown:
        pageBy(visibleLines(), select);
        break;
    }
    if (found->op != End && found->op != Up && found->op != Down && found->op != PageUp && found->op != PageDown)
        caretAtLineEnd = false;
    if (select)
        updatePrimary();
    q->ensureCaretVisible();
    return true;
}

bool TextView::Impl::editKey(QKeyEvent* e)
{
    const std::size_t from = std::min(caret, anchor), to = std::max(caret, anchor);
    const bool selected = from != to;
    const auto removeTo = [&](std::size_t other) {
        if (selected)
            replace(from, to, {});
        else if (other != caret)
            replace(std::min(other, caret), std::max(other, caret), {});
    };
    if (e->matches(QKeySequence::DeleteStartOfWord)) {
        removeTo(prevWord(caret));
    } else if (e->matches(QKeySequence::DeleteEndOfWord)) {
        removeTo(nextWord(caret));
    } else if (e->key() == Qt::Key_Backspace && !(e->modifiers() & ~Qt::ShiftModifier)) {
        removeTo(prevUnit(caret));
    } else if (e->matches(QKeySequence::Delete)) {
        removeTo(nextGrapheme(caret));
    } else if (e->matches(QKeySequence::InsertParagraphSeparator) || e->matches(QKeySequence::InsertLineSeparator)) {
        replace(from, to, lineBreakBytes(buffer->lineBreak()));
    } else if (e->key() == Qt::Key_Tab && !(e->modifiers() & ~Qt::ShiftModifier)) {
        replace(from, to, "\t");
    } else if (e->key() == Qt::Key_Insert && e->modifiers() == Qt::NoModifier) {
        q->setOverwriteMode(!overwrite);
    } else if (e->matches(QKeySequence::Copy)) {
        q->copy();
    } else if (e->matches(QKeySequence::Cut)) {
        q->cut();
    } else if (e->matches(QKeySequence::Paste)) {
        q->paste();
    } else if (e->matches(QKeySequence::SelectAll)) {
        q->selectAll();
    } else if (e->matches(QKeySequence::Undo)) {
        q->undo();
    } else if (e->matches(QKeySequence::Redo)) {
        q->redo();
    } else {
        const QString t = e->text();
        const bool printable = !t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar c) {
            return c.unicode() >= 0x20 && c.unicode() != 0x7F;
        }) && !(e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
        if (!printable)
            return false;
        typeText(t);
    }
    return true;
}

void TextView::keyPressEvent(QKeyEvent* e)
{
    d->layOutLater();
    if (d->moveKey(e) || d->editKey(e)) {
        e->accept();
        return;
    }
    e->ignore();
}

// ---- events -----------------------------------------------------------------

bool TextView::event(QEvent* e)
{
    // Window shortcuts win over the keys the view would keep for itself.
    if (e->type() == QEvent::ShortcutOverride) {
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
        d->layOutMore();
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

// ---- mouse ------------------------------------------------------------------

void TextView::mousePressEvent(QMouseEvent* e)
{
    d->layOutLater();
    const QPoint pos = e->position().toPoint();
    d->goalX = -1;
    if (e->button() == Qt::MiddleButton) {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Selection);
        const Bytes bytes = pastedBytes(mime, *d->buffer);
        d->setCaret(offsetAt(pos), false);
        if (!bytes.empty())
            insertBytes(bytes);
        d->buffer->markStepBoundary();
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    const std::size_t at = offsetAt(pos);
    if (d->tripleClickTimer.isActive() && (pos - d->tripleClickPos).manhattanLength() < QApplication::startDragDistance()) {
        d->tripleClickTimer.stop();
        const std::size_t line = d->store().lineOfOffset(at);
        d->setSelection(d->store().lineStart(line), d->store().lineStart(line + 1));
        d->updatePrimary();
        return;
    }
    if (!(e->modifiers() & Qt::ShiftModifier) && hasSelection() && at > selectionStart() && at < selectionEnd()) {
        d->maybeDrag = true;
        d->pressPos = pos;
        return;
    }
    d->setCaret(at, e->modifiers() & Qt::ShiftModifier);
    // Clicked past the end of a wrapped line: the caret stays on that line.
    const long row = d->rowAt(pos);
    if (d->wrap && row >= 0 && std::size_t(row) < d->model->displayLineCount()) {
        const WrapModel::DisplayLine dl = d->model->displayLine(std::size_t(row));
        d->caretAtLineEnd = at == dl.end && d->contentEndOf(dl) == dl.end && at != d->store().size();
    }
    d->selecting = true;
}

void TextView::Impl::dragTo(std::size_t offset)
{
    if (wordDragged.first == SIZE_MAX) {
        setCaret(offset, true);
        return;
    }
    const auto [from, to] = wordDragged;
    if (offset < from)
        setSelection(to, wordAt(offset).first);
    else if (offset > to)
        setSelection(from, wordAt(offset).second);
    else
        setSelection(from, to);
}

void TextView::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    if (d->maybeDrag) {
        if ((pos - d->pressPos).manhattanLength() < QApplication::startDragDistance())
            return;
        d->maybeDrag = false;
        auto* drag = new QDrag(this);
        drag->setMimeData(new ByteMime(selectedBytes()));
        const std::size_t from = selectionStart(), to = selectionEnd();
        const std::uint64_t revision = d->store().revision();
        const Qt::DropAction done = drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
        // A move to another view or program removes the text here; a move
        // within this view was done by the drop.
        if (done == Qt::MoveAction && drag->target() != viewport() && d->store().revision() == revision) {
            d->buffer->markStepBoundary();
            d->replace(from, to, {});
        }
        return;
    }
    if (!d->selecting || !(e->buttons() & Qt::LeftButton))
        return;
    d->lastMousePos = pos;
    if (viewport()->rect().contains(pos)) {
        d->autoScrollTimer.stop();
        d->dragTo(offsetAt(pos));
    } else if (!d->autoScrollTimer.isActive()) {
        d->autoScrollTimer.start(50, this);
    }
}

void TextView::mouseReleaseEvent(QMouseEvent* e)
{
    if (d->maybeDrag) {
        d->maybeDrag = false;
        d->setCaret(offsetAt(e->position().toPoint()), false);
    }
    d->autoScrollTimer.stop();
    d->wordDragged = {SIZE_MAX, SIZE_MAX};
    if (d->selecting) {
        d->selecting = false;
        d->updatePrimary();
    }
    ensureCaretVisible();
}

void TextView::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint pos = e->position().toPoint();
    const auto [from, to] = d->wordAt(offsetAt(pos));
    d->setSelection(from, to);
    d->updatePrimary();
    d->wordDragged = {from, to};
    d->selecting = true;
    d->tripleClickTimer.start(QApplication::doubleClickInterval(), this);
    d->tripleClickPos = pos;
}

void TextView::wheelEvent(QWheelEvent* e)
{
    d->layOutLater();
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

void TextView::dragEnterEvent(QDragEnterEvent* e)
{
    if (acceptFiles(e))
        return;
    if (e->mimeData()->hasFormat(kBytesMime) || e->mimeData()->hasText())
        e->acceptProposedAction();
    else
        e->ignore();
}

void TextView::dragMoveEvent(QDragMoveEvent* e)
{
    if (acceptFiles(e))
        return;
    if (!e->mimeData()->hasFormat(kBytesMime) && !e->mimeData()->hasText()) {
        e->ignore();
        return;
    }
    d->dropCaret = offsetAt(e->position().toPoint());
    const bool inside = e->source() == this && hasSelection() && d->dropCaret > selectionStart() && d->dropCaret < selectionEnd();
    if (inside) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    viewport()->update();
}

void TextView::dragLeaveEvent(QDragLeaveEvent* e)
{
    QAbstractScrollArea::dragLeaveEvent(e);
    d->dropCaret = SIZE_MAX;
    viewport()->update();
}

void TextView::dropEvent(QDropEvent* e)
{
    d->dropCaret = SIZE_MAX;
    if (acceptFiles(e)) {
        emit filesDropped(localFiles(e->mimeData()));
        return;
    }
    const Bytes bytes = pastedBytes(e->mimeData(), *d->buffer);
    std::size_t at = offsetAt(e->position().toPoint());
    if (bytes.empty()) {
        e->ignore();
        return;
    }
    const bool moveHere = e->source() == this && e->dropAction() == Qt::MoveAction && hasSelection();
    if (moveHere && at >= selectionStart() && at <= selectionEnd()) {
        e->ignore();
        return;
    }
    d->buffer->markStepBoundary();
    {
        BufferStep step(*d->buffer);
        if (moveHere) {
            const std::size_t from = selectionStart(), to = selectionEnd();
            d->buffer->remove(from, to - from);
            if (at > to)
                at -= to - from;
        }
        d->buffer->insert(at, bytes);
    }
    d->setSelection(at, at + bytes.size());
    e->setDropAction(moveHere ? Qt::MoveAction : Qt::CopyAction);
    e->accept();
}

// ---- input methods ----------------------------------------------------------

TextView::Impl::Decoded TextView::Impl::decode(std::size_t from, std::size_t to) const
{
    Decoded out;
    const std::string bytes = store().bytes(from, to - from + kLookahead);
    const std::size_t n = to - from;
    for (std::size_t i = 0; i < n;) {
        const codec::Char c = codec::decodeOne(bytes.data() + i, bytes.size() - i);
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
    const std::size_t from = syncBefore(caret > span ? caret - span : 0);
    Decoded w = decode(from, std::min(store().size(), caret + span));
    const qsizetype at = std::lower_bound(w.byteAt.begin(), w.byteAt.end(), caret) - w.byteAt.begin();
    qsizetype first = std::max<qsizetype>(0, at - kSurroundingChars);
    qsizetype last = std::min<qsizetype>(w.text.size(), at + kSurroundingChars);
    if (first > 0 && w.text[first].isLowSurrogate())
        ++first;
    if (last < w.text.size() && w.text[last].isLowSurrogate())
        ++last;
    Decoded out;
    out.text = w.text.mid(first, last - first);
    out.byteAt.assign(w.byteAt.begin() + first, w.byteAt.begin() + last + 1);
    return out;
}

void TextView::inputMethodEvent(QInputMethodEvent* e)
{
    d->layOutLater();
    const bool commit = !e->commitString().isEmpty() || e->replacementLength() > 0;
    if (commit) {
        std::size_t from = selectionStart(), to = selectionEnd();
        if (e->replacementStart() != 0 || e->replacementLength() > 0) {
            // The replacement counts UTF-16 units from the caret.
            const Impl::Decoded w = d->surrounding();
            const qsizetype at = std::lower_bound(w.byteAt.begin(), w.byteAt.end(), d->caret) - w.byteAt.begin();
            const qsizetype a = std::clamp<qsizetype>(at + e->replacementStart(), 0, w.text.size());
            const qsizetype b = std::clamp<qsizetype>(a + e->replacementLength(), 0, w.text.size());
            from = w.byteAt[std::size_t(a)];
            to = w.byteAt[std::size_t(b)];
        }
        d->replace(from, to, d->buffer->inBufferForm(codec::encode(e->commitString().toStdU16String())));
    }
    d->preeditText = e->preeditString();
    d->preeditAttributes = e->attributes();
    d->preeditCursor = int(d->preeditText.size());
    d->preeditCursorVisible = true;
    for (const auto& a : e->attributes())
        if (a.type == QInputMethodEvent::Cursor) {
            d->preeditCursor = a.start;
            d->preeditCursorVisible = a.length > 0;
        }
    d->preeditLine.reset();
    e->accept();
    viewport()->update();
    if (!commit && hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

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

// ---- painting ---------------------------------------------------------------

void TextView::Impl::paintLine(QPainter& p, const Line& l, QPointF origin, std::size_t selStart, std::size_t selEnd, bool caretHere)
{
    const QPalette& pal = q->palette();
    // The selection looks the same with and without the focus.
    const QColor highlight = pal.color(QPalette::Active, QPalette::Highlight);
    const QColor highlightedText = pal.color(QPalette::Active, QPalette::HighlightedText);
    const QColor text = pal.color(QPalette::Text);
    const int h = lineHeight();

    const std::size_t from = std::max(selStart, l.start), to = std::min(selEnd, l.contentEnd);
    if (selStart < selEnd && from <= to && selStart <= l.contentEnd && selEnd >= l.start) {
        double x1 = l.xOf(from), x2 = l.xOf(to);
        if (selEnd > l.contentEnd && l.hasBreak())
            x2 += QFontMetricsF(q->font()).horizontalAdvance(u' ');
        if (x2 > x1)
            p.fillRect(QRectF(origin.x() + x1, origin.y(), x2 - x1, h), highlight);
    }
    p.setPen(text);
    for (const Line::Run& r : l.runs) {
        const std::size_t a = std::max(from, l.units[r.first].byte), b = std::min(to, l.units[r.last].byte);
        const bool selected = selStart < selEnd && a < b;
        const QPointF at(origin.x() + r.x, origin.y());
        if (r.layout) {
            QList<QTextLayout::FormatRange> sel;
            if (selected) {
                QTextCharFormat f;
                f.setForeground(highlightedText);
                f.setBackground(highlight);
                const int base = l.units[r.first].u16;
                sel.append({l.u16Of(a) - base, l.u16Of(b) - l.u16Of(a), f});
            }
            r.layout->draw(&p, at, sel);
            continue;
        }
        const auto drawGlyphs = [&] {
            for (const QGlyphRun& g : r.glyphs)
                p.drawGlyphRun(at, g);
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
        const double x1 = origin.x() + l.xOf(a), x2 = origin.x() + l.xOf(b);
        drawPart(highlightedText, x1, x2);
        drawPart(text, x1 - 1e6, x1);
        drawPart(text, x2, x2 + 1e6);
    }
    for (std::size_t k = 0; k + 1 < l.units.size(); ++k) {
        const Unit& u = l.units[k];
        if (u.kind != Kind::Box)
            continue;
        const bool selected = u.byte >= selStart && u.byte < selEnd;
        const QRectF cell(origin.x() + u.x, origin.y(), l.units[k + 1].x - u.x, h);
        advances->drawBox(p, cell, u.cp, selected ? highlightedText : text);
    }
    if (l.preedit) {
        l.preedit->draw(&p, QPointF(origin.x() + l.preeditX, origin.y()));
    }
    if (caretHere && caretShown && q->hasFocus()) {
        const QRect r = q->caretRect();
        if (l.preedit && !preeditCursorVisible)
            return;
        if (overwrite && !l.preedit) {
            QColor c = text;
            c.setAlphaF(0.5f);
            p.fillRect(r, c);
        } else {
            p.fillRect(r, text);
        }
    }
}

void TextView::paintEvent(QPaintEvent* e)
{
    QPainter p(viewport());
    p.fillRect(e->rect(), palette().color(QPalette::Base));
    const int h = d->lineHeight();
    const std::size_t first = d->top() + std::size_t(std::max(0, (e->rect().top() - kMargin) / h));
    const std::size_t last = d->top() + std::size_t(std::max(0, (e->rect().bottom() - kMargin) / h)) + 1;
    // The lines drawn are laid out first, which may add display lines after
    // each: the count is asked again for each, and the caret's display line
    // after all of them.
    const std::size_t countBefore = d->model->displayLineCount();
    if (first < countBefore) {
        const std::size_t firstLine = d->model->displayLine(first).logicalLine;
        d->model->layOutLines(firstLine, firstLine + (last - first));
    }
    std::size_t end = first;
    for (; end < last && end < d->model->displayLineCount(); ++end)
        d->model->displayLine(end);
    const std::size_t caretIndex = d->caretIndex();
    const double widestBefore = d->widest;
    for (std::size_t i = first; i < end; ++i) {
        const auto l = d->lineAt(i);
        if (!d->wrap) {
            const WrapModel::DisplayLine dl = d->model->displayLine(i);
            d->widest = std::max(d->widest, d->isLong(dl) ? d->model->lineWidth(dl.logicalLine) : l->width());
        }
        const QPointF origin(kMargin - d->scrollX(), kMargin + double(i - d->top()) * h);
        d->paintLine(p, *l, origin, selectionStart(), selectionEnd(), i == caretIndex);
    }
    if (d->dropCaret != SIZE_MAX && d->dropCaret <= d->store().size()) {
        const QRect r = unitRect(d->dropCaret);
        p.fillRect(QRect(r.topLeft(), QSize(1, r.height())), palette().color(QPalette::Text));
    }
    if ((!d->wrap && d->widest > widestBefore) || d->model->displayLineCount() != countBefore)
        QMetaObject::invokeMethod(this, [this] { d->updateScrollBars(); }, Qt::QueuedConnection);
    if (d->layoutAfterPaint) {
        d->layoutAfterPaint = false;
        if (!d->model->isComplete())
            d->layoutTimer.start(d->shownBefore ? kLayoutPauseMs : 0, this);
        d->shownBefore = true;
    }
}
