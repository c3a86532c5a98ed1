#include "editor.h"

#include "codec.h"
#include "unitstops.h"
#include "colour.h"
#include "qtext.h"
#include "textview.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <functional>

namespace {

// A display line's bytes without the line break the last one of a logical
// line carries.
Text withoutBreak(Text line)
{
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
    }
    return line;
}

}  // namespace

Editor::Editor(QWidget* parent) : QObject(parent), container(parent)
{
    showBuffer(nullptr);
    chosenFont = edit->font();
}

// The views go with the editor, whichever of the window and the buffers
// goes first.
Editor::~Editor()
{
    for (auto& [buffer, view] : views)
        delete view.data();
}

// Gives v what changed on the view on display since v was last shown, and
// puts it right under that view.
void Editor::carryOver(TextView* v)
{
    if (v->wrapping() != edit->wrapping())
        v->setWrapping(edit->wrapping());
    v->setOverwriteMode(edit->overwriteMode());
    if (v->font() != edit->font())
        v->setFont(edit->font());
    if (v->palette() != edit->palette())
        v->setPalette(edit->palette());
    if (v->geometry() != edit->geometry())
        v->setGeometry(edit->geometry());
    v->stackUnder(edit);
}

// The buffer's view, made on its first showing: set up as the one on
// display, or as a new editor starts.
TextView* Editor::viewFor(TextBuffer* buffer, bool& made)
{
    made = false;
    if (QPointer<TextView> known = views[buffer])
        return known;
    made = true;
    watch(buffer);  // before the view, which moves its caret when it hears of edits
    auto* v = new TextView(buffer, container);
    v->setFrameShape(QFrame::NoFrame);
    if (edit) {
        carryOver(v);
    } else {
        v->setWrapping(true);
        QPalette p = v->palette();
        // Keep the selection visible when the editor loses the focus.
        p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
        v->setPalette(p);
    }
    views[buffer] = v;
    connect(v, &TextView::rightButtonDown, this, &Editor::rightButtonDown);
    connect(v, &TextView::filesDropped, this, &Editor::filesDropped);
    watch(v);
    if (buffer != &blank)
        connect(buffer, &TextBuffer::retiring, this, [this, buffer] { retire(buffer); });
    return v;
}

// A buffer is going: its view goes first, and the editor shows its own
// empty buffer if it was on display.
void Editor::retire(TextBuffer* buffer)
{
    if (chars.buffer == buffer)
        chars = {};
    if (shown == buffer)
        showBuffer(nullptr);
    const auto it = views.find(buffer);
    if (it == views.end())
        return;
    delete it->second.data();
    views.erase(it);
}

void Editor::move(const QRect& r) { edit->setGeometry(r); }
QRect Editor::geometry() const { return edit->geometry(); }
void Editor::setFocus() { edit->setFocus(Qt::OtherFocusReason); }
bool Editor::hasFocus() const { return edit->hasFocus(); }
void Editor::bringToTop() { edit->raise(); }
void Editor::setTitle(std::string_view title) { edit->setAccessibleName(toQString(title)); }
void Editor::endComposition() { edit->endComposition(); }
void Editor::repaint() { edit->viewport()->repaint(); }
QWidget* Editor::viewport() const { return edit->viewport(); }

void Editor::showBuffer(TextBuffer* buffer, const ViewPlace* place)
{
    TextBuffer* next = buffer ? buffer : &blank;
    bool made = false;
    TextView* v = viewFor(next, made);
    if (edit && v != edit) {
        // While the view leaving still has the focus, so that nothing the
        // input method hands back lands in either text.
        edit->endComposition();
        carryOver(v);
        v->setVisible(edit->isVisibleTo(container));
        if (edit->hasFocus())
            v->setFocus(Qt::OtherFocusReason);
        edit->hide();
    }
    const bool other = v != edit;
    if (edit && other)
        edit->setMatchFinder({});
    edit = v;
    shown = next;
    if (other)
        showMatchesIn(v);
    if (made && place)
        restorePlace(*place);
    emit caretMoved();
    emit undoRedoChanged();
    if (other)
        emit textChanged();
}

void Editor::setMatchFinder(MatchFinder finder)
{
    matchFinder = std::move(finder);
    showMatchesIn(edit);
}

void Editor::showMatchesIn(TextView* v)
{
    if (!matchFinder) {
        v->setMatchFinder({});
        return;
    }
    v->setMatchFinder([this, v](std::size_t from, std::size_t to, Matches& out) {
        matchFinder(v->buffer()->store(), from, to, out);
    });
}

const Editor::Matches& Editor::shownMatches() const { return edit->shownMatches(); }

void Editor::replaceBytes(std::size_t from, std::size_t to, std::string_view bytes, std::size_t anchor,
                          std::size_t caret)
{
    shown->markStepBoundary();
    {
        BufferStep step(*shown);
        shown->replace(from, to - from, bytes);
    }
    shown->markStepBoundary();
    edit->setSelection(anchor, caret);
}

ViewPlace Editor::place() const
{
    return {edit->anchor(), edit->caret(), edit->horizontalScrollBar()->value(), edit->verticalScrollBar()->value()};
}

void Editor::restorePlace(const ViewPlace& p)
{
    edit->setSelection(p.anchor, p.caret);
    edit->horizontalScrollBar()->setValue(p.scrollX);
    edit->verticalScrollBar()->setValue(p.scrollY);
}

Text Editor::content() const { return shown->text(); }

void Editor::setContent(std::string_view t)
{
    shown->setText(t);
    moveCaretToEnd();
}

Text Editor::selectedText() const { return withLineBreaks(shown->asText(edit->selectedBytes()), "\r\n"); }

void Editor::setSelectedText(std::string_view t)
{
    shown->markStepBoundary();
    BufferStep step(*shown);
    edit->insertBytes(shown->inBufferForm(t));
}

long Editor::selectionLength() const
{
    const CharIndex& index = characters();
    return long(index.charOf(edit->selectionEnd()) - index.charOf(edit->selectionStart()));
}

bool Editor::hasSelection() const { return edit->hasSelection(); }

void Editor::selectAll() { edit->selectAll(); }

void Editor::setSelection(long start, long length)
{
    edit->setSelection(byteOfCharacter(start), byteOfCharacter(start + length));
}

long Editor::caretPosition() const { return long(characters().charOf(edit->caret())); }

const CharIndex& Editor::characters() const
{
    const TextStore& store = shown->store();
    if (!chars.index || chars.buffer != shown || chars.revision != store.revision()) {
        chars.index = std::make_unique<CharIndex>(store);
        chars.buffer = shown;
        chars.revision = store.revision();
    }
    return *chars.index;
}

std::size_t Editor::byteOfCharacter(long ch) const
{
    const CharIndex::Place place = characters().placeOf(std::size_t(std::max(ch, 0L)));
    if (place.into == 0)
        return place.byte;
    const Bytes unit = shown->store().bytes(place.byte, codec::kMaxCharBytes);
    const UnitStops stops = UnitStops::of(shown->store(), place.byte, unit.size());
    return place.byte + unitstops::decodeOne(unit.data(), unit.size(), place.byte, stops).length;
}

bool Editor::overwriteMode() const { return edit->overwriteMode(); }
void Editor::setOverwriteMode(bool on) { edit->setOverwriteMode(on); }

void Editor::moveCaretToEnd() { edit->setSelection(shown->size(), shown->size()); }

bool Editor::autoWrap() const { return edit->wrapping(); }

void Editor::setAutoWrap(bool on) { edit->setWrapping(on); }
bool Editor::laidOut() const { return edit->isLaidOut(); }

QFont fontWith(QFont font, const CharFormat& f)
{
    font.setFamily(toQString(f.faceName));
    if (f.pointSize > 0)
        font.setPointSize(f.pointSize);
    font.setBold(f.effects & 1);
    font.setItalic(f.effects & 2);
    font.setUnderline(f.effects & 4);
    font.setStrikeOut(f.effects & 8);
    return font;
}

void Editor::setCharFormat(const CharFormat& f)
{
    chosenFont = fontWith(chosenFont, f);
    showFont();
    // The automatic colour is the desktop's, light or dark: the palette
    // keeps no text colour of its own and follows the application's, also
    // when that changes later. A colour chosen for the text still wins.
    QPalette p = edit->palette();
    QPalette::ResolveMask inherited = p.resolveMask();
    for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        inherited &= ~(QPalette::ResolveMask(1) << (int(g) * int(QPalette::NColorRoles) + int(QPalette::Text)));
    p.setResolveMask(inherited);
    if (f.color != kAutomaticColor)
        p.setColor(QPalette::Text, toQColor(f.color));
    edit->setPalette(p);
}

CharFormat Editor::charFormat() const
{
    const QFont& font = chosenFont;
    const QColor c = edit->palette().color(QPalette::Text);
    CharFormat f;
    f.faceName = fromQString(font.family());
    f.pointSize = font.pointSize();
    f.effects = (font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) | (font.underline() ? 4 : 0) | (font.strikeOut() ? 8 : 0);
    f.color = fromQColor(c);
    return f;
}

void Editor::undo() { edit->undo(); }
void Editor::cut() { edit->cut(); }
void Editor::copy() { edit->copy(); }
void Editor::paste() { edit->paste(); }

void Editor::pressKey(int qtKey)
{
    // The command's key is an undo step of its own, not more of the typing
    // or of another command's key before it.
    shown->markStepBoundary();
    QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyPress, qtKey, Qt::NoModifier));
    QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyRelease, qtKey, Qt::NoModifier));
}

long Editor::contentLength() const { return long(characters().count()); }

long Editor::find(std::string_view t) const
{
    if (t.empty())
        return -1;
    const Bytes needle = shown->inBufferForm(t);
    const TextStore& store = shown->store();
    const CharIndex& index = characters();
    // The text is read a window at a time; windows overlap by the needle's
    // length less one, so that a match across two lies whole in the first.
    constexpr std::size_t kWindow = 64 * 1024;
    for (std::size_t from = 0; from + needle.size() <= store.size(); from += kWindow) {
        const Bytes window = store.bytes(from, kWindow + needle.size() - 1);
        for (std::size_t at = window.find(needle); at < kWindow && at != Bytes::npos; at = window.find(needle, at + 1)) {
            // A match starts only where a character does: no character
            // holds its first byte.
            const std::size_t before = index.charOf(from + at);
            if (index.charOf(from + at, CharIndex::Round::Up) == before)
                return long(before);
        }
    }
    return -1;
}

int Editor::lineCount() { return int(edit->displayLineCount()); }

Text Editor::lineText(int i)
{
    if (i < 0 || std::size_t(i) >= edit->displayLineCount())
        return {};
    const WrapModel::DisplayLine l = edit->displayLine(std::size_t(i));
    return withoutBreak(shown->asText(shown->store().bytes(l.start, l.end - l.start)));
}

TextList Editor::displayLines(const ProgressFn& progress)
{
    const std::vector<WrapModel::DisplayLine> lines = edit->displayLines();
    TextList out;
    out.reserve(lines.size());
    const std::uint64_t total = lines.size();
    const std::uint64_t step = total >= 100000 ? total / 100 : 0;
    for (const WrapModel::DisplayLine& l : lines) {
        if (progress && step && out.size() % step == 0)
            progress(out.size(), total);
        out.push_back(withoutBreak(shown->asText(shown->store().bytes(l.start, l.end - l.start))));
    }
    return out;
}

// ---- Finding, going to a line, the caret's place, redo and zoom

void Editor::watch(TextBuffer* buffer)
{
    connect(buffer, &TextBuffer::historyChanged, this, [this, buffer] {
        if (shown == buffer)
            emit undoRedoChanged();
    });
    connect(buffer, &TextBuffer::changed, this,
            [this, buffer](std::size_t offset, std::size_t removed, std::size_t inserted) {
                if (shown == buffer)
                    emit textChanged();
                if (column.buffer == buffer && offset < column.offset + (column.open ? 1 : 0))
                    column.buffer = nullptr;
                // One change at a time: the index follows it, or is made
                // anew when next asked for.
                if (chars.buffer == buffer && chars.index && chars.revision + 1 == buffer->store().revision()) {
                    chars.index->edited(offset, removed, inserted);
                    chars.revision = buffer->store().revision();
                }
            });
    connect(buffer, &TextBuffer::loaded, this, [this, buffer] {
        if (shown == buffer)
            emit textChanged();
        if (column.buffer == buffer)
            column.buffer = nullptr;
        if (chars.buffer == buffer)
            chars = {};
    });
}

void Editor::watch(TextView* v)
{
    connect(v, &TextView::caretMoved, this, [this, v] {
        if (v == edit)
            emit caretMoved();
    });
    connect(v, &TextView::overwriteModeChanged, this, [this, v](bool on) {
        if (v == edit)
            emit overwriteModeChanged(on);
    });
    // Ctrl+wheel zooms in the editor's own steps; the view leaves it alone.
    // A notch is 120, and a touchpad sends less at a time.
    v->viewport()->installEventFilter(this);
}

bool Editor::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() != QEvent::Wheel || watched != edit->viewport())
        return false;
    auto* w = static_cast<QWheelEvent*>(e);
    if (!(w->modifiers() & Qt::ControlModifier))
        return false;
    wheelRest += w->angleDelta().y();
    for (; wheelRest >= 120; wheelRest -= 120)
        zoomIn();
    for (; wheelRest <= -120; wheelRest += 120)
        zoomOut();
    e->accept();
    return true;
}

Editor::ByteRange Editor::selectionBytes() const { return {edit->selectionStart(), edit->selectionEnd()}; }

void Editor::selectBytes(std::size_t offset, std::size_t length)
{
    offset = std::min(offset, shown->size());
    length = std::min(length, shown->size() - offset);
    edit->setSelection(offset, offset + length);
}

long Editor::logicalLineCount() const { return long(shown->store().lineCount()); }

void Editor::goToLine(long line)
{
    const TextStore& store = shown->store();
    const std::size_t at = store.lineStart(std::size_t(std::clamp(line, 0L, long(store.lineCount()) - 1)));
    edit->setSelection(at, at);
    edit->centreCaret();
}

// Characters from the line's start to the caret, each counted once. The
// count is remembered and carried from there, so moving and typing along a
// long line decode only what lies between the old place and the new.
Editor::LineColumn Editor::caretLineColumn() const
{
    const TextStore& store = shown->store();
    const std::size_t caret = edit->caret();
    const std::size_t line = store.lineOfOffset(caret);
    const std::size_t lineStart = store.lineStart(line);
    std::size_t from = lineStart;
    long count = 0;
    bool open = false;
    if (column.buffer == shown && column.line == line && column.offset <= caret) {
        from = column.offset;
        count = column.count;
        open = column.open;
    } else if (column.buffer == shown && column.line == line) {
        // Back from the remembered place: the caret is a character boundary.
        const Bytes between = store.bytes(caret, column.offset - caret);
        const UnitStops stops = UnitStops::of(store, caret, between.size());
        long back = 0;
        for (std::size_t i = 0; i < between.size(); ++back)
            i += unitstops::decodeOne(between.data() + i, between.size() - i, caret + i, stops).length;
        from = caret;
        count = column.count - back;
        open = true;  // what comes before the caret was not looked at
    }
    const Bytes span = store.bytes(from, caret - from);
    const UnitStops stops = UnitStops::of(store, from, span.size());
    for (std::size_t i = 0; i < span.size(); ++count) {
        const codec::Char c = unitstops::decodeOne(span.data() + i, span.size() - i, from + i, stops);
        // A byte that starts no character may become one with what is typed
        // after it: then an edit right at the caret changes the count.
        open = c.cp <= 0xFFFF && codec::isPlaceholder(char16_t(c.cp));
        i += c.length;
    }
    column = {shown, line, caret, count, open};
    return {long(line) + 1, count + 1};
}

void Editor::redo() { edit->redo(); }
bool Editor::canUndo() const { return shown->canUndo(); }
bool Editor::canRedo() const { return shown->canRedo(); }

void Editor::zoomIn() { zoomTo(zoom + 1); }
void Editor::zoomOut() { zoomTo(zoom - 1); }
void Editor::resetZoom() { zoomTo(0); }

void Editor::zoomTo(int step)
{
    step = std::clamp(step, kMinZoom, kMaxZoom);
    if (step == zoom)
        return;
    zoom = step;
    showFont();
}

// The chosen font at the zoomed size; each step is a tenth of the chosen size.
void Editor::showFont()
{
    QFont font = chosenFont;
    if (chosenFont.pointSizeF() > 0)
        font.setPointSizeF(chosenFont.pointSizeF() * (10 + zoom) / 10);
    else
        font.setPixelSize(std::max(1, chosenFont.pixelSize() * (10 + zoom) / 10));
    edit->setFont(font);
    // Tab stops grow and shrink with the text they space.
    edit->setTabStopDistance(TextView::kDefaultTabStop * (10 + zoom) / 10);
}

// ---- Rewrites in the buffer's own bytes.

namespace {

// Replaces [from, to) of the buffer by bytes as one undo step, leaving alone
// the whole lines at both ends that stay the same (so the edit never starts
// or ends inside a character or a CR LF pair). Nothing happens when the bytes
// are those already there.
void rewriteRange(TextBuffer& buffer, std::size_t from, std::size_t to, std::string_view bytes)
{
    const Bytes old = buffer.store().bytes(from, to - from);
    const std::optional<LineDiff> d = lineDiff(old, bytes);
    if (!d)
        return;
    buffer.markStepBoundary();
    BufferStep step(buffer);
    buffer.replace(from + d->head, old.size() - d->head - d->tail,
                   bytes.substr(d->head, bytes.size() - d->head - d->tail));
}

}  // namespace

Bytes Editor::selectedBytes() const { return edit->selectedBytes(); }

void Editor::rewriteContent(std::string_view bytes)
{
    rewriteRange(*shown, 0, shown->size(), bytes);
    moveCaretToEnd();
}

void Editor::rewriteSelection(std::string_view bytes)
{
    const ByteRange range = selectionBytes();
    rewriteRange(*shown, range.start, range.end, bytes);
    const std::size_t after = range.start + bytes.size();
    edit->setSelection(after, after);
}
