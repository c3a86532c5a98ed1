#include "textbuffer.h"

#include "codec.h"
#include "lines.h"
#include "unitstops.h"

#include <algorithm>

TextBuffer::TextBuffer() = default;

TextBuffer::~TextBuffer() { emit retiring(); }

void TextBuffer::load(ByteBuffer bytes, CodePage page)
{
    const bool wasModified = isModified();
    store_ = TextStore(std::move(bytes));
    store_.setCodePage(page);
    savedState = store_.state();
    breaks = store_.lineBreak();
    if (wasModified)
        emit modifiedChanged(false);
    emit historyChanged();
    emit loaded();
}

Text TextBuffer::text() const { return withLineBreaks(asText(store_.text()), "\r\n"); }

Text TextBuffer::asText(std::string_view bytes) const
{
    return codec::convert(bytes, store_.codePage(), CodePage::Gb18030);
}

Bytes TextBuffer::inBufferForm(std::string_view text) const
{
    return codec::convert(withLineBreaks(text, lineBreakBytes(breaks)), CodePage::Gb18030, store_.codePage());
}

Bytes TextBuffer::fromUnicode(std::u16string_view text, std::string_view lineBreak) const
{
    if (lineBreak.empty())
        return codec::encode(store_.codePage(), text);
    // Every form of line break the text holds, CR LF and a lone CR too.
    return withLineBreaks(codec::encode(store_.codePage(), text, "\n"), lineBreak);
}

void TextBuffer::replace(std::size_t offset, std::size_t length, std::string_view bytes)
{
    const std::uint64_t revision = store_.revision();
    const bool wasModified = isModified();
    const TextStore::Seams seams = seamsFor(offset, length, bytes);
    keepRemoved({offset, length, bytes.size()});
    store_.replace(offset, length, bytes, seams);
    // A seam on the byte after the edit takes that byte and puts it back: it
    // is part of the change as told, and of what it removed.
    const TextStore::Span c = store_.lastChange();
    if (store_.revision() != revision && c.offset == offset && c.removed == removed_.size() + 1 &&
        removed_.size() < kRemovedKept)
        removed_ += store_.bytes(c.offset + c.inserted - 1, 1);
    announce(revision, wasModified);
}

// A byte that reads as no character stays one box when an edit gives it new
// neighbours: a lead byte followed by a typed letter, a CR followed by a
// typed LF, would otherwise read as one character with them, and the next
// BackSpace would take the untouched byte too. Only a save and reopen reads
// such bytes together, as the file then holds them.
TextStore::Seams TextBuffer::seamsFor(std::size_t offset, std::size_t length, std::string_view bytes) const
{
    offset = std::min(offset, size());
    length = std::min(length, size() - offset);
    const std::size_t tailAt = offset + length;
    const Bytes following = store_.bytes(tailAt, codec::kMaxCharBytes - 1);
    TextStore::Seams seams;
    const std::size_t back = std::min(offset, codec::kMaxCharBytes - 1);
    if (offset > 0 && unitstops::mayJoinAfter(store_.bytes(offset - back, back))) {
        // Read back from a place where a character surely begins: the line's
        // start, a seam, or a byte that can be part of no longer character.
        const std::size_t lineStart = store_.lineStart(store_.lineOfOffset(offset - 1));
        const std::size_t from = std::max(lineStart, offset > unitstops::kScan ? offset - unitstops::kScan : 0);
        const Bytes before = store_.bytes(from, offset - from);
        std::size_t start = from == lineStart ? 0 : std::string_view::npos;
        if (const std::size_t sync = unitstops::lastSyncPoint(before); sync != std::string_view::npos)
            start = sync;
        const UnitStops stops = UnitStops::of(store_, from, offset - from);
        if (const std::size_t seam = stops.lastBefore(offset); seam != std::size_t(-1))
            start = start == std::string_view::npos ? seam - from : std::max(start, seam - from);
        if (start != std::string_view::npos) {
            std::string after(bytes.substr(0, codec::kMaxCharBytes - 1));
            if (after.size() < codec::kMaxCharBytes - 1)
                after += following;
            seams.atStart = unitstops::joins(std::string_view(before).substr(start), after, from + start, stops);
        }
    }
    if (!bytes.empty() && tailAt < size())
        seams.atEnd = unitstops::joins(bytes, following, 0, UnitStops(store_.codePage()));
    return seams;
}

void TextBuffer::setText(std::string_view text)
{
    const std::uint64_t revision = store_.revision();
    const bool wasModified = isModified();
    keepRemoved({0, size(), 0});
    store_.replaceAll(inBufferForm(text));
    announce(revision, wasModified);
}

void TextBuffer::replaceEach(std::vector<PartEdit>& edits)
{
    if (edits.empty())
        return;
    const std::uint64_t revision = store_.revision();
    const bool wasModified = isModified();
    const std::size_t from = edits.front().offset, to = edits.back().offset + edits.back().removed;
    std::size_t inserted = to - from;
    for (const PartEdit& e : edits)
        inserted = inserted - e.removed + e.bytes.size();
    keepRemoved({from, to - from, inserted});
    store_.beginStep();
    // Back to front, so that each offset still names the place it did.
    for (auto e = edits.rbegin(); e != edits.rend(); ++e) {
        store_.replace(e->offset, e->removed, e->bytes, seamsFor(e->offset, e->removed, e->bytes));
        std::string().swap(e->bytes);
    }
    store_.endStep();
    announce(revision, wasModified, {from, to - from, inserted});
}

void TextBuffer::endStep()
{
    store_.endStep();
    emit historyChanged();
}

void TextBuffer::cancelStep()
{
    store_.endStep();
    undo();
    store_.dropRedo();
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
    announce(revisionBefore, wasModified, store_.lastChange());
}

void TextBuffer::announce(std::uint64_t revisionBefore, bool wasModified, TextStore::Span c)
{
    if (store_.revision() == revisionBefore) {
        Bytes().swap(removed_);
        return;
    }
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
        const Text bytes = asText(store_.bytes(start, std::min(length, head)));
        const std::string_view found = ::firstNonEmptyLine(bytes);
        if (!found.empty())
            return cutToWholeChars(found, maxBytes);
    }
    return {};
}
