#pragma once
// The editor: the plain-text view of the document on display; every tab's
// own document is shown in turn, each in a view of its own. All text
// crossing this interface is Text bytes with "\r\n" between lines; lengths
// and positions count one per character and one per line break.
#include "progress.h"
#include "text.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <cstdint>
#include <memory>

class QPlainTextEdit;
class QTextDocument;
class QWidget;
class PlainEdit;

struct CharFormat {
    Text faceName;
    int pointSize = 0;
    int offset = 0;
    int effects = 0;                 // 1 bold, 2 italic, 4 underline, 8 strike-out
    std::uint32_t color = 0xFF000000; // 0x00BBGGRR; 0xFF000000 is the automatic colour
};
constexpr std::uint32_t kAutomaticColor = 0xFF000000;

// One document's text, undo history, caret and scroll position, kept while
// another document is on display. Once shown, a document keeps a view of its
// own: handing one view another document would lay all its text out afresh
// at every tab switch.
class TextBuffer {
public:
    TextBuffer();
    ~TextBuffer();
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    Text text() const;                              // "\r\n" between lines
    Bytes bytes(std::string_view lineBreak) const;  // the file's bytes
    void load(std::string_view bytes);              // replaces the text, clears undo
    bool isEmpty() const;
    long length() const;                            // in characters, breaks count 1

private:
    friend class Editor;
    std::unique_ptr<QTextDocument> doc;
    QPointer<PlainEdit> view;  // a child of the window, which may go first
};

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

    // The document on display. The buffer must outlive its display.
    void showBuffer(TextBuffer* buffer);
    TextBuffer* buffer() const { return shown; }

    Text content() const;
    void setContent(std::string_view t);        // one undo step
    Text selectedText() const;
    void setSelectedText(std::string_view t);   // replaces the selection or inserts; one undo step
    long selectionLength() const;
    void selectAll();
    void setSelection(long start, long length);  // in characters
    long caretPosition() const;
    void moveCaretToEnd();
    bool autoWrap() const;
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
    // The first line of the text that is not empty, without reading the rest.
    Text firstNonEmptyLine(long maxBytes) const;

    QWidget* viewport() const;  // for input events in tests and drops

signals:
    void rightButtonDown(QPoint globalPos);
    void filesDropped(QStringList paths);

private:
    struct Line { int block; int start; int length; };
    void buildLineIndex(const ProgressFn& progress = {});
    PlainEdit* makeView();
    void carryOver(PlainEdit* v);

    QWidget* parent;
    PlainEdit* edit = nullptr;  // the view of the document shown
    TextBuffer* shown = nullptr;
    TextBuffer blank;  // shown when no buffer is
    std::vector<Line> lines;
    const QTextDocument* linesDoc = nullptr;
    int linesRevision = -1;
    int linesWidth = -1;
};
