#include "textaccess.h"

#include "codec.h"
#include "unitstops.h"
#include "textbuffer.h"
#include "textview.h"

#include <QAccessible>
#include <QMetaMethod>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <bit>
#include <optional>
#include <string>

namespace {

// Word and sentence boundaries look this far either side of the offset, so
// that a long line costs no more than a short one.
constexpr int kBoundaryWindow = 4 * 1024;
// Up to this size the whole text is also the accessible value, as simple
// clients read it; beyond it they use the text interface.
constexpr std::size_t kValueLimit = 64 * 1024;

// stops: the seams of the bytes, which start at text offset `at`.
QString readableText(std::string_view bytes, std::size_t at = 0, const UnitStops& stops = {})
{
    QString s;
    if (stops.empty()) {
        s.resize(qsizetype(bytes.size()));
        s.truncate(qsizetype(
            codec::decodeInto(stops.codePage(), bytes, reinterpret_cast<char16_t*>(s.data()), true)));
    } else {
        s = QString::fromStdU16String(unitstops::decode(bytes, at, stops, true));
    }
    // Bytes that are no character reach a screen reader as other programs
    // get them: as U+FFFD.
    for (QChar& c : s) {
        if (codec::isPlaceholder(c.unicode()))
            c = QChar::ReplacementCharacter;
    }
    return s;
}

}  // namespace

// --------------------------------------------------------------- TextAccess

TextAccess::TextAccess(TextView* view) : QAccessibleWidget(view, QAccessible::EditableText)
{
    QObject::connect(view, &TextView::caretMoved, &relay_, [this] { onCaretMoved(); });
    attach(view->buffer());
}

void TextAccess::attach(TextBuffer* buffer)
{
    if (buffer_)
        QObject::disconnect(buffer_, nullptr, &relay_, nullptr);
    index_.reset();
    buffer_ = buffer;
    if (!buffer_)
        return;
    QObject::connect(buffer_, &TextBuffer::changed, &relay_,
                     [this](std::size_t offset, std::size_t removed, std::size_t inserted) {
                         onChanged(offset, removed, inserted);
                     });
    QObject::connect(buffer_, &TextBuffer::loaded, &relay_, [this] {
        index_.reset();
        announcePendingCaret();
    });
    // The view lets go of a retiring buffer and shows another in its place.
    QObject::connect(buffer_, &TextBuffer::retiring, &relay_, [this] {
        TextBuffer* shown = textView()->buffer();
        attach(shown != buffer_ ? shown : nullptr);
    });
}

TextAccess::~TextAccess() = default;

TextView* TextAccess::textView() const { return static_cast<TextView*>(widget()); }

TextBuffer* TextAccess::buffer() const { return buffer_.data(); }

CharIndex* TextAccess::index() const
{
    if (!index_ && buffer_) {
        index_ = std::make_unique<CharIndex>(buffer_->store());
        indexedRevision_ = buffer_->store().revision();
    }
    return index_.get();
}

std::size_t TextAccess::byteOf(int chars) const
{
    CharIndex* ix = index();
    return ix ? ix->placeOf(std::size_t(std::max(chars, 0))).byte : 0;
}

int TextAccess::charOf(std::size_t byte) const
{
    CharIndex* ix = index();
    return ix ? int(ix->charOf(byte)) : 0;
}

QString TextAccess::readable(std::size_t fromByte, std::size_t toByte) const
{
    if (!buffer_ || toByte <= fromByte)
        return {};
    const std::string bytes = buffer_->store().bytes(fromByte, toByte - fromByte);
    return readableText(bytes, fromByte, UnitStops::of(buffer_->store(), fromByte, bytes.size()));
}

QAccessible::State TextAccess::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = true;
    s.multiLine = true;
    s.selectableText = true;
    s.focusable = true;
    s.focused = textView()->hasFocus();
    return s;
}

QString TextAccess::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value && buffer_ && buffer_->size() <= kValueLimit)
        return text(0, characterCount());
    return QAccessibleWidget::text(t);
}

void* TextAccess::interface_cast(QAccessible::InterfaceType t)
{
    // No value interface: its value is a number (a slider's), and the
    // scroll position already has one in the view's scroll bars.
    if (t == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (t == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

int TextAccess::characterCount() const
{
    CharIndex* ix = index();
    return ix ? int(ix->count()) : 0;
}

QString TextAccess::text(int startOffset, int endOffset) const
{
    const int count = characterCount();
    if (endOffset < 0 || endOffset > count)
        endOffset = count;
    startOffset = std::clamp(startOffset, 0, endOffset);
    if (startOffset == endOffset)
        return {};
    const CharIndex::Place from = index()->placeOf(std::size_t(startOffset));
    const CharIndex::Place to = index()->placeOf(std::size_t(endOffset));
    // An end inside a surrogate pair takes the whole four-byte character.
    const std::size_t toByte = to.byte + (to.into ? codec::kMaxCharBytes : 0);
    return readable(from.byte, toByte).mid(qsizetype(from.into), endOffset - startOffset);
}

// Selection and caret

int TextAccess::cursorPosition() const { return charOf(textView()->caret()); }

void TextAccess::setCursorPosition(int position)
{
    const std::size_t b = byteOf(position);
    textView()->setSelection(b, b);
}

int TextAccess::selectionCount() const { return textView()->hasSelection() ? 1 : 0; }

void TextAccess::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !textView()->hasSelection())
        return;
    *startOffset = charOf(textView()->selectionStart());
    *endOffset = charOf(textView()->selectionEnd());
}

void TextAccess::addSelection(int startOffset, int endOffset)
{
    // The view holds one selection: a new one replaces it.
    setSelection(0, startOffset, endOffset);
}

void TextAccess::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0 && textView()->hasSelection())
        textView()->setSelection(textView()->caret(), textView()->caret());
}

void TextAccess::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    textView()->setSelection(byteOf(startOffset), byteOf(endOffset));
}

// Boundaries

QString TextAccess::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                 int* endOffset) const
{
    const Stretch s = boundaryStretch(offset, boundaryType, Side::At);
    *startOffset = s.first;
    *endOffset = s.last;
    return s.text;
}

QString TextAccess::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                     int* endOffset) const
{
    const Stretch s = boundaryStretch(offset, boundaryType, Side::Before);
    *startOffset = s.first;
    *endOffset = s.last;
    return s.text;
}

QString TextAccess::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                    int* endOffset) const
{
    const Stretch s = boundaryStretch(offset, boundaryType, Side::After);
    *startOffset = s.first;
    *endOffset = s.last;
    return s.text;
}

TextAccess::Stretch TextAccess::boundaryStretch(int offset, QAccessible::TextBoundaryType type, Side side) const
{
    const int count = characterCount();
    if (offset == -1)
        offset = count;  // the end, as clients say it
    if (offset < 0 || offset > count)
        return {};
    if (type == QAccessible::NoBoundary) {
        if (side != Side::At)
            return {};
        return {0, count, text(0, count)};
    }
    auto at = [&](int o) {
        if (type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary)
            return lineStretch(o, type == QAccessible::LineBoundary);
        return finderStretch(o, type);
    };
    const Stretch here = at(offset);
    switch (side) {
    case Side::At:
        return here;
    case Side::Before:
        // What ends where this stretch begins.
        return here.first > 0 ? at(here.first - 1) : Stretch{};
    case Side::After:
        return here.last > here.first && here.last < count ? at(here.last) : Stretch{};
    }
    return {};
}

TextAccess::Stretch TextAccess::lineStretch(int offset, bool display) const
{
    const std::size_t b = byteOf(offset);
    if (display) {
        // Only the line asked about is laid out: a screen reader's first
        // question must not lay out a whole large text.
        const WrapModel::DisplayLine line = textView()->displayLineHolding(b);
        return bytesStretch(line.start, line.end);
    }
    const TextStore& store = buffer_->store();
    const std::size_t line = store.lineOfOffset(b);
    const int first = int(index()->lineStartChar(line));
    const int last = int(index()->lineStartChar(line + 1));
    return {first, last, text(first, last)};
}

TextAccess::Stretch TextAccess::finderStretch(int offset, QAccessible::TextBoundaryType type) const
{
    const int count = characterCount();
    if (offset == count) {
        // Nothing is at the end; a word or sentence there is the one it ends.
        if (type == QAccessible::CharBoundary || count == 0)
            return {count, count, {}};
        --offset;
    }
    // A window of the lines around the offset, bounded inside long lines.
    const std::size_t line = buffer_->store().lineOfOffset(byteOf(offset));
    const int lo = std::max(int(index()->lineStartChar(line == 0 ? 0 : line - 1)), offset - kBoundaryWindow);
    const int hi = std::min(int(index()->lineStartChar(line + 2)), offset + kBoundaryWindow);
    const QString window = text(lo, hi);

    const QTextBoundaryFinder::BoundaryType kind = type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                 : type == QAccessible::SentenceBoundary
                                                     ? QTextBoundaryFinder::Sentence
                                                     : QTextBoundaryFinder::Grapheme;
    QTextBoundaryFinder finder(kind, window);
    // Words and sentences run between item edges; graphemes between any
    // two boundaries.
    auto isEdge = [&] {
        return kind == QTextBoundaryFinder::Grapheme ||
               (finder.boundaryReasons() & (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem));
    };
    finder.setPosition(offset - lo);
    while (!(finder.isAtBoundary() && isEdge()) && finder.toPreviousBoundary() > 0) {
    }
    const int first = std::max<int>(finder.position(), 0);
    finder.setPosition(first);
    int last = int(window.size());
    while (finder.toNextBoundary() >= 0) {
        if (isEdge()) {
            last = int(finder.position());
            break;
        }
    }
    return {lo + first, lo + last, window.mid(first, last - first)};
}

TextAccess::Stretch TextAccess::bytesStretch(std::size_t from, std::size_t to) const
{
    return {charOf(from), charOf(to), readable(from, to)};
}

// Geometry

QRect TextAccess::characterRect(int offset) const
{
    if (offset < 0 || offset >= characterCount())
        return {};
    const QRect r = textView()->unitRect(byteOf(offset));
    return QRect(textView()->viewport()->mapToGlobal(r.topLeft()), r.size());
}

int TextAccess::offsetAtPoint(const QPoint& point) const
{
    QWidget* viewport = textView()->viewport();
    const QPoint p = viewport->mapFromGlobal(point);
    if (!viewport->rect().contains(p))
        return -1;
    return charOf(textView()->offsetAt(p));
}

void TextAccess::scrollToSubstring(int startIndex, int)
{
    if (startIndex < 0 || startIndex > characterCount())
        return;
    // The view scrolls only to its caret: the caret goes there, the view
    // scrolls, and the caret comes back without scrolling back and without
    // telling anyone it went.
    TextView* view = textView();
    const std::size_t anchor = view->anchor(), caret = view->caret();
    const std::size_t at = byteOf(startIndex);
    QScrollBar* v = view->verticalScrollBar();
    QScrollBar* h = view->horizontalScrollBar();
    scrolling_ = true;
    view->setSelection(at, at);
    const int top = v->value(), left = h->value();
    view->setSelection(anchor, caret);
    v->setValue(top);
    h->setValue(left);
    scrolling_ = false;
}

QString TextAccess::attributes(int offset, int* startOffset, int* endOffset) const
{
    const int count = characterCount();
    if (offset < 0 || offset > count) {
        *startOffset = *endOffset = -1;
        return {};
    }
    // One font and colour for the whole text.
    *startOffset = 0;
    *endOffset = count;
    const TextView* view = textView();
    const QFont f = view->font();
    const QPalette p = view->palette();
    auto rgb = [](const QColor& c) { return QStringLiteral("rgb(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue()); };
    return QStringLiteral("font-family:\"%1\";font-size:%2pt;font-style:%3;font-weight:%4;color:%5;background-color:%6")
        .arg(f.family())
        .arg(f.pointSizeF())
        .arg(f.italic() ? QStringLiteral("italic") : QStringLiteral("normal"))
        .arg(f.weight())
        .arg(rgb(p.color(QPalette::Text)), rgb(p.color(QPalette::Base)));
}

// Editing

void TextAccess::deleteText(int startOffset, int endOffset) { replaceChars(startOffset, endOffset, {}); }

void TextAccess::insertText(int offset, const QString& text) { replaceChars(offset, offset, text); }

void TextAccess::replaceText(int startOffset, int endOffset, const QString& text)
{
    replaceChars(startOffset, endOffset, text);
}

void TextAccess::replaceChars(int startOffset, int endOffset, const QString& text)
{
    if (!buffer_)
        return;
    const int count = characterCount();
    startOffset = std::clamp(startOffset, 0, count);
    endOffset = std::clamp(endOffset, startOffset, count);
    const std::size_t from = byteOf(startOffset);
    const std::size_t to = byteOf(endOffset);
    const std::string encoded = buffer_->fromUnicode(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.constData()), std::size_t(text.size())),
        lineBreakBytes(buffer_->lineBreak()));
    // Its own undo step: typing before or after does not join it.
    buffer_->markStepBoundary();
    buffer_->replace(from, to - from, encoded);
    buffer_->markStepBoundary();
}

// Events

TextAccessEvents* TextAccessEvents::instance()
{
    static TextAccessEvents events;
    return &events;
}

bool TextAccessEvents::observed() const { return isSignalConnected(QMetaMethod::fromSignal(&TextAccessEvents::sent)); }

bool TextAccess::announcing() { return QAccessible::isActive() || TextAccessEvents::instance()->observed(); }

void TextAccess::send(QAccessibleEvent& e) const
{
    QAccessible::updateAccessibility(&e);
    emit TextAccessEvents::instance()->sent(&e);
}

void TextAccess::onChanged(std::size_t offset, std::size_t removed, std::size_t inserted)
{
    if (!index_ && !announcing())
        return;
    // Unless the index was built on the new text, it knows how many
    // characters there were; otherwise the removed bytes tell.
    std::optional<std::size_t> before;
    if (index_ && indexedRevision_ != buffer_->store().revision()) {
        before = index_->count();
        index_->edited(offset, removed, inserted);
        indexedRevision_ = buffer_->store().revision();
    }
    if (announcing()) {
        CharIndex* ix = index();
        // The characters the new bytes are part of, whole.
        const std::size_t at = ix->charOf(offset);
        const std::size_t end = ix->charOf(offset + inserted, CharIndex::Round::Up);
        const std::size_t kept = ix->count() - (end - at);
        const QString added = text(int(at), int(end));
        // The removed text from the same character on: the bytes before the
        // edit in the character it starts in (a CR an LF joined) are unchanged.
        const std::string_view removedBytes = buffer_->removedBytes();
        const std::size_t lead = ix->placeOf(at).byte;
        QString gone = readableText(buffer_->store().bytes(lead, offset - lead) + std::string(removedBytes), 0,
                                    UnitStops(buffer_->codePage()));
        const bool whole = removedBytes.size() == removed;
        const std::size_t removedChars = before ? (*before > kept ? *before - kept : 0)
                                         : whole ? std::size_t(gone.size())
                                                 : removed;
        // A screen reader says the removed text, and keeps its offsets by its
        // length: past the head the buffer kept (a megabyte), the rest of a
        // large removal is told as spaces of the right length.
        if (std::size_t(gone.size()) > removedChars)
            gone.truncate(qsizetype(removedChars));
        else
            gone.append(QString(qsizetype(removedChars) - gone.size(), u' '));
        if (gone.isEmpty()) {
            QAccessibleTextInsertEvent e(textView(), int(at), added);
            send(e);
        } else if (added.isEmpty()) {
            QAccessibleTextRemoveEvent e(textView(), int(at), gone);
            send(e);
        } else {
            QAccessibleTextUpdateEvent e(textView(), int(at), gone, added);
            send(e);
        }
    }
    announcePendingCaret();
}

void TextAccess::announcePendingCaret()
{
    if (caretPending_) {
        caretPending_ = false;
        announceCaret();
    }
}

void TextAccess::onCaretMoved()
{
    if (!announcing() || !buffer_ || scrolling_)
        return;
    // Inside a change the caret may already stand in the new text while
    // the index still counts the old one: announce after the index follows.
    if (index_ && indexedRevision_ != buffer_->store().revision()) {
        caretPending_ = true;
        return;
    }
    announceCaret();
}

void TextAccess::announceCaret()
{
    if (!announcing() || !buffer_)
        return;
    TextView* view = textView();
    const int caret = charOf(view->caret());
    const int start = charOf(view->selectionStart());
    const int end = charOf(view->selectionEnd());
    if ((start != lastSelectionStart_ || end != lastSelectionEnd_) &&
        (start != end || lastSelectionStart_ != lastSelectionEnd_)) {
        QAccessibleTextSelectionEvent e(view, start, end);
        e.setCursorPosition(caret);
        send(e);
    }
    lastSelectionStart_ = start;
    lastSelectionEnd_ = end;
    if (caret != lastCaret_) {
        QAccessibleTextCursorEvent e(view, caret);
        send(e);
        lastCaret_ = caret;
    }
}

// ------------------------------------------------------------- installation

namespace {

QAccessibleInterface* textAccessFactory(const QString&, QObject* object)
{
    if (auto* view = qobject_cast<TextView*>(object))
        return new TextAccess(view);
    return nullptr;
}

}  // namespace

void installTextAccess()
{
    static const bool installed = (QAccessible::installFactory(textAccessFactory), true);
    (void)installed;
}
