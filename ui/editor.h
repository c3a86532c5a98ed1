#pragma once
// The editor: the view of the document on display; every tab's own text
// buffer is shown in turn, each in a view of its own that the editor owns.
// All text crossing this interface is Text bytes with "\r\n" between lines;
// the buffer keeps its own line breaks.
//
// Positions count characters from 0, and a line break counts as one (the
// text operations' 1-based byte positions meet them only through Text).
// Counting characters walks the text from its start: the handlers' own work
// goes through Text, and the views work in byte offsets.
#include "charindex.h"
#include "codec.h"
#include "progress.h"
#include "text.h"
#include "textbuffer.h"

#include <QFont>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <map>
#include <QRect>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QWidget;
class TextView;

struct CharFormat {
    Text faceName;
    int pointSize = 0;
    int offset = 0;
    int effects = 0;                 // 1 bold, 2 italic, 4 underline, 8 strike-out
    std::uint32_t color = 0xFF000000; // 0x00BBGGRR; 0xFF000000 is the automatic colour
};
constexpr std::uint32_t kAutomaticColor = 0xFF000000;
// base with the format's face, size (when given) and effects.
QFont fontWith(QFont base, const CharFormat& f);

class Editor : public QObject {
    Q_OBJECT
public:
    explicit Editor(QWidget* parent);
    ~Editor() override;

    // Placement within the window.
    void move(const QRect& r);
    QRect geometry() const;
    void setFocus();
    bool hasFocus() const;
    void bringToTop();
    void repaint();
    // What screen readers call the text on display: its document's title.
    void setTitle(std::string_view title);
    // Ends the input method's composition in the text on display, as
    // losing the focus does (a command runs, another tab is shown).
    void endComposition();
    // The next edit starts an undo step of its own.
    void markStepBoundary() { shown->markStepBoundary(); }

    // The buffer on display (nullptr: an empty one of the editor's own).
    // A buffer that retires while shown is replaced by that empty one. A
    // buffer shown for the first time (or again after its view went) puts
    // the user at place, when one is given.
    void showBuffer(TextBuffer* buffer, const ViewPlace* place = nullptr);
    TextBuffer* buffer() const { return shown == &blank ? nullptr : shown; }
    // Where the user is in the buffer on display, and putting them back
    // there (for a view made anew).
    ViewPlace place() const;
    void restorePlace(const ViewPlace& p);

    Text content() const;
    void setContent(std::string_view t);        // one undo step
    Text selectedText() const;
    void setSelectedText(std::string_view t);   // replaces the selection or inserts; one undo step
    long selectionLength() const;
    bool hasSelection() const;
    void selectAll();
    void setSelection(long start, long length);  // in characters
    long caretPosition() const;
    void moveCaretToEnd();
    bool autoWrap() const;
    // Typing replaces the characters after the caret (Insert switches);
    // the editor's, whichever tab is shown.
    bool overwriteMode() const;
    void setOverwriteMode(bool on);
    // Whether the text on display is laid out whole, nothing left waiting.
    bool laidOut() const;
    void setAutoWrap(bool on);
    void setCharFormat(const CharFormat& f);
    CharFormat charFormat() const;
    void undo();
    void cut();
    void copy();
    void paste();
    // A key press and release posted to the editor: it arrives after the
    // running handler has returned.
    void pressKey(int qtKey);
    long contentLength() const;
    long find(std::string_view t) const;   // 0-based, -1 when absent

    // Display lines of the whole document at the editor's current width: a
    // wrapped paragraph counts once per display line.
    int lineCount();
    Text lineText(int i);
    // Every display line, in one pass; laying out a long text takes seconds,
    // so the pass reports how many paragraphs of all it has laid out.
    TextList displayLines(const ProgressFn& progress = {});

    QWidget* viewport() const;  // for input events in tests and drops

    // ---- Finding, going to a line, the caret's place, redo and zoom.
    // Byte offsets count the buffer's bytes (its line breaks as they are).
    struct ByteRange {
        std::size_t start = 0;
        std::size_t end = 0;
    };
    ByteRange selectionBytes() const;
    // The bytes on display, for searching them where they are.
    const TextStore& store() const { return shown->store(); }
    // The code page of the bytes on display, and text (GB18030) in it and
    // back, line breaks as they are.
    CodePage codePage() const { return shown->codePage(); }
    Bytes heldBytes(std::string_view text) const { return codec::convert(text, CodePage::Gb18030, codePage()); }
    Text asText(std::string_view bytes) const { return shown->asText(bytes); }
    // Selects those bytes (clamped to the text) and scrolls them into view.
    void selectBytes(std::size_t offset, std::size_t length);
    // Logical lines: a line ends at each line break, however it wraps.
    long logicalLineCount() const;
    // The caret to the start of line (from 0, clamped), that line scrolled
    // to the middle of the view.
    void goToLine(long line);
    struct LineColumn {
        long line = 1;    // logical line from 1
        long column = 1;  // character in that line from 1
    };
    LineColumn caretLineColumn() const;
    void redo();
    bool canUndo() const;
    bool canRedo() const;
    // The size shown, in steps of a tenth of the chosen font's size, kept
    // when another font is chosen; charFormat() reports the chosen font.
    void zoomIn();
    void zoomOut();
    void resetZoom();
    int zoomStep() const { return zoom; }
    static constexpr int kMinZoom = -5;  // half the chosen size
    static constexpr int kMaxZoom = 20;  // three times the chosen size

    // ---- Rewrites in the buffer's own bytes, line breaks as they are, so
    // that a command changes only what its own rule changes.
    Bytes contentBytes() const { return shown->bytes(); }
    Bytes selectedBytes() const;
    // How a line break that a command adds is written.
    std::string_view lineBreakForm() const { return lineBreakBytes(shown->lineBreak()); }
    // The whole text, or the selection, becomes bytes (in the buffer's own
    // form) in one undo step that replaces only the lines that differ. When
    // nothing differs, the text, its undo history and its modified mark stay
    // as they were. The caret goes to the end of the text, or after the new
    // bytes of the selection, either way.
    void rewriteContent(std::string_view bytes);
    void rewriteSelection(std::string_view bytes);
    // As rewriteContent and rewriteSelection for a rewrite of GB18030 bytes
    // (run on text held as UTF-8 through inCodePage) that a long text
    // takes a part at a time (see PartRewrite): on a worker thread, each
    // part's edit landing as it comes, all of them one undo step, no second
    // copy of the whole text made. A dialog with 取消 shows after half a
    // second; cancelling takes back what landed, leaving the text, its
    // modified mark and its undo steps as they were, and returns false.
    bool rewriteContentInParts(const PartRewrite& rewrite);
    bool rewriteSelectionInParts(const PartRewrite& rewrite);
    // The bytes [from, to) so rewritten by a rewrite of the buffer's own
    // bytes; then the selection is both its ends as place maps them from the
    // text before (not when cancelled).
    bool rewriteRangeInParts(std::size_t from, std::size_t to, const PartRewrite& rewrite,
                             const std::function<std::size_t(std::size_t)>& place);
    // The bytes [from, to) become bytes in one undo step of their own; then
    // the selection is anchor to caret, which the caller has mapped through
    // the change (scrolled to only when it is out of view).
    void replaceBytes(std::size_t from, std::size_t to, std::string_view bytes, std::size_t anchor,
                      std::size_t caret);

    // ---- A search's matches highlighted in the text on display (another
    // buffer shown takes them along): the finder is asked, in the buffer
    // shown, for the matches as (offset, length) that start in the bytes
    // [from, to) about to be drawn. An empty finder shows none.
    using Matches = std::vector<std::pair<std::size_t, std::size_t>>;
    using MatchFinder = std::function<void(const TextStore& store, std::size_t from, std::size_t to, Matches& out)>;
    void setMatchFinder(MatchFinder finder);
    // The matches drawn last in the text on display.
    const Matches& shownMatches() const;

signals:
    void rightButtonDown(QPoint globalPos);
    void filesDropped(QStringList paths);
    // The caret moved, the selection changed or another buffer is shown.
    void caretMoved();
    // What undo or redo can do may have changed.
    void undoRedoChanged();
    void overwriteModeChanged(bool on);
    // The text on display changed, or another buffer is shown.
    void textChanged();

private:
    void showMatchesIn(TextView* v);
    // [from, to) rewritten as rewriteContentInParts says; to becomes the
    // stretch's new end. False when cancelled.
    bool rewriteInParts(std::size_t from, std::size_t& to, const PartRewrite& rewrite);
    TextView* viewFor(TextBuffer* buffer, bool& made);
    void retire(TextBuffer* buffer);
    bool eventFilter(QObject* watched, QEvent* e) override;
    void carryOver(TextView* v);
    void watch(TextBuffer* buffer);
    void watch(TextView* v);
    void zoomTo(int step);
    void showFont();

    QWidget* container;  // the views' parent widget
    TextView* edit = nullptr;  // the view of the buffer shown
    TextBuffer* shown = nullptr;
    TextBuffer blank;  // shown when no buffer is
    std::map<const TextBuffer*, QPointer<TextView>> views;
    MatchFinder matchFinder;
    QFont chosenFont;  // the font set, before zoom
    int zoom = 0;
    int wheelRest = 0;
    // The caret's column as last counted, carried along its line.
    struct ColumnMemo {
        const TextBuffer* buffer = nullptr;
        std::size_t line = 0;
        std::size_t offset = 0;
        long count = 0;
        bool open = false;  // the character before offset may still grow
    };
    mutable ColumnMemo column;
    // Character offsets of the buffer on display, through an index built
    // when first asked for and kept current from the buffer's changes.
    const CharIndex& characters() const;
    // The byte offset of character position ch: past a character that ch
    // falls inside (the second half of a surrogate pair), and at most the
    // text's end.
    std::size_t byteOfCharacter(long ch) const;
    struct CharacterMemo {
        const TextBuffer* buffer = nullptr;
        std::uint64_t revision = 0;  // the store's, as the index knows it
        std::unique_ptr<CharIndex> index;
    };
    mutable CharacterMemo chars;
};
