#pragma once
// Offsets are 0-based byte offsets into the document; lines are 0-based and
// end after each LF byte, so a store has (number of LF bytes + 1) lines.
//
// TextStore holds a document's bytes as pieces of two buffers: the bytes it
// was opened with (taken over, never copied or changed) and an append-only
// buffer for everything typed or inserted later. The pieces sit in a balanced
// tree that carries byte and LF counts per subtree, so offset <-> line
// lookups and edits cost O(log pieces). The store never interprets the bytes:
// invalid sequences, zero bytes and any mix of CR, LF and CR LF come back out
// exactly as they went in, and an edit changes only the bytes it names.
//
// Undo works on the pieces (offset, pieces removed, pieces inserted), so
// undoing a whole-text rewrite puts the old pieces back instead of keeping a
// copy of the old text. Typing coalesces into one undo step; see insert().
//
// freeze() gives the text as it is, for the cost of copying the piece list:
// the two buffers are shared, and the added one never moves or changes a
// byte once written (it grows into a new buffer, leaving the old one to
// whoever still holds it). A frozen copy may be read on another thread while
// the store goes on being edited, undone, replaced or destroyed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "codepage.h"
#include "linebreak.h"

// Bytes a TextStore takes over: a string, or memory from elsewhere together
// with the function that gives it back (an aligned block from the file
// reader, say). The release runs when the store and its frozen copies are
// gone, on the thread that lets go of the last one. A release function that
// does nothing lends the bytes instead: they must then outlive all of them.
class ByteBuffer {
public:
    using Release = void (*)(const char* data, std::size_t size);

    ByteBuffer() = default;
    explicit ByteBuffer(std::string bytes) : string_(std::move(bytes)) {}
    ByteBuffer(const char* data, std::size_t size, Release release) : data_(data), size_(size), release_(release) {}
    ByteBuffer(ByteBuffer&& o) noexcept;
    ByteBuffer& operator=(ByteBuffer&& o) noexcept;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ~ByteBuffer();

    std::string_view view() const { return release_ ? std::string_view(data_, size_) : std::string_view(string_); }

private:
    std::string string_;
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    Release release_ = nullptr;
};

class TextStore {
public:
    TextStore();
    explicit TextStore(ByteBuffer original);
    explicit TextStore(std::string original);
    TextStore(TextStore&&) noexcept;
    TextStore& operator=(TextStore&&) noexcept;
    ~TextStore();

    std::size_t size() const;
    std::size_t lineCount() const;
    // The offset where the line begins; a line past the last gives size().
    std::size_t lineStart(std::size_t line) const;
    // The line holding the byte at offset (the last line for size() and
    // beyond).
    std::size_t lineOfOffset(std::size_t offset) const;

    // Reads clamp the range to the text.
    std::string bytes(std::size_t offset, std::size_t length) const;
    std::string text() const;
    // Calls f(std::string_view) for each stretch of [offset, offset + length)
    // in order, without copying; the views last until the next edit.
    template <class F>
    void visit(std::size_t offset, std::size_t length, F&& f) const
    {
        visitImpl(offset, length, contextOf(f), callerOf<F>());
    }

    // Edits clamp offset and length to the text; an edit that changes
    // nothing records nothing.
    //
    // Coalescing: outside a group, an insert that starts where the previous
    // step's last insertion ended joins that step, and so does a removal
    // that ends where the previous removal began (backspace) or starts where
    // it was (delete), until markStepBoundary(), a group, undo or redo.
    void insert(std::size_t offset, std::string_view bytes);
    void remove(std::size_t offset, std::size_t length);
    void replace(std::size_t offset, std::size_t length, std::string_view bytes);
    // Seams: an edit beside a byte that is no character must not make the
    // two one character (a lead byte and a typed letter read as a pair).
    // A seam is a place where a character begins whatever the bytes before
    // it: at the edit's start, or where the bytes after it begin. Seams
    // move with the text, go with the bytes they start, and come and go
    // with their edit's undo and redo; the store only keeps them, the
    // decoders honour them (UnitStops).
    struct Seams {
        bool atStart = false;
        bool atEnd = false;
    };
    void replace(std::size_t offset, std::size_t length, std::string_view bytes, Seams seams);
    // The seams strictly inside [offset, offset + length), ascending.
    std::vector<std::size_t> unitStartsIn(std::size_t offset, std::size_t length) const;
    // The whole text at once: one step of its own that keeps the old pieces.
    void replaceAll(std::string_view bytes);

    // The caret moved elsewhere or another command runs: the next edit
    // starts a new undo step.
    void markStepBoundary();
    // Everything between the outermost beginStep() and its endStep() is one
    // undo step. Undo and redo do nothing while a group is open.
    void beginStep();
    void endStep();

    bool canUndo() const;
    bool canRedo() const;
    bool undo();
    bool redo();
    // Forgets what redo could bring back: a step taken back because its
    // command was cancelled is not the user's to redo.
    void dropRedo();
    // Room for bytes more to be inserted without moving the bytes inserted
    // so far (a rewrite of a long text inserts it in many parts). Only a
    // promise of address space: pages are taken as they are written. False,
    // and nothing changed, when the room cannot be had.
    bool reserveInserted(std::size_t bytes);

    // Goes up by one with every change of the text, undo and redo included.
    std::uint64_t revision() const;

    // What the last edit, undo or redo did: the bytes [offset, offset +
    // removed) of the text before it became inserted bytes. For a step of
    // several edits, the one stretch that covers them all.
    struct Span {
        std::size_t offset = 0;
        std::size_t removed = 0;
        std::size_t inserted = 0;
        bool operator==(const Span&) const = default;
    };
    Span lastChange() const;
    // What undo() or redo() would do, as lastChange() tells it afterwards;
    // all zero when there is nothing to undo or redo.
    Span nextUndo() const;
    Span nextRedo() const;

    // Names the text's place in the undo history: the same value means the
    // same text, as long as the last step is not extended by typing (mark a
    // step boundary first when the value is kept, as for "saved").
    std::uint64_t state() const;

    // The form the bytes are in; a load sets it, edits keep it.
    CodePage codePage() const;
    void setCodePage(CodePage page);

    // The form most lines of the opened text end in, by dominantLineBreak:
    // the form a typed line break takes.
    LineBreak lineBreak() const;
    std::string_view lineBreakBytes() const;

    // The text at the moment it was frozen; it owns what it reads, and
    // copies of it share that.
    class Frozen {
    public:
        std::size_t size() const;
        std::string text() const;
        CodePage codePage() const;
        // The pieces in order, each as a stretch of one of the two buffers:
        // what a journal of the text records instead of its bytes.
        struct PieceRef {
            bool original = false;  // else the added buffer
            std::size_t start = 0;
            std::size_t length = 0;
            bool operator==(const PieceRef&) const = default;
        };
        std::vector<PieceRef> pieces() const;
        // The whole buffers the pieces point into (the added one as far as
        // it was written when frozen).
        std::string_view originalBytes() const;
        std::string_view addedBytes() const;
        // As TextStore::unitStartsIn, at the moment of freezing.
        std::vector<std::size_t> unitStartsIn(std::size_t offset, std::size_t length) const;
        // As TextStore::visit; the views last as long as the copy.
        template <class F>
        void visit(std::size_t offset, std::size_t length, F&& f) const
        {
            visitImpl(offset, length, contextOf(f), callerOf<F>());
        }

    private:
        friend class TextStore;
        struct Data;
        void visitImpl(std::size_t offset, std::size_t length, void* ctx, void (*f)(void*, std::string_view)) const;
        std::shared_ptr<const Data> d;
    };
    Frozen freeze() const;

    // For tests: "" when the piece tree holds together, else what is wrong:
    // heap order of the priorities, each subtree's byte and LF sums, each
    // piece's LFs against its bytes and the buffer's LF index, and no two
    // neighbouring pieces that could be one. Reads only; costs a pass over
    // the text.
    std::string checkInvariants() const;

private:
    struct Impl;
    // A visitor handed through visitImpl, which is compiled once: f itself
    // as the context, and a plain function that calls it.
    template <class F>
    static void* contextOf(F& f)
    {
        return const_cast<void*>(static_cast<const void*>(std::addressof(f)));
    }
    template <class F>
    static auto callerOf()
    {
        using Fn = std::remove_reference_t<F>;
        return +[](void* c, std::string_view s) { (*static_cast<Fn*>(c))(s); };
    }
    void visitImpl(std::size_t offset, std::size_t length, void* ctx, void (*f)(void*, std::string_view)) const;
    std::unique_ptr<Impl> d;
};

// One command, one undo step.
class StepGroup {
public:
    explicit StepGroup(TextStore& store) : store_(store) { store_.beginStep(); }
    ~StepGroup() { store_.endStep(); }
    StepGroup(const StepGroup&) = delete;
    StepGroup& operator=(const StepGroup&) = delete;

private:
    TextStore& store_;
};
