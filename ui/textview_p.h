#pragma once
// The inside of TextView, shared by the files the view is made of:
//   textview.cpp             the widget: its events, scroll bars, background layout
//   textview_layout.cpp      display lines shaped into LineLayouts, and their cache
//   textview_paint.cpp       a laid-out line drawn, step by step
//   textview_navigation.cpp  units, grapheme and word boundaries, hit testing
//   textview_keys.cpp        keys and the mouse, drags and drops
//   textview_inputmethod.cpp the input method
//   textview_clipboard.cpp   the clipboard and the forms a copy or a drag offers
#include "codec.h"
#include "textview.h"
#include "unitstops.h"
#include "wrapmodel.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QList>
#include <QGlyphRun>
#include <QPalette>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

class AdvanceCache;
class QKeyEvent;
class QMimeData;
class QPainter;

namespace tv {

// Room around the text, as the old editor's document margin; on the right
// also room for glyph ink that passes its advance and for the caret.
constexpr int kMargin = 4;
constexpr int kRightMargin = 4;
// Decoding a unit that starts before an end needs this much past it.
constexpr std::size_t kLookahead = codec::kMaxCharBytes - 1;
// Laid-out display lines kept: a few screens' worth.
constexpr std::size_t kLayoutCacheSize = 300;
// Characters an input method sees on each side of the caret.
constexpr int kSurroundingChars = 500;
// A text this long never fits on one screen.
constexpr std::size_t kSurelyScrolls = 1 << 20;
// How long background layout waits after a key, a click or a tab shown.
constexpr int kLayoutPauseMs = 30;
// Wrap off, a line longer than this is laid out only in stretches between
// the wrap model's checkpoints.
constexpr std::size_t kLongLine = 8 * 1024;
// Bytes past a checkpoint within which the next one is sure to be.
constexpr std::size_t kCheckpointReach = 2 * WrapModel::kCheckpointSpacing + 8;
// Bytes kept laid out on each side of an offset moved from.
constexpr std::size_t kRoom = 512;
// A box stands in for its unit in the text the boundary finders read.
constexpr char16_t kBoxChar = 0xFFFC;

enum class Kind : std::uint8_t { Text, Box, Tab, Break };

// One unit of a laid-out line: where its bytes start, where its UTF-16 form
// starts in the line's text, and where it is drawn.
struct Unit {
    std::size_t byte;
    int u16;
    double x;  // where the caret before it stands
    char32_t cp;
    Kind kind;
    // Its ink's extent, left and right, in a line of mixed direction (where
    // a right-to-left character's caret stands at its right).
    double left = 0, right = 0;
};

// One display line decoded and laid out (or, for a long line wrap off, a
// stretch of it): its units, its text as runs of shaped text between boxes
// and tabs.
struct LineLayout {
    std::size_t start = 0, end = 0;  // bytes shown; end includes a line break
    std::size_t contentEnd = 0;      // where a line break starts (end without one)
    QString text;                    // the units' UTF-16; a box is U+FFFC, no break
    std::vector<Unit> units;         // and one more at contentEnd
    double tabStop = TextView::kDefaultTabStop;
    // Right-to-left text in the line: a stretch of characters may show in
    // pieces, each unit where its left and right say.
    bool mixedDirection = false;
    struct Run {
        std::size_t first, last;  // units [first, last)
        double x;
        QList<QGlyphRun> glyphs;              // what is drawn, or else
        std::unique_ptr<QTextLayout> layout;  // drawn whole
    };
    std::vector<Run> runs;
    // The input method's pre-edit text, drawn before the unit at preeditAt:
    // from its UTF-16 unit preeditFrom on, as a composition that wraps
    // shows in pieces.
    std::size_t preeditAt = SIZE_MAX;
    int preeditFrom = 0;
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

// Decodes the bytes [start, end) of store up to a line break and shapes
// them, the first unit at x0. A pre-edit text, when given, is drawn before
// the unit at preeditAt and moves what follows it.
// Lays a text out as one line that never wraps, at the origin.
void layOutUnwrapped(QTextLayout& layout);
std::shared_ptr<LineLayout> shapeLine(const TextStore& store, std::size_t start, std::size_t end, double x0,
                                      AdvanceCache& advances, std::unique_ptr<QTextLayout> preedit = nullptr,
                                      std::size_t preeditAt = SIZE_MAX, double tabStop = TextView::kDefaultTabStop);
// The same from a frozen copy of the text, as printing reads it.
std::shared_ptr<LineLayout> shapeLine(const TextStore::Frozen& text, std::size_t start, std::size_t end, double x0,
                                      AdvanceCache& advances, double tabStop = TextView::kDefaultTabStop);

// Painting: a laid-out line is a function of its layout, the palette, the
// selection and the caret, drawn in steps; the view only says where.
struct LineStyle {
    const QPalette& palette;
    int lineHeight;
    double breakWidth;            // a selected line break shows this wide
    const AdvanceCache& boxes;    // draws the boxed units
    const TextView::Matches* matches = nullptr;  // a search's, highlighted
};
struct CaretMark {
    QRect rect;            // in the painter's coordinates
    bool shown = false;    // false: no caret on this line, or blinked off
    bool halfTone = false; // the overwrite caret covers its unit
};
void paintBackground(QPainter& p, const QRect& rect, const QPalette& palette);
void paintLine(QPainter& p, const LineLayout& l, QPointF origin, const LineStyle& style, std::size_t selStart,
               std::size_t selEnd, const CaretMark& caret);
// The steps paintLine takes, in this order.
void paintMatches(QPainter& p, const LineLayout& l, QPointF origin, const LineStyle& style);
void paintSelection(QPainter& p, const LineLayout& l, QPointF origin, const LineStyle& style, std::size_t selStart,
                    std::size_t selEnd);
void paintText(QPainter& p, const LineLayout& l, QPointF origin, const LineStyle& style, std::size_t selStart,
               std::size_t selEnd);
void paintBoxes(QPainter& p, const LineLayout& l, QPointF origin, const LineStyle& style, std::size_t selStart,
                std::size_t selEnd);
void paintPreedit(QPainter& p, const LineLayout& l, QPointF origin);
void paintCaret(QPainter& p, const CaretMark& caret, const QPalette& palette);

// The clipboard and drag forms: the exact bytes for a paste back into the
// program, and text for other programs.
QMimeData* byteMime(Bytes bytes, UnitStops stops);
// Bytes read from the buffer only when asked for, as long as its text is
// still the one they were selected in.
QMimeData* byteMime(const TextBuffer* buffer, std::size_t from, std::size_t to);
bool offersBytesOrText(const QMimeData* mime);
// What a paste inserts, with line breaks in the buffer's form: the exact
// bytes of a copy made in the program, or the text of another one.
Bytes pastedBytes(const QMimeData* mime, const TextBuffer& buffer);

}  // namespace tv

struct TextView::Impl {
    using LineLayout = tv::LineLayout;

    TextView* q;
    TextBuffer* buffer;
    TextBuffer own;  // shown when the buffer retires
    std::shared_ptr<AdvanceCache> advances;
    std::unique_ptr<WrapModel> model;
    bool wrap = true;
    double tabStop = TextView::kDefaultTabStop;
    bool overwrite = false;

    std::size_t caret = 0, anchor = 0;
    std::size_t shownCaret = 0, shownAnchor = 0;  // as last repainted
    // A caret at a wrapped line's end shows there, not at the next start.
    bool caretAtLineEnd = false;
    double goalX = -1;  // kept by Up/Down and Page Up/Down
    std::size_t lastEditEnd = 0;

    std::vector<std::shared_ptr<LineLayout>> layouts;  // the cache, least recently used goes
    std::uint64_t tick = 0;
    std::shared_ptr<LineLayout> preeditLayout;  // wrap off: the caret's line with the pre-edit
    double widest = 0;  // of the lines laid out, for the horizontal scroll bar

    QString preeditText;
    QList<QInputMethodEvent::Attribute> preeditAttributes;
    int preeditCursor = 0;
    bool preeditCursorVisible = true;
    bool endingComposition = false;  // inside the input method's reset
    void clearPreedit();
    // Wrapping, the display lines around the caret as they would be with the
    // pre-edit typed there: they stand in for the model's lines
    // [lines.from, lines.to) while it is composed, so that it wraps as
    // typed text does and the lines below move down. The text and the
    // model never hear of it.
    struct Composed {
        WrapModel::Inserted lines;
        std::size_t at = 0;               // the caret it stands at
        std::vector<std::size_t> byteOf;  // its bytes before each UTF-16 unit, and all of them
        std::vector<std::shared_ptr<LineLayout>> layouts;  // shaped when first asked for
        std::size_t bytes() const { return byteOf.back(); }
        // Where an offset of the text with the pre-edit in is in the text.
        std::size_t textOffset(std::size_t v) const { return v < at ? v : v < at + bytes() ? at : v - bytes(); }
    };
    std::unique_ptr<Composed> composed;
    // Made when first asked for; none when not composing or not wrapping.
    Composed* composition();
    // Its rows: the first, how many of the model's display lines it stands
    // in for and how many it shows.
    struct ComposedRows {
        std::size_t first = 0, replaced = 0, shown = 0;
        bool holds(std::size_t row) const { return row >= first && row < first + shown; }
    };
    std::optional<ComposedRows> composedRows();
    std::shared_ptr<LineLayout> composedLayout(std::size_t k);
    // The row of the composition's cursor, counted from its first.
    std::size_t composedCursorRow();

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
    // A search's matches on the lines drawn, asked of the finder for the
    // bytes [from, to) at the store's revision.
    TextView::MatchFinder matchFinder;
    struct {
        TextView::Matches list;
        std::uint64_t revision = 0;
        std::size_t from = 0, to = 0;
        bool known = false;
    } matches;
    const TextView::Matches& matchesIn(std::size_t from, std::size_t to);

    explicit Impl(TextView* view, TextBuffer* b) : q(view), buffer(b) {}

    // The widget (textview.cpp)
    const TextStore& store() const { return buffer->store(); }
    int lineHeight() const;
    double wrapWidth() const;
    // A hidden view (a tab not on display, a window not shown yet) is laid
    // out unwrapped, which walks nothing, and wraps once it is shown: its
    // width is not known before, and wrapping a large text at a width it
    // will not keep, or every tab's text at a zoom, would cost seconds.
    double targetWidth() const;
    // Wraps at the width the view has now, when that is not the model's.
    void followWidth();
    int visibleLines() const;
    std::size_t top() const;
    int scrollX() const;

    void connectBuffer();
    void rebuildModel();
    // Lays the text out again through relayout, keeping the line at the top.
    void rewrap(const std::function<void()>& relayout);
    void rewrap(double width) { rewrap([&] { model->setWidth(width); }); }
    void fontChanged();
    double advance(char32_t cp);
    // One slice of background layout, while nothing else is to be done.
    void layOutSlice();
    // The person is doing something: the next slice of background layout
    // waits a moment, so that what they do is answered and drawn first.
    void pauseBackgroundLayout();
    void completeLayout();
    // Keeps the display line that started at anchor at the top while lines
    // above it are laid out.
    void keepTop(std::size_t anchor);
    void updateScrollBars();
    void restartBlink();

    // Line layouts (textview_layout.cpp)
    // Rows are the display lines as shown: the model's, a composition's in
    // place of those it stands in for.
    std::size_t rowCount();
    WrapModel::DisplayLine rowLine(std::size_t row);
    std::vector<WrapModel::DisplayLine> rowLines();
    // A display line laid out: whole, or for a long line wrap off, the
    // stretch between checkpoints that covers [x1, x2].
    std::shared_ptr<LineLayout> layoutAt(std::size_t index, double x1, double x2);
    std::shared_ptr<LineLayout> layoutAt(std::size_t index);
    // A laid-out stretch holding offset with room around it: the display
    // line, or part of a long one.
    std::shared_ptr<LineLayout> layoutAround(std::size_t offset, bool atLineEnd = false);
    // The layout of [start, end) on display line index: from the cache, or
    // shaped now and kept.
    std::shared_ptr<LineLayout> layoutOf(std::size_t index, std::size_t start, std::size_t end, double x0);
    // Shapes [start, end), with the pre-edit text when it is drawn there.
    std::shared_ptr<LineLayout> shapeStretch(std::size_t start, std::size_t end, double x0, bool withPreedit) const;
    // Whether the model lays lines out whole: wrap is off, or the view has
    // no width yet (before it is first shown, while its tab is hidden).
    bool unwrapped() const { return model->width() <= 0; }
    // A display line laid out in pieces around what is asked for.
    bool isLong(const WrapModel::DisplayLine& dl) const { return unwrapped() && dl.end - dl.start > tv::kLongLine; }
    std::size_t contentEndOf(const WrapModel::DisplayLine& dl) const;
    // The row holding offset.
    std::size_t displayIndexOf(std::size_t offset, bool atLineEnd = false);
    // The caret's row; composing, that of the composition's cursor.
    std::size_t caretIndex();
    // The caret's row laid out, and the caret's x in it.
    std::shared_ptr<LineLayout> caretLayout();
    double caretX(const LineLayout& l) const;
    // An edit keeps the layouts it does not touch, shifted.
    void shiftLayouts(std::size_t offset, std::size_t removed, std::size_t inserted);

    // Positions (textview_navigation.cpp)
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
    std::size_t offsetAtX(const LineLayout& l, double x) const;
    QPoint pointOf(std::size_t index, double x) const;
    // The display line under a viewport point; may be outside the text.
    long rowAt(QPoint p) const;

    // Changes (textview.cpp)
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

    // The clipboard (textview_clipboard.cpp)
    void updatePrimary();

    // Input methods (textview_inputmethod.cpp)
    // Decoding for the input method: the text of [from, to) and the byte
    // offset of each UTF-16 unit in it (one more at the end).
    struct Decoded {
        QString text;
        std::vector<std::size_t> byteAt;
    };
    Decoded decode(std::size_t from, std::size_t to) const;
    // The seams of the selection, counted from its start.
    UnitStops selectedStops() const;
    std::size_t syncBefore(std::size_t offset) const;
    Decoded surrounding();
    // The pre-edit text laid out in its formats, to go into a line.
    std::unique_ptr<QTextLayout> shapePreedit() const { return shapePreedit(0, int(preeditText.size())); }
    // Of its UTF-16 units [from, to), a piece of a composition that wraps.
    std::unique_ptr<QTextLayout> shapePreedit(int from, int to) const;

    // Keys and the mouse (textview_keys.cpp)
    // Whether the key is the view's before any shortcut: see ownKeys().
    bool claims(const QKeyEvent* e) const;
    bool moveKey(QKeyEvent* e);
    bool editKey(QKeyEvent* e);
    // Tab and Shift+Tab over a selection that spans lines: each of its lines
    // not empty gains or loses one step of indentation, in one undo step.
    bool selectionSpansLines() const;
    void indentLines(bool outdent);
    // Typing after a pause starts a new undo step.
    QElapsedTimer lastTyped;
    void pageBy(int lines, bool keepAnchor);
    void lineBy(int lines, bool keepAnchor);
    // A selecting drag reached offset.
    void dragTo(std::size_t offset);
};
