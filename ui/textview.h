#pragma once
// The editor's view of one TextBuffer: a scroll area that decodes and lays
// out only the display lines on screen. Wrapping comes from a WrapModel fed
// with the font's cached advances, and each display line is drawn as its own
// layout, so what is drawn is what was counted.
//
// Offsets are 0-based byte offsets into the buffer and always sit on a unit
// boundary: a unit is one character, one byte that starts no character, or
// a CR LF pair. Bytes that are no character, zero bytes and other control
// characters are drawn boxed (hex or caret form) and select and delete as
// one unit.
#include "textbuffer.h"
#include "text.h"
#include "wrapmodel.h"

#include <QAbstractScrollArea>
#include <QKeySequence>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TextView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TextView(TextBuffer* buffer, QWidget* parent = nullptr);
    ~TextView() override;

    TextBuffer* buffer() const;

    // The caret and the selection's other end; they are equal when nothing
    // is selected.
    std::size_t caret() const;
    std::size_t anchor() const;
    std::size_t selectionStart() const;
    std::size_t selectionEnd() const;
    bool hasSelection() const;
    // Snaps both ends to unit boundaries and scrolls the caret into view.
    void setSelection(std::size_t anchor, std::size_t caret);
    void selectAll();
    Bytes selectedBytes() const;

    // Replaces the selection with bytes (inserts them at the caret when
    // nothing is selected) and puts the caret after them.
    void insertBytes(std::string_view bytes);
    // The clipboard: other programs get the text (bytes that are no
    // character as U+FFFD); a copy pasted back into the program keeps its
    // exact bytes. The X11 primary selection follows the selection.
    void cut();
    void copy();
    void paste();
    void undo();
    void redo();

    // Wrapping at the viewport's width (with a small right margin).
    bool wrapping() const;
    void setWrapping(bool on);
    // The width display lines are filled to, in pixels; 0 when not wrapping.
    double wrapWidth() const;
    bool overwriteMode() const;
    void setOverwriteMode(bool on);
    // The text is drawn in the widget's font() and palette (Text, Base,
    // Highlight, HighlightedText); tab stops every tabStopDistance() pixels,
    // kDefaultTabStop unless set (a zoomed view scales it with the text).
    static constexpr double kDefaultTabStop = 80;  // as the old editor's default
    double tabStopDistance() const;
    void setTabStopDistance(double pixels);

    // A search's matches shown highlighted, in a colour of their own under
    // the selection. The finder is asked for the matches, as (offset,
    // length) in order, that start in the bytes [from, to) about to be drawn
    // (from is a character boundary); it is asked again when the text, the
    // lines shown or the finder change. An empty finder shows none.
    using Matches = std::vector<std::pair<std::size_t, std::size_t>>;
    using MatchFinder = std::function<void(std::size_t from, std::size_t to, Matches& out)>;
    void setMatchFinder(MatchFinder finder);
    // The matches drawn last, for tests.
    const Matches& shownMatches() const;

    // Display lines at the current width and font, as drawn: while a
    // composition wraps, its lines among them (those it shows alone hold no
    // bytes).
    // Whether every line is laid out; the view lays out the rest a slice at
    // a time while it has nothing else to do.
    bool isLaidOut() const;
    std::size_t displayLineCount() const;
    WrapModel::DisplayLine displayLine(std::size_t index) const;
    std::vector<WrapModel::DisplayLine> displayLines() const;
    // The display line holding offset, as drawn; unlike the three above,
    // lays out only the line it is in, not the whole text.
    WrapModel::DisplayLine displayLineHolding(std::size_t offset) const;

    // The keys the view acts on itself, as this platform binds them, each
    // with the name of what it does. A key that yields gives way to a window
    // shortcut on it, which must be the window's command of the same name
    // (as its menu item, it does the same). The view claims every other key
    // before any shortcut sees it, and so it does keys that type text
    // without Ctrl, Alt or Meta.
    struct OwnKey {
        QKeySequence key;
        QString action;
        bool yields;
    };
    static std::vector<OwnKey> ownKeys();

    // Whether the input method is composing: a pre-edit text is shown.
    bool composing() const;
    // Ends the composition as losing the focus does: the pre-edit goes and
    // the input method is reset. What it hands back while it resets is the
    // raw input it was holding, which never lands in the text.
    void endComposition();

    // Geometry, in viewport coordinates.
    QRect caretRect() const;
    QRect unitRect(std::size_t offset) const;   // the unit starting at offset
    std::size_t offsetAt(QPoint viewportPos) const;
    void ensureCaretVisible();
    // Scrolls the caret's line to the middle of the view, as far as the
    // text goes.
    void centreCaret();

signals:
    // The caret or the anchor moved (edits included).
    void caretMoved();
    // Insert switched between inserting and overwriting.
    void overwriteModeChanged(bool on);
    void rightButtonDown(QPoint globalPos);
    void filesDropped(QStringList paths);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery q) const override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
