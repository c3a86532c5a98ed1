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

void TextView::Impl::lineBy(int lines, bool keepAnchor)
{
    const std::size_t index = caretIndex();
    if (goalX < 0)
        goalX = layoutAround(caret, caretAtLineEnd)->xOf(caret);
    const long target = long(index) + lines;
    const std::size_t count = model->displayLineCount();
    std::size_t pos;
    bool atEnd = false;
    if (target < 0) {
        pos = 0;
    } else if (std::size_t(target) >= count) {
        pos = store().size();
    } else {
        const auto l = layoutAt(std::size_t(target), goalX, goalX);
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
    d->pauseBackgroundLayout();
    if (d->moveKey(e) || d->editKey(e)) {
        e->accept();
        return;
    }
    e->ignore();
}

// ---- mouse ------------------------------------------------------------------

void TextView::mousePressEvent(QMouseEvent* e)
{
    d->pauseBackgroundLayout();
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
        drag->setMimeData(byteMime(selectedBytes()));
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

void TextView::dragEnterEvent(QDragEnterEvent* e)
{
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
