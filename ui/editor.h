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
#include "progress.h"
#include "text.h"
#include "textbuffer.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <map>
#include <QRect>
#include <QStringList>
#include <cstdint>
#include <memory>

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

    QWidget* viewport() const;  // for input events in tests and drops

signals:
    void rightButtonDown(QPoint globalPos);
    void filesDropped(QStringList paths);

private:
    TextView* viewFor(TextBuffer* buffer, bool& made);
    void retire(TextBuffer* buffer);
    void carryOver(TextView* v);

    QWidget* container;  // the views' parent widget
    TextView* edit = nullptr;  // the view of the buffer shown
    TextBuffer* shown = nullptr;
    TextBuffer blank;  // shown when no buffer is
    std::map<const TextBuffer*, QPointer<TextView>> views;
};
