#pragma once
// One document's text and undo history, as the bytes of a TextStore: line
// breaks as the file has them, bytes that are no character kept exactly. It
// holds no widget; views observe it through changed() and let go of it when
// it says it is retiring, so buffers and views may go in either order.
//
// Offsets are 0-based byte offsets into the buffer's bytes. Text handed in
// or out as Text has "\r\n" between lines; the buffer writes it in its own
// line-break form.
#include "linebreak.h"
#include "partrewrite.h"
#include "text.h"
#include "textstore.h"

#include <QObject>
#include <cstdint>

// Where the user is in a buffer: both ends of the selection (byte offsets)
// and how far the view is scrolled.
struct ViewPlace {
    std::size_t anchor = 0;
    std::size_t caret = 0;
    int scrollX = 0;
    int scrollY = 0;
};

class TextBuffer : public QObject {
    Q_OBJECT
public:
    TextBuffer();
    ~TextBuffer() override;

    const TextStore& store() const { return store_; }
    std::size_t size() const { return store_.size(); }
    bool isEmpty() const { return store_.size() == 0; }

    // The bytes, in the given code page, become the whole text (taken over,
    // not copied); the undo history starts afresh and the text counts as
    // saved.
    void load(ByteBuffer bytes, CodePage page = CodePage::Gb18030);
    void load(std::string_view bytes, CodePage page = CodePage::Gb18030)
    {
        load(ByteBuffer(std::string(bytes)), page);
    }
    CodePage codePage() const { return store_.codePage(); }

    Bytes bytes() const { return store_.text(); }
    // As Text (GB18030, CR LF between lines), whatever the code page.
    Text text() const;
    // Bytes of the buffer (its code page, its breaks kept) as GB18030.
    Text asText(std::string_view bytes) const;
    // Text handed in from the toolkit (typed, pasted, told by an input
    // method or a screen reader) in the buffer's code page; lineBreak, when
    // given, is written for each line break.
    Bytes fromUnicode(std::u16string_view text, std::string_view lineBreak = {}) const;

    // The form a typed line break and text handed in take: the one most
    // lines of the loaded text end in, CR LF for a new buffer.
    LineBreak lineBreak() const { return breaks; }
    void setLineBreak(LineBreak b) { breaks = b; }
    // Text in the buffer's line breaks and code page.
    Bytes inBufferForm(std::string_view text) const;

    // Edits in bytes, each announced by changed(). Typing coalesces into
    // one undo step as TextStore says.
    void replace(std::size_t offset, std::size_t length, std::string_view bytes);
    void insert(std::size_t offset, std::string_view bytes) { replace(offset, 0, bytes); }
    void remove(std::size_t offset, std::size_t length) { replace(offset, length, {}); }
    // The whole text, given as Text: one undo step of its own.
    void setText(std::string_view text);

    // Edits at ascending offsets that do not overlap, each offset in the
    // text as it is before the first of them: applied, told as one change
    // (the stretch from the first edit to the end of the last) and joined
    // to the open step. Each edit's bytes are let go of as they land.
    void replaceEach(std::vector<PartEdit>& edits);
    // Room for bytes more to come in (see TextStore::reserveInserted).
    bool reserveInserted(std::size_t bytes) { return store_.reserveInserted(bytes); }

    void markStepBoundary() { store_.markStepBoundary(); }
    void beginStep() { store_.beginStep(); }
    void endStep();
    // Ends the open step and takes all of it back, leaving nothing to redo:
    // the text and its modified mark are as before the step began.
    void cancelStep();
    bool canUndo() const { return store_.canUndo(); }
    bool canRedo() const { return store_.canRedo(); }
    bool undo();
    bool redo();

    // While changed() is raised: the bytes the change removed, from their
    // start, at most kRemovedKept of them (a screen reader hears what was
    // deleted; a removal larger than that is told by its head).
    static constexpr std::size_t kRemovedKept = std::size_t(1) << 20;
    std::string_view removedBytes() const { return removed_; }

    // Whether the text differs from what was loaded or last marked saved.
    bool isModified() const { return store_.state() != savedState; }
    void markSaved();

    // The first line of the text that is not empty, cut to maxBytes without
    // splitting a character, read without touching the rest.
    Text firstNonEmptyLine(long maxBytes) const;

signals:
    // The bytes [offset, offset + removed) became inserted bytes.
    void changed(std::size_t offset, std::size_t removed, std::size_t inserted);
    // The text came to differ from the saved one, or came back to it.
    void modifiedChanged(bool modified);
    // What undo and redo can do may have changed.
    void historyChanged();
    // A file's bytes replaced the whole text: views start again at its top.
    void loaded();
    // Raised first thing in the destructor, while the text is still whole.
    void retiring();

private:
    TextStore::Seams seamsFor(std::size_t offset, std::size_t length, std::string_view bytes) const;
    // Keeps the head of what the coming change removes, for removedBytes().
    void keepRemoved(TextStore::Span coming);
    // Tells the observers what the store's last change did, or the change
    // given.
    void announce(std::uint64_t revisionBefore, bool wasModified);
    void announce(std::uint64_t revisionBefore, bool wasModified, TextStore::Span change);

    TextStore store_;
    Bytes removed_;
    std::uint64_t savedState = 0;
    LineBreak breaks = LineBreak::CrLf;
};

// One command's edits as one undo step.
class BufferStep {
public:
    explicit BufferStep(TextBuffer& b) : buffer(b) { buffer.beginStep(); }
    ~BufferStep() { buffer.endStep(); }
    BufferStep(const BufferStep&) = delete;
    BufferStep& operator=(const BufferStep&) = delete;

private:
    TextBuffer& buffer;
};
