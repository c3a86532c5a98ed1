// Keys and the mouse: moves, edits and clipboard keys; clicks, selecting
// drags, drags of the selection and drops.
#include "textview_p.h"

#include "drops.h"
#include "linebreak.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <algorithm>

using namespace tv;

// Moves the caret by display rows while aiming at the x position in goalX. A goalX below 0 means
// no goal yet, so the caret's current x is taken. A target above the first row goes to offset 0,
// and one past the last row goes to the document's end.
void TextView::Impl::lineBy(int lines, bool keepAnchor)
{
    const std::size_t index = caretIndex();
    if (goalX < 0)
        goalX = layoutAround(caret, caretAtLineEnd)->xOf(caret);
    const long target = long(index) + lines;
    const std::size_t count = rowCount();
    std::size_t pos;
    bool atEnd = false;
    if (target < 0) {
        pos = 0;
    } else if (std::size_t(target) >= count) {
        pos = store().size();
    } else {
        const auto l = layoutAt(std::size_t(target), goalX, goalX);
        pos = offsetAtX(*l, goalX);
        // When the caret lands at the end of a wrapped row that has no line break of its own, and
        // that is not the document's end, atEnd shows the caret at the end of that row rather than
        // at the start of the next.
        atEnd = wrap && pos == l->end && !l->hasBreak() && pos != store().size();
    }
    // goalX is restored after setCaret, so that repeated vertical moves keep aiming at the same x
    // even across short lines.
    const double keep = goalX;
    setCaret(pos, keepAnchor);
    caretAtLineEnd = atEnd;
    goalX = keep;
}

void TextView::Impl::pageBy(int lines, bool keepAnchor)
{
    QScrollBar* v = q->verticalScrollBar();
    // The view scrolls by the same number of rows as the caret moves, so the caret keeps roughly
    // its place on screen.
    v->setValue(v->value() + lines);
    lineBy(lines, keepAnchor);
}

namespace {

// The view's own keys. A key that yields gives way to a window shortcut on
// it: the window's command of the same name does the same thing, as its
// menu item. Every other key the view claims before any shortcut sees it.
enum class MoveOp { Left, Right, WordLeft, WordRight, Up, Down, Home, End, DocStart, DocEnd, PageUp, PageDown };
// Pairs a standard move key with its selecting form. ownKeys uses name as the action name, with
// the prefix "select:" for the selecting form.
struct Move {
    QKeySequence::StandardKey move, select;
    MoveOp op;
    const char* name;
};
// moveOf tries the entries in this order and takes the first key that matches.
const Move kMoves[] = {
    {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, MoveOp::Left, "previousCharacter"},
    {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, MoveOp::Right, "nextCharacter"},
    {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, MoveOp::WordLeft, "previousWord"},
    {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, MoveOp::WordRight, "nextWord"},
    {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, MoveOp::Up, "previousLine"},
    {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, MoveOp::Down, "nextLine"},
    {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, MoveOp::Home, "startOfLine"},
    {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, MoveOp::End, "endOfLine"},
    {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, MoveOp::DocStart, "startOfText"},
    {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, MoveOp::DocEnd, "endOfText"},
    {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, MoveOp::PageUp, "previousPage"},
    {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, MoveOp::PageDown, "nextPage"},
};

// Only the operations accepted by typingEdit take part in grouping typing into undo steps.
enum class EditOp { DeleteWordBefore, DeleteWordAfter, DeleteBefore, Delete, LineBreak, Tab, Overwrite, Copy, Cut, Paste,
                    SelectAll, Undo, Redo };
// A platform's standard key, or else key alone (or with Shift when
// shiftToo). Tried in this order.
struct EditKey {
    EditOp op;
    const char* name;
    // A key that yields is left unclaimed by claims(), so a window shortcut can take it; editKey
    // still handles it if it arrives.
    bool yields;
    QKeySequence::StandardKey standard;
    // key and shiftToo are read only when standard is UnknownKey.
    Qt::Key key = Qt::Key_unknown;
    bool shiftToo = false;
};
// LineBreak and Tab each have two entries, so several keys lead to the same operation; editOf
// takes the first entry that matches.
const EditKey kEdits[] = {
    {EditOp::DeleteWordBefore, "deleteWordBefore", false, QKeySequence::DeleteStartOfWord},
    {EditOp::DeleteWordAfter, "deleteWordAfter", false, QKeySequence::DeleteEndOfWord},
    {EditOp::DeleteBefore, "deleteBefore", false, QKeySequence::UnknownKey, Qt::Key_Backspace, true},
    // The menu's 删除 deletes as this key does, and some platforms bind
    // this key to Ctrl+D too, 删除's own key.
    {EditOp::Delete, "delete", true, QKeySequence::Delete},
    {EditOp::LineBreak, "lineBreak", false, QKeySequence::InsertParagraphSeparator},
    {EditOp::LineBreak, "lineBreak", false, QKeySequence::InsertLineSeparator},
    {EditOp::Tab, "tab", false, QKeySequence::UnknownKey, Qt::Key_Tab, true},
    // Shift+Tab, as X11 sends it.
    {EditOp::Tab, "tab", false, QKeySequence::UnknownKey, Qt::Key_Backtab, true},
    {EditOp::Overwrite, "overwriteMode", false, QKeySequence::UnknownKey, Qt::Key_Insert},
    {EditOp::Copy, "copy", true, QKeySequence::Copy},
    {EditOp::Cut, "cut", true, QKeySequence::Cut},
    {EditOp::Paste, "paste", true, QKeySequence::Paste},
    {EditOp::SelectAll, "selectAll", true, QKeySequence::SelectAll},
    {EditOp::Undo, "undo", true, QKeySequence::Undo},
    {EditOp::Redo, "redo", true, QKeySequence::Redo},
};

// A standard key is matched the platform's way. Otherwise the key must be exact, with no modifier
// beyond Shift, and Shift only when shiftToo is set. Shift+Tab therefore matches the Tab entry,
// and Ctrl+Tab matches none.
bool matches(const EditKey& k, const QKeyEvent* e)
{
    if (k.standard != QKeySequence::UnknownKey)
        return e->matches(k.standard);
    const Qt::KeyboardModifiers allowed = k.shiftToo ? Qt::ShiftModifier : Qt::NoModifier;
    return e->key() == k.key && !(e->modifiers() & ~allowed);
}

// The move a key makes, and whether it selects.
std::pair<const Move*, bool> moveOf(const QKeyEvent* e)
{
    // Within each entry the plain move is tried before its selecting form.
    for (const Move& m : kMoves) {
        if (e->matches(m.move))
            return {&m, false};
        if (e->matches(m.select))
            return {&m, true};
    }
    return {nullptr, false};
}

const EditKey* editOf(const QKeyEvent* e)
{
    for (const EditKey& k : kEdits)
        if (matches(k, e))
            return &k;
    return nullptr;
}

// Typing after this long a pause is an undo step of its own.
constexpr qint64 kTypingPauseMs = 1000;

// Editing operations that count as typing: their pauses split undo steps, and they restart the
// typing timer.
bool typingEdit(EditOp op)
{
    using enum EditOp;
    return op == DeleteWordBefore || op == DeleteWordAfter || op == DeleteBefore || op == Delete || op == LineBreak ||
           op == Tab;
}

// The full-width space U+3000 in the buffer's code page.
std::string_view fullWidthSpace(CodePage page) { return page == CodePage::Utf8 ? "\xE3\x80\x80" : "\xA1\xA1"; }

// One step of indentation in the form a line already has: a tab, four
// spaces, or two full-width spaces; a tab for a line that has none.
std::string indentUnit(std::string_view head, CodePage page)
{
    // Leading spaces give a step of four spaces, and two leading full-width spaces give two more
    // full-width spaces.
    if (head.starts_with(' '))
        return "    ";
    if (const std::string_view wide = fullWidthSpace(page); head.starts_with(wide))
        return std::string(wide) + std::string(wide);
    return "\t";
}

// The bytes at the head of a line that one step of outdenting removes: a
// tab, up to four spaces, or up to two full-width spaces.
std::size_t outdentLength(std::string_view head, CodePage page)
{
    // Removes as many of the leading units as are there. "  x" gives 2, and two full-width spaces
    // give 4 bytes in GB18030 or 6 in UTF-8. A line with none of these gives 0, and removing 0
    // bytes leaves it unchanged.
    if (head.starts_with('\t'))
        return 1;
    std::size_t n = 0;
    if (head.starts_with(' ')) {
        while (n < 4 && n < head.size() && head[n] == ' ')
            ++n;
    } else {
        const std::string_view wide = fullWidthSpace(page);
        for (int k = 0; k < 2 && head.substr(n).starts_with(wide); ++k)
            n += wide.size();
    }
    return n;
}

// Text a key types: printable, without Ctrl or Meta.
bool typesText(const QKeyEvent* e)
{
    // Requiring every character to be at least 0x20 and not DEL keeps the control text of Enter,
    // Tab, Backspace and Escape out of typed text.
    const QString t = e->text();
    return !t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar c) {
        return c.unicode() >= 0x20 && c.unicode() != 0x7F;
    }) && !(e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
}

}  // namespace

// Lists every key binding the view handles, with its action name and whether it yields. Move keys
// never yield. A non-standard key with shiftToo set is listed both alone and with Shift.
std::vector<TextView::OwnKey> TextView::ownKeys()
{
    std::vector<OwnKey> out;
    const auto add = [&](const QList<QKeySequence>& keys, const QString& action, bool yields) {
        for (const QKeySequence& k : keys)
            out.push_back({k, action, yields});
    };
    for (const Move& m : kMoves) {
        add(QKeySequence::keyBindings(m.move), QString::fromLatin1(m.name), false);
        add(QKeySequence::keyBindings(m.select), QStringLiteral("select:") + QString::fromLatin1(m.name), false);
    }
    for (const EditKey& k : kEdits) {
        if (k.standard != QKeySequence::UnknownKey)
            add(QKeySequence::keyBindings(k.standard), QString::fromLatin1(k.name), k.yields);
        else if (k.shiftToo)
            add({QKeySequence(k.key), QKeySequence(Qt::ShiftModifier | k.key)}, QString::fromLatin1(k.name), k.yields);
        else
            add({QKeySequence(k.key)}, QString::fromLatin1(k.name), k.yields);
    }
    return out;
}

// Decides whether the view takes a key before window shortcuts: move keys always, edit keys unless
// they yield, and typed text unless Alt is held.
bool TextView::Impl::claims(const QKeyEvent* e) const
{
    if (moveOf(e).first)
        return true;
    if (const EditKey* k = editOf(e))
        return !k->yields;
    // Alt with a letter opens a menu.
    return typesText(e) && !(e->modifiers() & Qt::AltModifier);
}

bool TextView::Impl::moveKey(QKeyEvent* e)
{
    using enum MoveOp;
    const auto [found, select] = moveOf(e);
    if (!found)
        return false;
    // A plain Left or Right with a selection moves the caret to that side of the selection instead
    // of stepping. With a selection of 5 to 9, Left puts the caret at 5.
    const bool collapse = !select && caret != anchor;
    const std::size_t from = std::min(caret, anchor), to = std::max(caret, anchor);
    const std::size_t index = caretIndex();
    // Only vertical moves keep goalX, so that successive Up and Down presses hold their column.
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
        setCaret(rowLine(index).start, select);
        break;
    case End: {
        const WrapModel::DisplayLine dl = rowLine(index);
        const std::size_t end = contentEndOf(dl);
        setCaret(end, select);
        // The End key sets the line-end flag when the row's content runs to its end without a
        // break before the document's end; the caret is then drawn at the end of this row rather
        // than at the start of the next.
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
    // Vertical moves and End set caretAtLineEnd themselves; every other move clears it.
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
    // Deletes the selection if there is one. Otherwise it deletes between the caret and other, and
    // does nothing when other is the caret itself.
    const auto removeTo = [&](std::size_t other) {
        if (selected)
            replace(from, to, {});
        else if (other != caret)
            replace(std::min(other, caret), std::max(other, caret), {});
    };
    const EditKey* k = editOf(e);
    // A key that is neither an edit key nor typed text returns false, and keyPressEvent then
    // ignores it.
    if (!k && !typesText(e))
        return false;
    const bool typing = !k || typingEdit(k->op);
    // A pause of more than kTypingPauseMs since the last typing marks a step boundary before this
    // edit, so the pause splits undo steps.
    if (typing && lastTyped.isValid() && lastTyped.elapsed() > kTypingPauseMs)
        buffer->markStepBoundary();
    if (!k) {
        typeText(e->text());
        lastTyped.start();
        return true;
    }
    switch (k->op) {
    case EditOp::DeleteWordBefore:
        removeTo(prevWord(caret));
        break;
    case EditOp::DeleteWordAfter:
        removeTo(nextWord(caret));
        break;
    case EditOp::DeleteBefore:
        // Backspace goes back one unit, while Delete removes a whole grapheme forward.
        removeTo(prevUnit(caret));
        break;
    case EditOp::Delete:
        removeTo(nextGrapheme(caret));
        break;
    case EditOp::LineBreak:
        // A new line starts a new undo step: undo takes back a line at a time.
        buffer->markStepBoundary();
        replace(from, to, lineBreakBytes(buffer->lineBreak()));
        break;
    case EditOp::Tab:
        // With a selection over several stored lines, Tab indents every line; Shift+Tab or Backtab
        // outdents them. Otherwise a tab replaces the selection.
        if (selectionSpansLines())
            indentLines(e->key() == Qt::Key_Backtab || (e->modifiers() & Qt::ShiftModifier));
        else
            replace(from, to, "\t");
        break;
    case EditOp::Overwrite:
        q->setOverwriteMode(!overwrite);
        break;
    case EditOp::Copy:
        q->copy();
        break;
    case EditOp::Cut:
        q->cut();
        break;
    case EditOp::Paste:
        q->paste();
        break;
    case EditOp::SelectAll:
        q->selectAll();
        break;
    case EditOp::Undo:
        q->undo();
        break;
    case EditOp::Redo:
        q->redo();
        break;
    }
    // Only typing operations restart the timer, so a Copy between keystrokes does not count as
    // typing.
    if (typing)
        lastTyped.start();
    return true;
}

bool TextView::Impl::selectionSpansLines() const
{
    // Compares stored lines, not display rows, so a selection within one wrapped line does not
    // span lines here.
    return caret != anchor && store().lineOfOffset(std::min(caret, anchor)) != store().lineOfOffset(std::max(caret, anchor));
}

void TextView::Impl::indentLines(bool outdent)
{
    const std::size_t from = std::min(caret, anchor), to = std::max(caret, anchor);
    const std::size_t first = store().lineOfOffset(from);
    std::size_t last = store().lineOfOffset(to);
    // A selection that ends at a line's start leaves that line alone.
    if (last > first && to == store().lineStart(last))
        --last;
    // The selection is set again afterwards in the same direction as before.
    const bool forward = caret >= anchor;
    // This is measured before the edits: it records whether the selection ended exactly at the
    // start of the line after last. The new selection then ends at that line's start, not before
    // the break.
    const bool endsAtLineStart = last + 1 < store().lineCount() && to == store().lineStart(last + 1);
    buffer->markStepBoundary();
    {
        BufferStep step(*buffer);
        // From the last line up, so that the lines above keep their offsets.
        for (std::size_t line = last + 1; line-- > first;) {
            const std::size_t start = store().lineStart(line);
            // Eight bytes cover the longest head the indent helpers look at: four spaces, or two
            // full-width spaces of up to three bytes each.
            const Bytes head = store().bytes(start, 8);
            if (head.empty() || head.front() == '\r' || head.front() == '\n')
                continue;  // an empty line stays empty
            if (outdent)
                buffer->remove(start, outdentLength(head, buffer->codePage()));
            else
                buffer->insert(start, indentUnit(head, buffer->codePage()));
        }
    }
    // The lines stay selected whole, so that the key can be pressed again.
    const std::size_t begin = store().lineStart(first);
    std::size_t end = store().lineStart(last + 1);  // the text's end after the last line
    // When a next line exists and the selection did not end at its start, the selection ends
    // before the last line's break.
    if (!endsAtLineStart && last + 1 < store().lineCount()) {
        end -= 1;  // before the LF, and before a CR ahead of it
        if (end > begin && store().bytes(end - 1, 1) == "\r")
            --end;
    }
    setSelection(forward ? begin : end, forward ? end : begin);
    goalX = -1;
    q->ensureCaretVisible();
}

void TextView::keyPressEvent(QKeyEvent* e)
{
    d->pauseBackgroundLayout();
    // Move keys are tried before edit keys. An event that neither handles is ignored so it can
    // travel further.
    if (d->moveKey(e) || d->editKey(e)) {
        e->accept();
        return;
    }
    e->ignore();
}

// ---- mouse ------------------------------------------------------------------

void TextView::mousePressEvent(QMouseEvent* e)
{
    // A press ends any composition first, and the uncommitted pre-edit is dropped.
    endComposition();
    d->pauseBackgroundLayout();
    const QPoint pos = e->position().toPoint();
    d->goalX = -1;
    // The middle button moves the caret to the click, without a selection, and pastes the primary
    // selection there.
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
    // The timer is started by a double click, so a third press soon after and near the same spot
    // selects the whole stored line, through the start of the next.
    if (d->tripleClickTimer.isActive() && (pos - d->tripleClickPos).manhattanLength() < QApplication::startDragDistance()) {
        d->tripleClickTimer.stop();
        const std::size_t line = d->store().lineOfOffset(at);
        d->setSelection(d->store().lineStart(line), d->store().lineStart(line + 1));
        d->updatePrimary();
        return;
    }
    // A press inside the selection without Shift may start a drag; mouseMoveEvent or
    // mouseReleaseEvent decides which.
    if (!(e->modifiers() & Qt::ShiftModifier) && hasSelection() && at > selectionStart() && at < selectionEnd()) {
        d->maybeDrag = true;
        d->pressPos = pos;
        return;
    }
    d->setCaret(at, e->modifiers() & Qt::ShiftModifier);
    // Clicked past the end of a wrapped line: the caret stays on that line.
    const long row = d->rowAt(pos);
    if (d->wrap && row >= 0 && std::size_t(row) < d->rowCount()) {
        const WrapModel::DisplayLine dl = d->rowLine(std::size_t(row));
        // The flag is set only when the click landed at the end of a row whose content has no
        // break before its end.
        d->caretAtLineEnd = at == dl.end && d->contentEndOf(dl) == dl.end && at != d->store().size();
    }
    d->selecting = true;
}

// A plain drag moves the caret with the anchor held. After a double click, wordDragged holds the
// word, and the selection grows by whole words while always keeping that word. For example, with
// the word at 10 to 15 and the pointer at 3 in the word 0 to 5, the selection becomes 15 to 0.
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
        drag->setMimeData(byteMime(selectedBytes(), d->selectedStops()));
        // The range and revision are taken before exec, since a drop into this view changes both
        // the buffer and the selection.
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
    // Inside the viewport the selection follows the pointer at once. Outside it, a timer of 50 ms
    // is started if it is not already running.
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
        // A press inside the selection that never became a drag was a plain click, so the caret
        // goes to the release point.
        d->setCaret(offsetAt(e->position().toPoint()), false);
    }
    d->autoScrollTimer.stop();
    d->wordDragged = {SIZE_MAX, SIZE_MAX};
    if (d->selecting) {
        d->selecting = false;
        // The primary selection is set once when a mouse selection ends, not on every move.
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
    // Storing the word starts a word-by-word drag, and the timer opens the window for a triple
    // click.
    d->wordDragged = {from, to};
    d->selecting = true;
    d->tripleClickTimer.start(QApplication::doubleClickInterval(), this);
    d->tripleClickPos = pos;
}

void TextView::dragEnterEvent(QDragEnterEvent* e)
{
    // Files are handled first; only otherwise is text offered by the drag accepted.
    if (acceptFiles(e))
        return;
    if (offersBytesOrText(e->mimeData()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void TextView::dragMoveEvent(QDragMoveEvent* e)
{
    if (acceptFiles(e))
        return;
    if (!offersBytesOrText(e->mimeData())) {
        e->ignore();
        return;
    }
    // dropCaret marks where a drop would land, for the repaint to show.
    d->dropCaret = offsetAt(e->position().toPoint());
    // Dropping this view's own drag strictly inside its own selection is refused.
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
    // SIZE_MAX means no drop point is shown.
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
    // A move within this view to a point at or inside the selection is refused, so the text never
    // moves into itself.
    if (moveHere && at >= selectionStart() && at <= selectionEnd()) {
        e->ignore();
        return;
    }
    d->buffer->markStepBoundary();
    {
        // Removing and inserting form one undo step. A drop after the selection shifts back by the
        // removed length: with a selection of 10 to 15 and a drop at 30, the insert goes at 25.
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
    // The action is reported so that the source's drag sees whether the text was moved or copied.
    e->setDropAction(moveHere ? Qt::MoveAction : Qt::CopyAction);
    e->accept();
}
