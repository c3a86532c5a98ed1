#pragma once
// The editor's view as an editable text for screen readers and automation.
//
// Offsets here are characters as a screen reader counts them: UTF-16 units
// of the decoded text, a CR LF pair being one character (a line break) and
// a byte that starts no character being one (read as U+FFFD, as other
// programs get it on the clipboard). The view works in byte offsets; a
// CharIndex maps between the two from marks a few KB apart, so a large
// document costs nothing until a screen reader asks and little after that.
#include "charindex.h"

#include <QAccessibleWidget>
#include <QObject>
#include <QPointer>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Makes every TextView speak to screen readers through TextAccess; the
// view's constructor calls it, and only the first call does anything.
void installTextAccess();

class TextBuffer;
class TextView;

// Every accessibility event the views send, for observers inside the program
// (automation, tests) as well: outside it, screen readers hear them through
// QAccessible, and only while one listens.
class TextAccessEvents : public QObject {
    Q_OBJECT
public:
    static TextAccessEvents* instance();
    bool observed() const;

signals:
    // The event lives only while this is emitted.
    void sent(QAccessibleEvent* event);
};

class TextAccess : public QAccessibleWidget,
                   public QAccessibleTextInterface,
                   public QAccessibleEditableTextInterface {
public:
    explicit TextAccess(TextView* view);
    ~TextAccess() override;

    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;
    void* interface_cast(QAccessible::InterfaceType t) override;

    // QAccessibleTextInterface
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    // QAccessibleEditableTextInterface: each one undo step.
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

private:
    // A character range [first, last) and its text.
    struct Stretch {
        int first = -1;
        int last = -1;
        QString text;
    };
    enum class Side { Before, At, After };

    // Follows the buffer the view shows.
    void attach(TextBuffer* buffer);
    TextView* textView() const;
    TextBuffer* buffer() const;
    // Built the first time it is needed; null without a buffer.
    CharIndex* index() const;
    std::size_t byteOf(int chars) const;
    int charOf(std::size_t byte) const;
    QString readable(std::size_t fromByte, std::size_t toByte) const;
    // One undo step of the buffer, whatever the text around it.
    void replaceChars(int startOffset, int endOffset, const QString& text);

    Stretch boundaryStretch(int offset, QAccessible::TextBoundaryType type, Side side) const;
    // The display line (or logical line) holding the offset.
    Stretch lineStretch(int offset, bool display) const;
    // The grapheme, word or sentence holding the offset.
    Stretch finderStretch(int offset, QAccessible::TextBoundaryType type) const;
    Stretch bytesStretch(std::size_t from, std::size_t to) const;

    // Whether anyone hears events: a screen reader or an observer.
    static bool announcing();
    void send(QAccessibleEvent& e) const;
    void onChanged(std::size_t offset, std::size_t removed, std::size_t inserted);
    void onCaretMoved();
    void announceCaret();
    void announcePendingCaret();

    QPointer<TextBuffer> buffer_;
    mutable std::unique_ptr<CharIndex> index_;
    // The store revision the index reflects: the view may report a caret
    // move from inside a change before the index has heard of it.
    mutable std::uint64_t indexedRevision_ = 0;
    bool caretPending_ = false;
    bool scrolling_ = false;
    int lastCaret_ = -1;
    int lastSelectionStart_ = 0;
    int lastSelectionEnd_ = 0;
    // Receives the view's and the buffer's signals for as long as this lives.
    QObject relay_;
};
