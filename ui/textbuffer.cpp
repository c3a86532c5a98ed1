#include "textbuffer.h"

#include "lines.h"

#include <algorithm>

TextBuffer::TextBuffer() = default;

TextBuffer::~TextBuffer() { emit retiring(); }

void TextBuffer::load(ByteBuffer bytes)
{
    const bool wasModified = isModified();
    store_ = TextStore(std::move(bytes));
    savedState = store_.state();
    breaks = store_.lineBreak();
    if (wasModified)
        emit modifiedChanged(false);
    emit historyChanged();
    emit loaded();
}

Text TextBuffer::text() const { return withLineBreaks(store_.text(), "\r\n"); }

Bytes TextBuffer::inBufferForm(std::string_view text) const { return withLineBreaks(text, lineBreakBytes(breaks)); }

void TextBuffer::replace(std::size_t offset, std::size_t length, std::string_view bytes)
{
    const std::uint64_t revision = store_.revision();
    const bool wasModified = isModified();
    keepRemoved({offset, length, bytes.size()});
    store_.replace(offset, length, bytes);
    announce(revision, wasModified);
}

void TextBuffer::setText(std::string_view text)
{
    const std::uint64_t revision = store_.revision();
    const bool wasModified = isModified();
    keepRemoved({0, size(), 0});
    store_.replaceAll(inBufferForm(text));
    announce(revision, wasModified);
}

void TextBuffer::endStep()
{
    store_.endStep();
    emit historyChanged();
}

bool TextBuffer::undo()
{
    const std::uint64_t revision = store_.revision();
    const bool wasModified = isModified();
    keepRemoved(store_.nextUndo());
    const bool done = store_.undo();
    announce(revision, wasModified);
    return done;
}

bool TextBuffer::redo()
{
    const std::uint64_t revision = store_.revision();
    const bool wasModified = isModified();
    keepRemoved(store_.nextRedo());
    const bool done = store_.redo();
    announce(revision, wasModified);
    return done;
}

void TextBuffer::markSaved()
{
    // Typing after a save starts a new step, so that the saved state keeps
    // naming the saved text.
    store_.markStepBoundary();
    const bool wasModified = isModified();
    savedState = store_.state();
    if (wasModified)
        emit modifiedChanged(false);
}

void TextBuffer::keepRemoved(TextStore::Span coming)
{
    removed_ = store_.bytes(coming.offset, std::min(coming.removed, kRemovedKept));
}

void TextBuffer::announce(std::uint64_t revisionBefore, bool wasModified)
{
    if (store_.revision() == revisionBefore) {
        Bytes().swap(removed_);
        return;
    }
    const TextStore::Span c = store_.lastChange();
    emit changed(c.offset, c.removed, c.inserted);
    Bytes().swap(removed_);  // up to a megabyte, not kept
    if (isModified() != wasModified)
        emit modifiedChanged(!wasModified);
    emit historyChanged();
}

Text TextBuffer::firstNonEmptyLine(long maxBytes) const
{
    // Only the head of each line is read, so a long text costs nothing here.
    const std::size_t head = std::size_t(std::max(maxBytes, 0L)) + 2;
    for (std::size_t line = 0; line < store_.lineCount(); ++line) {
        const std::size_t start = store_.lineStart(line);
        const std::size_t length = store_.lineStart(line + 1) - start;
        const Bytes bytes = store_.bytes(start, std::min(length, head));
        const std::string_view found = ::firstNonEmptyLine(bytes);
        if (!found.empty())
            return cutToWholeChars(found, maxBytes);
    }
    return {};
}
