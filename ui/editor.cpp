#include "editor.h"

#include "codec.h"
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

// Characters as the editor counts them: UTF-16 units, a line break (CR LF
// or LF) one. The text is decoded in slices that end at a line break, so no
// character is split.
long characterCount(std::string_view bytes)
{
    std::u16string out;
    long count = 0;
    constexpr std::size_t kSlice = 1 << 20;
    while (!bytes.empty()) {
        std::size_t n = std::min(bytes.size(), kSlice);
        if (n < bytes.size()) {
            const std::size_t lf = bytes.find('\n', n);
            n = lf == std::string_view::npos ? bytes.size() : lf + 1;
        }
        out.resize(n);
        count += long(codec::decodeInto(bytes.substr(0, n), out.data(), true));
        bytes.remove_prefix(n);
    }
    return count;
}

// The byte offset of character position ch (clamped to the text).
std::size_t offsetOfCharacter(std::string_view bytes, long ch)
{
    std::size_t offset = 0;
    long seen = 0;
    while (offset < bytes.size() && seen < ch) {
        const codec::Char c = codec::decodeOne(bytes.data() + offset, bytes.size() - offset);
        // A character beyond the BMP takes two UTF-16 units.
        seen += c.cp > 0xFFFF ? 2 : 1;
        offset += c.length;
    }
    return offset;
}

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
void Editor::repaint() { edit->viewport()->repaint(); }
QWidget* Editor::viewport() const { return edit->viewport(); }

void Editor::showBuffer(TextBuffer* buffer, const ViewPlace* place)
{
    TextBuffer* next = buffer ? buffer : &blank;
    bool made = false;
    TextView* v = viewFor(next, made);
    if (edit && v != edit) {
        carryOver(v);
        v->setVisible(edit->isVisibleTo(container));
        if (edit->hasFocus())
            v->setFocus(Qt::OtherFocusReason);
        edit->hide();
    }
    edit = v;
    shown = next;
    if (made && place)
        restorePlace(*place);
    emit caretMoved();
    emit undoRedoChanged();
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

Text Editor::selectedText() const { return withLineBreaks(edit->selectedBytes(), "\r\n"); }

void Editor::setSelectedText(std::string_view t)
{
    shown->markStepBoundary();
    BufferStep step(*shown);
    edit->insertBytes(shown->inBufferForm(t));
}

long Editor::selectionLength() const { return characterCount(edit->selectedBytes()); }

void Editor::selectAll() { edit->selectAll(); }

void Editor::setSelection(long start, long length)
{
    const Bytes bytes = shown->bytes();
    const std::size_t from = offsetOfCharacter(bytes, std::max(start, 0L));
    const std::size_t to = offsetOfCharacter(bytes, std::max(start + length, 0L));
    edit->setSelection(from, to);
}

long Editor::caretPosition() const { return characterCount(shown->store().bytes(0, edit->caret())); }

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
    QPalette p = edit->palette();
    if (f.color == kAutomaticColor) {
        p.setColor(QPalette::Text, edit->style()->standardPalette().color(QPalette::Text));
    } else {
        p.setColor(QPalette::Text, toQColor(f.color));
    }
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
    QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyPress, qtKey, Qt::NoModifier));
    QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyRelease, qtKey, Qt::NoModifier));
}

long Editor::contentLength() const { return characterCount(shown->bytes()); }

long Editor::find(std::string_view t) const
{
    if (t.empty())
        return -1;
    const Bytes bytes = shown->bytes();
    const Bytes needle = shown->inBufferForm(t);
    // A match starts only where a character does.
    for (std::size_t at = 0; at + needle.size() <= bytes.size();) {
        const std::size_t hit = bytes.find(needle, at);
        if (hit == Bytes::npos)
            return -1;
        std::size_t boundary = shown->store().lineStart(shown->store().lineOfOffset(hit));
        while (boundary < hit)
            boundary += codec::decodeOne(bytes.data() + boundary, bytes.size() - boundary).length;
        if (boundary == hit)
            return characterCount(std::string_view(bytes).substr(0, hit));
        at = boundary;
    }
    return -1;
}

int Editor::lineCount() { return int(edit->displayLineCount()); }

Text Editor::lineText(int i)
{
    if (i < 0 || std::size_t(i) >= edit->displayLineCount())
        return {};
    const WrapModel::DisplayLine l = edit->displayLine(std::size_t(i));
    return withoutBreak(shown->store().bytes(l.start, l.end - l.start));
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
        out.push_back(withoutBreak(shown->store().bytes(l.start, l.end - l.start)));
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
    connect(buffer, &TextBuffer::changed, this, [this, buffer](std::size_t offset, std::size_t, std::size_t) {
        if (column.buffer == buffer && offset < column.offset + (column.open ? 1 : 0))
            column.buffer = nullptr;
    });
    connect(buffer, &TextBuffer::loaded, this, [this, buffer] {
        if (column.buffer == buffer)
            column.buffer = nullptr;
    });
}

void Editor::watch(TextView* v)
{
    connect(v, &TextView::caretMoved, this, [this, v] {
        if (v == edit)
            emit caretMoved();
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
        long back = 0;
        for (std::size_t i = 0; i < between.size(); ++back)
            i += codec::decodeOne(between.data() + i, between.size() - i).length;
        from = caret;
        count = column.count - back;
        open = true;  // what comes before the caret was not looked at
    }
    const Bytes span = store.bytes(from, caret - from);
    for (std::size_t i = 0; i < span.size(); ++count) {
        const codec::Char c = codec::decodeOne(span.data() + i, span.size() - i);
        // A byte that starts no character may become one with what is typed
        // after it: then an edit right at the caret changes the count.
        open = c.cp >= 0xF700 && c.cp <= 0xF7FF;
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
    if (old == bytes)
        return;
    const std::size_t shorter = std::min(old.size(), bytes.size());
    std::size_t head = 0;
    while (head < shorter && old[head] == bytes[head])
        ++head;
    std::size_t tail = 0;
    while (tail < shorter - head && old[old.size() - 1 - tail] == bytes[bytes.size() - 1 - tail])
        ++tail;
    while (head > 0 && old[head - 1] != '\n')
        --head;
    const std::size_t tailStart = old.size() - tail;
    if (tailStart > 0 && old[tailStart - 1] != '\n') {
        const std::size_t lf = old.find('\n', tailStart);
        tail = lf == Bytes::npos ? 0 : old.size() - (lf + 1);
    }
    buffer.markStepBoundary();
    BufferStep step(buffer);
    buffer.replace(from + head, old.size() - head - tail, bytes.substr(head, bytes.size() - head - tail));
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
