#include "editor.h"

#include "codec.h"
#include "colour.h"
#include "drops.h"
#include "qtext.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QWheelEvent>
#include <QStyle>
#include <algorithm>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

// The Qt widget behind the editor. Window shortcuts must win over the keys
// the widget would otherwise keep for itself (Ctrl+A, Ctrl+C, ...), the
// right button raises our own event instead of the widget's menu, and files
// dropped on it are handed on instead of being inserted as text.
class PlainEdit : public QPlainTextEdit {
public:
    explicit PlainEdit(Editor* owner, QWidget* parent) : QPlainTextEdit(parent), owner(owner) {}

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::ShortcutOverride) {
            e->ignore();
            return false;
        }
        return QPlainTextEdit::event(e);
    }
    void contextMenuEvent(QContextMenuEvent* e) override { emit owner->rightButtonDown(e->globalPos()); }
    // Ctrl+wheel zooms through the editor's own steps (the widget's would
    // change the font itself); a notch is 120, a touchpad sends less at a time.
    void wheelEvent(QWheelEvent* e) override
    {
        if (!(e->modifiers() & Qt::ControlModifier)) {
            QPlainTextEdit::wheelEvent(e);
            return;
        }
        wheelRest += e->angleDelta().y();
        for (; wheelRest >= 120; wheelRest -= 120)
            owner->zoomIn();
        for (; wheelRest <= -120; wheelRest += 120)
            owner->zoomOut();
        e->accept();
    }
    void dragEnterEvent(QDragEnterEvent* e) override
    {
        if (!acceptFiles(e))
            QPlainTextEdit::dragEnterEvent(e);
    }
    void dragMoveEvent(QDragMoveEvent* e) override
    {
        if (!acceptFiles(e))
            QPlainTextEdit::dragMoveEvent(e);
    }
    void dropEvent(QDropEvent* e) override
    {
        if (acceptFiles(e))
            emit owner->filesDropped(localFiles(e->mimeData()));
        else
            QPlainTextEdit::dropEvent(e);
    }

private:
    Editor* owner;
    int wheelRest = 0;
};

// ---- Editor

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
void Editor::carryOver(PlainEdit* v)
{
    if (v->lineWrapMode() != edit->lineWrapMode())
        v->setLineWrapMode(edit->lineWrapMode());
    if (v->font() != edit->font())
        v->setFont(edit->font());
    if (v->palette() != edit->palette())
        v->setPalette(edit->palette());
    if (v->geometry() != edit->geometry())
        v->setGeometry(edit->geometry());
    v->stackUnder(edit);
}

// The buffer's view, made on its first showing: set up as the one on
// display, or as a new editor starts. The first buffer shown takes over the
// view of the empty start, which saves a widget at start-up.
PlainEdit* Editor::viewFor(TextBuffer* buffer, bool& made)
{
    made = false;
    if (QPointer<PlainEdit> known = views[buffer])
        return known;
    made = true;
    PlainEdit* v = nullptr;
    if (shown == &blank && buffer != &blank && views[&blank]) {
        v = views[&blank];
        views.erase(&blank);
    } else {
        v = new PlainEdit(this, container);
        // Selecting everything moves the caret without a position signal.
        const auto moved = [this, v] {
            if (v == edit)
                emit caretMoved();
        };
        connect(v, &QPlainTextEdit::cursorPositionChanged, this, moved);
        connect(v, &QPlainTextEdit::selectionChanged, this, moved);
        v->setFrameShape(QFrame::NoFrame);
        v->setAcceptDrops(true);
        if (edit) {
            carryOver(v);
        } else {
            v->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            QPalette p = v->palette();
            // Keep the selection visible when the editor loses the focus.
            p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
            p.setColor(QPalette::Inactive, QPalette::HighlightedText,
                       p.color(QPalette::Active, QPalette::HighlightedText));
            v->setPalette(p);
        }
    }
    v->setDocument(buffer->textDocument());
    watch(v, buffer);
    views[buffer] = v;
    if (buffer != &blank) {
        connect(buffer, &TextBuffer::loaded, v, [v] {
            v->setTextCursor(QTextCursor(v->document()));
            v->verticalScrollBar()->setValue(0);
            v->horizontalScrollBar()->setValue(0);
        });
        connect(buffer, &TextBuffer::retiring, this, [this, buffer] { retire(buffer); });
    }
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
    if (linesBuffer == buffer) {
        linesBuffer = nullptr;
        lines.clear();
    }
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
    PlainEdit* v = viewFor(next, made);
    if (edit && v != edit) {
        carryOver(v);
        v->setVisible(edit->isVisibleTo(container));
        if (edit->hasFocus())
            v->setFocus(Qt::OtherFocusReason);
        edit->hide();
    }
    edit = v;
    shown = next;
    // Setting a document's font throws away the layout of all its text,
    // even when the font is the same: only a changed font is set.
    if (shown->textDocument()->defaultFont() != edit->font())
        shown->textDocument()->setDefaultFont(edit->font());
    if (made && place)
        restorePlace(*place);
    emit caretMoved();
    emit undoRedoChanged();
}

ViewPlace Editor::place() const
{
    const QTextCursor c = edit->textCursor();
    return {c.anchor(), c.position(), edit->horizontalScrollBar()->value(), edit->verticalScrollBar()->value()};
}

void Editor::restorePlace(const ViewPlace& p)
{
    setSelection(p.anchor, p.caret - p.anchor);
    edit->horizontalScrollBar()->setValue(p.scrollX);
    edit->verticalScrollBar()->setValue(p.scrollY);
}

Text Editor::content() const { return shown->text(); }

void Editor::setContent(std::string_view t)
{
    shown->setText(t);
    moveCaretToEnd();
}

Text Editor::selectedText() const { return encodeFromEditor(edit->textCursor().selectedText()); }

void Editor::setSelectedText(std::string_view t)
{
    QTextCursor c = edit->textCursor();
    c.beginEditBlock();
    c.insertText(decodeForEditor(t));
    c.endEditBlock();
    edit->setTextCursor(c);
}

long Editor::selectionLength() const
{
    const QTextCursor c = edit->textCursor();
    return c.selectionEnd() - c.selectionStart();
}

void Editor::selectAll() { edit->selectAll(); }

void Editor::setSelection(long start, long length)
{
    QTextCursor c(shown->textDocument());
    const int end = shown->textDocument()->characterCount() - 1;
    c.setPosition(std::clamp(int(start), 0, end));
    c.setPosition(std::clamp(int(start + length), 0, end), QTextCursor::KeepAnchor);
    edit->setTextCursor(c);
}

long Editor::caretPosition() const { return edit->textCursor().position(); }

void Editor::moveCaretToEnd() { edit->moveCursor(QTextCursor::End); }

bool Editor::autoWrap() const { return edit->lineWrapMode() == QPlainTextEdit::WidgetWidth; }

void Editor::setAutoWrap(bool on)
{
    edit->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void Editor::setCharFormat(const CharFormat& f)
{
    QFont font = chosenFont;
    font.setFamily(toQString(f.faceName));
    if (f.pointSize > 0)
        font.setPointSize(f.pointSize);
    font.setBold(f.effects & 1);
    font.setItalic(f.effects & 2);
    font.setUnderline(f.effects & 4);
    font.setStrikeOut(f.effects & 8);
    chosenFont = font;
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

long Editor::contentLength() const { return shown->length(); }

long Editor::find(std::string_view t) const
{
    if (t.empty())
        return -1;
    QString needle = decodeForEditor(t);
    needle.replace(QChar('\n'), QChar::ParagraphSeparator);
    return shown->textDocument()->toRawText().indexOf(needle);
}

void Editor::buildLineIndex(const ProgressFn& progress)
{
    QTextDocument* doc = shown->textDocument();
    const int width = autoWrap() ? edit->viewport()->width() : -1;
    if (linesBuffer == shown && linesRevision == doc->revision() && linesWidth == width && !lines.empty())
        return;
    lines.clear();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    // A short text is laid out in no time: nothing worth reporting.
    const auto blocks = std::uint64_t(doc->blockCount());
    const std::uint64_t step = blocks >= 1000 ? blocks / 100 : 0;
    std::uint64_t done = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next(), ++done) {
        if (progress && step && done % step == 0)
            progress(done, blocks);
        layout->blockBoundingRect(b);  // lays the block out at the editor's width
        const QTextLayout* tl = b.layout();
        const int n = tl ? tl->lineCount() : 0;
        if (n == 0) {
            lines.push_back({int(done), 0, b.length() - 1});
            continue;
        }
        for (int i = 0; i < n; ++i) {
            const QTextLine l = tl->lineAt(i);
            lines.push_back({int(done), l.textStart(), l.textLength()});
        }
    }
    linesBuffer = shown;
    linesRevision = doc->revision();
    linesWidth = width;
}

int Editor::lineCount()
{
    buildLineIndex();
    return int(lines.size());
}

Text Editor::lineText(int i)
{
    buildLineIndex();
    if (i < 0 || i >= int(lines.size()))
        return {};
    const Line& l = lines[std::size_t(i)];
    const QTextBlock b = shown->textDocument()->findBlockByNumber(l.block);
    return encodeFromEditor(b.text().mid(l.start, l.length));
}

TextList Editor::displayLines(const ProgressFn& progress)
{
    buildLineIndex(progress);
    TextList out;
    out.reserve(lines.size());
    QTextBlock b = shown->textDocument()->begin();
    QString text = b.text();
    for (const Line& l : lines) {
        while (b.blockNumber() != l.block) {
            b = b.next();
            text = b.text();
        }
        out.push_back(encodeFromEditor(QStringView(text).mid(l.start, l.length).toString()));
    }
    return out;
}

// ---- Finding, going to a line, the caret's place, redo and zoom. The
// widget counts positions in UTF-16 units with one unit per line break;
// byte offsets are found by converting the text before them.

namespace {

// Editor positions taken by bytes of Text.
long unitsOf(std::string_view bytes) { return long(decodeForEditor(bytes).size()); }

// Lines up to this many positions have their characters counted.
constexpr int kCountedLine = 1 << 16;

}  // namespace

void Editor::watch(PlainEdit* v, TextBuffer* buffer)
{
    QTextDocument* doc = buffer->textDocument();
    const auto changed = [this, buffer] {
        if (shown == buffer)
            emit undoRedoChanged();
    };
    connect(doc, &QTextDocument::undoAvailable, v, changed);
    connect(doc, &QTextDocument::redoAvailable, v, changed);
}

Editor::ByteRange Editor::selectionBytes() const
{
    const QTextCursor c = edit->textCursor();
    const QString raw = shown->textDocument()->toRawText();
    const std::size_t start = encodeFromEditor(raw.left(c.selectionStart())).size();
    const std::size_t length = encodeFromEditor(raw.mid(c.selectionStart(), c.selectionEnd() - c.selectionStart())).size();
    return {start, start + length};
}

void Editor::selectBytes(std::size_t offset, std::size_t length)
{
    const Text t = content();
    offset = std::min(offset, t.size());
    length = std::min(length, t.size() - offset);
    const long start = unitsOf(std::string_view(t).substr(0, offset));
    setSelection(start, unitsOf(std::string_view(t).substr(offset, length)));
    edit->ensureCursorVisible();
}

long Editor::logicalLineCount() const { return shown->textDocument()->blockCount(); }

void Editor::goToLine(long line)
{
    QTextDocument* doc = shown->textDocument();
    const QTextBlock b = doc->findBlockByNumber(int(std::clamp(line, 0L, long(doc->blockCount()) - 1)));
    edit->setTextCursor(QTextCursor(b));
    edit->ensureCursorVisible();
}

// A character beyond the BMP takes two positions; counting them needs the
// line's text, which is only read for lines short enough to cost nothing
// per key (a longer line counts positions).
Editor::LineColumn Editor::caretLineColumn() const
{
    const QTextCursor c = edit->textCursor();
    long column = c.positionInBlock();
    const QTextBlock b = c.block();
    if (b.length() <= kCountedLine) {
        const QString line = b.text().left(column);
        column -= long(std::count_if(line.begin(), line.end(), [](QChar u) { return u.isLowSurrogate(); }));
    }
    return {long(c.blockNumber()) + 1, column + 1};
}

void Editor::redo() { edit->redo(); }
bool Editor::canUndo() const { return shown->textDocument()->isUndoAvailable(); }
bool Editor::canRedo() const { return shown->textDocument()->isRedoAvailable(); }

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
    shown->textDocument()->setDefaultFont(font);
    linesRevision = -1;  // another size wraps at other places
}
