/*
 * Keeps an editable byte text as a piece table: the loaded bytes in an original buffer that never
 * changes, inserted bytes in an added buffer that only grows, and the text itself as an ordered
 * list of pieces held in a treap whose nodes sum bytes, LFs and unit starts. Each edit takes
 * pieces out at an offset, puts pieces in, and hands the pair as a Change to record(), which folds
 * it into the undo history; undo and redo replay the changes backwards or forwards. Line lookups
 * descend the treap by LF counts and finish in a buffer's LineFeedIndex. freeze() copies the piece
 * list into a Frozen that shares both buffers and can be read without the store.
 */
#include "textstore.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "linescan.h"

using linescan::BreakCounts;
using linescan::LineFeedIndex;

// Leaves o with no data and no release function, so o's destructor hands back nothing that this
// buffer now owns.
ByteBuffer::ByteBuffer(ByteBuffer&& o) noexcept
    : string_(std::move(o.string_)),
      data_(std::exchange(o.data_, nullptr)),
      size_(std::exchange(o.size_, 0)),
      release_(std::exchange(o.release_, nullptr))
{
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& o) noexcept
{
    if (this != &o) {
        // The bytes this buffer held are let go before o's are taken; the self-move check above
        // keeps a buffer from releasing the bytes it would keep.
        if (release_)
            release_(data_, size_);
        string_ = std::move(o.string_);
        data_ = std::exchange(o.data_, nullptr);
        size_ = std::exchange(o.size_, 0);
        release_ = std::exchange(o.release_, nullptr);
    }
    return *this;
}

// Only a buffer given a release function hands its bytes back; a moved-from one has none.
ByteBuffer::~ByteBuffer()
{
    if (release_)
        release_(data_, size_);
}

namespace {

// Which buffer a piece's start counts into: Original is the loaded bytes, Added the append-only
// buffer of everything inserted.
enum class Source : unsigned char { Original, Added };

// A stretch of one of the two buffers. lfBefore (the LFs in the buffer before
// start) lets a lookup inside the piece go straight to the buffer's index.
struct Piece {
    Source source;
    std::size_t start;
    std::size_t length;
    std::size_t lfBefore;
    std::size_t lineFeeds;
    // A character begins here whatever the bytes before: see replace().
    bool startsUnit = false;
};

bool adjoins(const Piece& a, const Piece& b)
{
    // Two pieces may be one only when b continues a in the same buffer and carries no seam; a seam
    // on b keeps them apart, so coalescing never drops it.
    return a.source == b.source && a.start + a.length == b.start && !b.startsUnit;
}

// Consecutive typing lands in consecutive bytes of the added buffer: keeping
// such neighbours as one piece keeps the tree and the undo records small.
void appendPiece(std::vector<Piece>& run, const Piece& p)
{
    if (!run.empty() && adjoins(run.back(), p)) {
        // The merged piece keeps run.back()'s start and lfBefore, which are right for the longer
        // stretch because it begins where run.back() begins.
        run.back().length += p.length;
        run.back().lineFeeds += p.lineFeeds;
    } else {
        run.push_back(p);
    }
}

// A treap node: ordered by position, heap-ordered by a random priority, and
// carrying the byte and LF counts of its subtree.
struct Node {
    Piece piece;
    std::uint32_t priority;
    Node* left = nullptr;
    Node* right = nullptr;
    // These three sum the whole subtree and are right only once update() has run on this node
    // after any change below it.
    std::size_t bytes = 0;
    std::size_t lineFeeds = 0;
    std::size_t unitStarts = 0;  // pieces that start a unit
};

std::size_t bytesOf(const Node* t) { return t ? t->bytes : 0; }
std::size_t lineFeedsOf(const Node* t) { return t ? t->lineFeeds : 0; }
std::size_t unitStartsOf(const Node* t) { return t ? t->unitStarts : 0; }

// Recomputes t's sums from its children, whose own sums must already be current; every function
// here that relinks a node calls it on the way back up.
void update(Node* t)
{
    t->bytes = bytesOf(t->left) + t->piece.length + bytesOf(t->right);
    t->lineFeeds = lineFeedsOf(t->left) + t->piece.lineFeeds + lineFeedsOf(t->right);
    t->unitStarts = unitStartsOf(t->left) + (t->piece.startsUnit ? 1 : 0) + unitStartsOf(t->right);
}

void destroy(Node* t)
{
    if (!t)
        return;
    destroy(t->left);
    destroy(t->right);
    delete t;
}

// Lists the subtree's pieces in text order and coalesces those that adjoin, so a removed stretch
// is stored in as few pieces as possible.
void collect(const Node* t, std::vector<Piece>& out)
{
    if (!t)
        return;
    collect(t->left, out);
    appendPiece(out, t->piece);
    collect(t->right, out);
}

// Concatenates two treaps where all of a comes before all of b; the higher priority becomes the
// root, so no child ever ranks above its parent. Ties go to b.
Node* merge(Node* a, Node* b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    if (a->priority > b->priority) {
        a->right = merge(a->right, b);
        update(a);
        return a;
    }
    b->left = merge(a, b->left);
    update(b);
    return b;
}

// Detaches t's leftmost node into taken and returns what is left, updating the sums along the
// path; t must not be null.
Node* popLeftmost(Node* t, Node*& taken)
{
    if (!t->left) {
        taken = t;
        Node* rest = t->right;
        t->right = nullptr;
        return rest;
    }
    t->left = popLeftmost(t->left, taken);
    update(t);
    return t;
}

// Lengthens the last piece of t by p, which must continue it; the piece's start and lfBefore stay,
// and each node on the right spine is updated.
void growRightmost(Node* t, const Piece& p)
{
    if (t->right) {
        growRightmost(t->right, p);
    } else {
        t->piece.length += p.length;
        t->piece.lineFeeds += p.lineFeeds;
    }
    update(t);
}

// Merges two trees and, when the pieces meeting at the seam adjoin, makes
// them one piece: an undone insert leaves the piece it split whole again.
Node* join(Node* a, Node* b)
{
    if (a && b) {
        const Node* last = a;
        while (last->right)
            last = last->right;
        const Node* first = b;
        while (first->left)
            first = first->left;
        // Example: Added[0,5) at the end of a and Added[5,8) at the start of b become Added[0,8);
        // b's leftmost node is removed and its bytes and LFs go to a's rightmost.
        if (adjoins(last->piece, first->piece)) {
            Node* taken = nullptr;
            b = popLeftmost(b, taken);
            growRightmost(a, taken->piece);
            delete taken;
        }
    }
    return merge(a, b);
}

// One edit: at offset, the pieces removed were replaced by the pieces
// inserted. Undo and redo swap the two.
struct Change {
    std::size_t offset = 0;
    std::vector<Piece> removed;
    std::vector<Piece> inserted;
    // The summed lengths of removed and inserted, kept so sizes need no walk over the pieces.
    std::size_t removedBytes = 0;
    std::size_t insertedBytes = 0;
};

struct Step {
    std::vector<Change> changes;
    // Taken from lastStepId, which only grows, so no two steps share an id.
    std::uint64_t id = 0;
};

// Folds next into last when next continues it: an insert where last's
// insertion ended, or a removal right before (backspace) or at (delete) the
// place where last removed. Inserting and removing never mix.
bool foldInto(Change& last, const Change& next)
{
    const bool nextInserts = next.removedBytes == 0;
    const bool nextRemoves = next.insertedBytes == 0;
    // Example: last inserted 3 bytes at 20; an insert at 23 continues it. last may itself have
    // removed bytes, as a replace does, and still take typing after what it put in.
    if (nextInserts && last.insertedBytes > 0 && next.offset == last.offset + last.insertedBytes) {
        for (const Piece& p : next.inserted)
            appendPiece(last.inserted, p);
        last.insertedBytes += next.insertedBytes;
        return true;
    }
    // A removal folds only into a change that inserted nothing, and a change that both removes and
    // inserts never folds here.
    if (!nextRemoves || last.insertedBytes > 0)
        return false;
    // Example: last removed 1 byte at 10. A backspace removing 1 at 9 (9 + 1 == 10) goes before
    // it, giving offset 9 and 2 bytes; a delete removing 1 at 10 again goes after it.
    if (next.offset + next.removedBytes == last.offset) {
        std::vector<Piece> removed = next.removed;
        for (const Piece& p : last.removed)
            appendPiece(removed, p);
        last.removed = std::move(removed);
        last.offset = next.offset;
    } else if (next.offset == last.offset) {
        for (const Piece& p : next.removed)
            appendPiece(last.removed, p);
    } else {
        return false;
    }
    last.removedBytes += next.removedBytes;
    return true;
}

// The one stretch a whole step changed, going forward from the text before
// it (of size sizeBefore), however many edits it holds: no edit touches the
// bytes before the lowest offset any of them starts at, nor the tail after
// the shortest one any of them leaves alone (a change's tail is the same
// before and after it).
TextStore::Span coveringSpan(const Step& step, std::size_t sizeBefore)
{
    // Example: from 100 bytes, a change at 10 removing 5 and inserting 2 leaves a tail of 85 and a
    // size of 97; one at 50 inserting 3 gives tail min(85, 47) = 47 and size 100, so the span is
    // offset 10, 43 bytes removed, 43 inserted.
    std::size_t size = sizeBefore;
    std::size_t low = size;
    std::size_t tail = size;
    for (const Change& c : step.changes) {
        low = std::min(low, c.offset);
        tail = std::min(tail, size - (c.offset + c.removedBytes));
        size = size - c.removedBytes + c.insertedBytes;
    }
    // low is capped so that neither length below can come out negative.
    low = std::min({low, sizeBefore - tail, size - tail});
    return {low, sizeBefore - tail - low, size - tail - low};
}

}  // namespace

struct TextStore::Impl {
    // Shared with frozen copies, which may outlive the store.
    std::shared_ptr<const ByteBuffer> original = std::make_shared<const ByteBuffer>();
    // Built once, over the whole original, in the constructor.
    LineFeedIndex originalIndex;
    std::shared_ptr<std::string> added = std::make_shared<std::string>();
    // Extended by append() over each new byte, so it covers the whole added buffer;
    // checkInvariants tests this.
    LineFeedIndex addedIndex;
    Node* root = nullptr;
    // State of the xorshift generator behind node priorities; a fixed start gives the same tree
    // shapes for the same edits.
    std::uint32_t seed = 0x9E3779B9u;

    std::vector<Step> undoSteps;
    std::vector<Step> redoSteps;
    bool typingOpen = false;  // the last undo step still takes typing
    // Nesting depth of beginStep/endStep; while above zero, every recorded change joins one step.
    int groupDepth = 0;
    // Whether the open outermost group has pushed its step yet.
    bool groupHasStep = false;
    // Bumped by every recorded edit, undo and redo.
    std::uint64_t revision = 0;
    std::uint64_t lastStepId = 0;
    Span lastChange;
    LineBreak lineBreak = LineBreak::CrLf;
    CodePage codePage = CodePage::Gb18030;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() { destroy(root); }

    // Pieces keep offsets, not pointers, so they stay good when append() moves on to a grown added
    // buffer.
    const char* data(Source s) const { return s == Source::Original ? original->view().data() : added->data(); }
    const LineFeedIndex& index(Source s) const { return s == Source::Original ? originalIndex : addedIndex; }

    // A node of random priority, at most maxPriority: one that takes the
    // place of part of a node must not rise above that node's parent.
    Node* makeNode(const Piece& p, std::uint32_t maxPriority = std::uint32_t(-1))
    {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        // With a cap, the priority is seed mod (cap + 1), in 0..cap; without one, any 32-bit
        // value.
        const std::uint32_t priority =
            maxPriority == std::uint32_t(-1) ? seed : std::uint32_t(seed % (std::uint64_t(maxPriority) + 1));
        Node* n = new Node{p, priority};
        update(n);
        return n;
    }

    // LFs in the first k bytes of p: a direct count when either side is
    // short, else the buffer's index.
    std::size_t lineFeedsIn(const Piece& p, std::size_t k) const
    {
        const char* d = data(p.source);
        constexpr std::size_t shortRun = LineFeedIndex::kDefaultBlock;
        // The index is used only when both parts are longer than a block, so a cut near either end
        // of a piece is counted directly.
        if (k <= shortRun)
            return linescan::countLineFeeds(d + p.start, k);
        if (p.length - k <= shortRun)
            return p.lineFeeds - linescan::countLineFeeds(d + p.start + k, p.length - k);
        // rank counts the LFs in the buffer before start + k; taking off lfBefore leaves those in
        // the piece's first k bytes.
        return index(p.source).rank(d, p.start + k) - p.lfBefore;
    }

    // Splits t so that l holds its first k bytes, cutting a piece if need be.
    void split(Node* t, std::size_t k, Node*& l, Node*& r)
    {
        if (!t) {
            l = r = nullptr;
            return;
        }
        const std::size_t before = bytesOf(t->left);
        // k equal to before goes left and k at the piece's end goes right, so a cut never makes an
        // empty piece.
        if (k <= before) {
            split(t->left, k, l, t->left);
            update(t);
            r = t;
        } else if (k >= before + t->piece.length) {
            split(t->right, k - before - t->piece.length, t->right, r);
            update(t);
            l = t;
        } else {
            // Example: Added[10,30) cut at 5 keeps Added[10,15) here and makes a tail Added[15,30)
            // whose lfBefore adds the LFs of those 5 bytes. The tail never starts a unit, so
            // join() can make the two one again.
            const std::size_t at = k - before;
            const Piece& p = t->piece;
            const std::size_t leftFeeds = lineFeedsIn(p, at);
            const Piece tail{p.source, p.start + at, p.length - at, p.lfBefore + leftFeeds, p.lineFeeds - leftFeeds};
            t->piece.length = at;
            t->piece.lineFeeds = leftFeeds;
            // t keeps its left subtree; its old right subtree goes after the tail.
            Node* rest = t->right;
            t->right = nullptr;
            update(t);
            l = t;
            // The tail ends up below t's parent, as t was.
            r = merge(makeNode(tail, t->priority), rest);
        }
    }

    // Cuts [offset, offset + length) out and returns its pieces; join() closes the gap, so a piece
    // split at both ends by the cut can become whole again.
    std::vector<Piece> take(std::size_t offset, std::size_t length)
    {
        Node *before, *rest, *middle, *after;
        split(root, offset, before, rest);
        split(rest, length, middle, after);
        std::vector<Piece> out;
        collect(middle, out);
        destroy(middle);
        root = join(before, after);
        return out;
    }

    // Puts the pieces in at offset in their order; the joins at both ends let them coalesce with
    // neighbours that adjoin.
    void put(std::size_t offset, const std::vector<Piece>& pieces)
    {
        if (pieces.empty())
            return;
        Node *before, *after, *middle = nullptr;
        split(root, offset, before, after);
        for (const Piece& p : pieces)
            middle = join(middle, makeNode(p));
        root = join(join(before, middle), after);
    }

    // Frozen copies may be reading the bytes already written, on another
    // thread: an append never moves them, and one that does not fit moves
    // on to a new buffer, leaving the full one to whoever still holds it.
    Piece append(std::string_view bytes)
    {
        const std::size_t at = added->size();
        if (bytes.size() > added->capacity() - at) {
            auto grown = std::make_shared<std::string>();
            // Doubling keeps appends cheap over many edits; the old bytes are copied at the same
            // offsets, so every Added piece stays valid.
            grown->reserve(std::max(2 * added->capacity(), at + bytes.size()));
            grown->append(*added);
            added = std::move(grown);
        }
        // The index's LF count before these bytes is the number of LFs in the buffer before at.
        Piece p{Source::Added, at, bytes.size(), addedIndex.lineFeeds(), 0};
        added->append(bytes);
        p.lineFeeds = addedIndex.extend(added->data(), added->size()).lf;
        return p;
    }

    void apply(const Change& c, bool forward)
    {
        // Forward removes removedBytes and puts inserted; backward removes the inserted bytes and
        // puts the removed pieces back, at the same offset.
        take(c.offset, forward ? c.removedBytes : c.insertedBytes);
        put(c.offset, forward ? c.inserted : c.removed);
    }

    // standalone: a step of its own that later typing does not join.
    void record(Change c, bool standalone)
    {
        // Any new edit ends the redo history.
        redoSteps.clear();
        ++revision;
        lastChange = {c.offset, c.removedBytes, c.insertedBytes};
        if (groupDepth > 0) {
            // The first change of an outermost group opens its step; later ones fold into it or
            // are appended, whatever typingOpen says.
            if (!groupHasStep) {
                undoSteps.push_back(Step{{}, ++lastStepId});
                groupHasStep = true;
            }
            std::vector<Change>& changes = undoSteps.back().changes;
            if (changes.empty() || !foldInto(changes.back(), c))
                changes.push_back(std::move(c));
            return;
        }
        // typingOpen is set only right after a step is pushed and cleared by undo, so
        // undoSteps.back() exists here.
        if (!standalone && typingOpen && foldInto(undoSteps.back().changes.back(), c))
            return;
        undoSteps.push_back(Step{{std::move(c)}, ++lastStepId});
        // A standalone step closes typing, so the next edit starts a step of its own.
        typingOpen = !standalone;
    }

    // Appends, in text order, the start of each seamed piece lying strictly between from and to;
    // subtrees with no seams or outside the range are skipped by their counts.
    void unitStarts(const Node* t, std::size_t base, std::size_t from, std::size_t to,
                    std::vector<std::size_t>& out) const
    {
        if (!t || !t->unitStarts || to <= base || from >= base + t->bytes)
            return;
        unitStarts(t->left, base, from, to, out);
        const std::size_t start = base + bytesOf(t->left);
        if (t->piece.startsUnit && start > from && start < to)
            out.push_back(start);
        unitStarts(t->right, start + t->piece.length, from, to, out);
    }

    // Calls f in text order with the part of each piece inside [from, to); base is the text offset
    // where t's subtree begins.
    void visit(const Node* t, std::size_t base, std::size_t from, std::size_t to, void* ctx,
               void (*f)(void*, std::string_view)) const
    {
        if (!t || to <= base || from >= base + t->bytes)
            return;
        visit(t->left, base, from, to, ctx, f);
        const std::size_t start = base + bytesOf(t->left), end = start + t->piece.length;
        const std::size_t a = std::max(from, start), b = std::min(to, end);
        if (a < b)
            f(ctx, std::string_view(data(t->piece.source) + t->piece.start + (a - start), b - a));
        visit(t->right, end, from, to, ctx, f);
    }
};

TextStore::TextStore() : d(std::make_unique<Impl>()) {}

TextStore::TextStore(ByteBuffer original) : d(std::make_unique<Impl>())
{
    d->original = std::make_shared<const ByteBuffer>(std::move(original));
    const std::string_view bytes = d->original->view();
    const BreakCounts breaks = d->originalIndex.extend(bytes.data(), bytes.size());
    // The line break kind is decided from the original's counts and nothing here changes it
    // afterwards.
    d->lineBreak = dominantLineBreak(breaks.crlf, breaks.lf);
    // An empty original gives an empty tree, since no piece may be empty.
    if (!bytes.empty())
        d->root = d->makeNode(Piece{Source::Original, 0, bytes.size(), 0, breaks.lf});
}

TextStore::TextStore(std::string original) : TextStore(ByteBuffer(std::move(original))) {}

TextStore::TextStore(TextStore&&) noexcept = default;
TextStore& TextStore::operator=(TextStore&&) noexcept = default;
TextStore::~TextStore() = default;

std::size_t TextStore::size() const { return bytesOf(d->root); }

// LFs plus one: an empty text has one line, and a text ending in an LF has an empty last line.
std::size_t TextStore::lineCount() const { return lineFeedsOf(d->root) + 1; }

std::size_t TextStore::lineStart(std::size_t line) const
{
    if (line == 0)
        return 0;
    std::size_t k = line - 1;  // the line starts after this LF
    std::size_t offset = 0;
    for (const Node* t = d->root; t;) {
        const std::size_t leftFeeds = lineFeedsOf(t->left);
        if (k < leftFeeds) {
            t = t->left;
            continue;
        }
        k -= leftFeeds;
        offset += bytesOf(t->left);
        const Piece& p = t->piece;
        if (k < p.lineFeeds)
            return offset + d->index(p.source).select(d->data(p.source), p.lfBefore + k) - p.start + 1;
        k -= p.lineFeeds;
        offset += p.length;
        t = t->right;
    }
    return size();
}

// Counts the LFs before offset; an offset at or past the end gives the total, the last line.
std::size_t TextStore::lineOfOffset(std::size_t offset) const
{
    std::size_t line = 0;
    for (const Node* t = d->root; t;) {
        const std::size_t before = bytesOf(t->left);
        if (offset < before) {
            t = t->left;
            continue;
        }
        offset -= before;
        line += lineFeedsOf(t->left);
        if (offset < t->piece.length)
            return line + d->lineFeedsIn(t->piece, offset);
        offset -= t->piece.length;
        line += t->piece.lineFeeds;
        t = t->right;
    }
    return line;
}

void TextStore::visitImpl(std::size_t offset, std::size_t length, void* ctx, void (*f)(void*, std::string_view)) const
{
    offset = std::min(offset, size());
    length = std::min(length, size() - offset);
    d->visit(d->root, 0, offset, offset + length, ctx, f);
}

std::string TextStore::bytes(std::size_t offset, std::size_t length) const
{
    std::string out;
    // Capping by size() is enough for any range once visit() clamps it.
    out.reserve(std::min(length, size()));
    visit(offset, length, [&out](std::string_view s) { out.append(s); });
    return out;
}

std::string TextStore::text() const { return bytes(0, size()); }

void TextStore::insert(std::size_t offset, std::string_view bytes)
{
    // An empty insert records nothing and leaves revision as it was.
    if (bytes.empty())
        return;
    offset = std::min(offset, size());
    const Piece p = d->append(bytes);
    d->put(offset, {p});
    d->record(Change{offset, {}, {p}, 0, bytes.size()}, false);
}

void TextStore::replace(std::size_t offset, std::size_t length, std::string_view bytes, Seams seams)
{
    offset = std::min(offset, size());
    length = std::min(length, size() - offset);
    // A seam where the bytes after the edit begin is put on their first
    // byte: it is taken out and put back as a piece of its own, so that
    // undo and redo carry the seam with the edit.
    const bool seamOnTail = bytes.empty() ? seams.atStart || seams.atEnd : seams.atEnd;
    const std::size_t tailAt = offset + length;
    // unitStartsIn reports only starts strictly after its offset, so this finds a seam exactly at
    // tailAt; one already there needs no new one.
    const bool tailHasSeam = tailAt > 0 && !unitStartsIn(tailAt - 1, 2).empty();
    // No tail seam is made when no byte follows the edit, or when the edit puts nothing in at
    // offset 0.
    const bool tail = seamOnTail && tailAt < size() && (offset > 0 || !bytes.empty()) && !tailHasSeam;
    // With neither seam to place, this is a plain replace.
    if (!tail && !(seams.atStart && !bytes.empty()))
        return replace(offset, length, bytes);
    // One byte more is taken: the first byte after the edit, to be put back as its own seamed
    // piece.
    const std::size_t extra = tail ? 1 : 0;
    std::vector<Piece> removed = d->take(offset, length + extra);
    std::vector<Piece> inserted;
    if (!bytes.empty()) {
        Piece p = d->append(bytes);
        p.startsUnit = seams.atStart;
        inserted.push_back(p);
    }
    if (tail) {
        // take() coalesces, so the taken tail byte is the last byte of the last removed piece.
        const Piece& last = removed.back();
        const std::size_t at = last.start + last.length - 1;
        const bool lf = d->data(last.source)[at] == '\n';
        // Its lfBefore is the LFs in last and before it, less one if the byte is itself an LF.
        // Example: replacing 1 byte at 2 in abcdef with X, atEnd set, removes cd and puts X then a
        // seamed d: abXdef with a seam at 3, recorded as 2 removed and 2 inserted.
        inserted.push_back(Piece{last.source, at, 1, last.lfBefore + last.lineFeeds - (lf ? 1 : 0), lf ? 1u : 0u, true});
    }
    d->put(offset, inserted);
    d->record(Change{offset, std::move(removed), std::move(inserted), length + extra, bytes.size() + extra}, false);
}

std::vector<std::size_t> TextStore::unitStartsIn(std::size_t offset, std::size_t length) const
{
    std::vector<std::size_t> out;
    if (unitStartsOf(d->root))
        d->unitStarts(d->root, 0, offset, offset + std::min(length, size() - std::min(offset, size())), out);
    return out;
}

void TextStore::remove(std::size_t offset, std::size_t length)
{
    offset = std::min(offset, size());
    length = std::min(length, size() - offset);
    // An empty removal records nothing.
    if (length == 0)
        return;
    std::vector<Piece> removed = d->take(offset, length);
    d->record(Change{offset, std::move(removed), {}, length, 0}, false);
}

void TextStore::replace(std::size_t offset, std::size_t length, std::string_view bytes)
{
    offset = std::min(offset, size());
    length = std::min(length, size() - offset);
    // Each change recorded here both removes and inserts, which foldInto() accepts only as the
    // start of later typing.
    if (length == 0)
        return insert(offset, bytes);
    if (bytes.empty())
        return remove(offset, length);
    std::vector<Piece> removed = d->take(offset, length);
    const Piece p = d->append(bytes);
    d->put(offset, {p});
    d->record(Change{offset, std::move(removed), {p}, length, bytes.size()}, false);
}

void TextStore::replaceAll(std::string_view bytes)
{
    if (size() == 0 && bytes.empty())
        return;
    // Recorded standalone: an undo step of its own that later typing starts anew after.
    Change c;
    c.removedBytes = size();
    // The pieces are listed before the tree is freed, so undo can put them back.
    collect(d->root, c.removed);
    destroy(d->root);
    d->root = nullptr;
    if (!bytes.empty()) {
        c.inserted.push_back(d->append(bytes));
        c.insertedBytes = bytes.size();
        d->put(0, c.inserted);
    }
    d->record(std::move(c), true);
}

// The next edit starts a new step; inside a group, where record() ignores typingOpen, this has no
// effect.
void TextStore::markStepBoundary() { d->typingOpen = false; }

void TextStore::beginStep()
{
    // Only the outermost beginStep opens a group; its step is pushed by the first change, so a
    // group with no changes leaves none.
    if (d->groupDepth++ == 0) {
        d->typingOpen = false;
        d->groupHasStep = false;
    }
}

void TextStore::endStep()
{
    // An endStep with no open group is ignored.
    if (d->groupDepth > 0 && --d->groupDepth == 0)
        d->typingOpen = false;
}

// No undo or redo while a group is open.
bool TextStore::canUndo() const { return d->groupDepth == 0 && !d->undoSteps.empty(); }
bool TextStore::canRedo() const { return d->groupDepth == 0 && !d->redoSteps.empty(); }

bool TextStore::undo()
{
    if (!canUndo())
        return false;
    // Keeps the next edit from folding into the step that becomes the top one.
    d->typingOpen = false;
    Step step = std::move(d->undoSteps.back());
    d->undoSteps.pop_back();
    // Changes are undone last first, each at the offset it had when made.
    for (auto c = step.changes.rbegin(); c != step.changes.rend(); ++c)
        d->apply(*c, false);
    // Once the changes are undone, size() is the size before the step, as coveringSpan needs;
    // removed and inserted are then swapped for this direction.
    const Span forward = coveringSpan(step, size());
    d->lastChange = {forward.offset, forward.inserted, forward.removed};
    d->redoSteps.push_back(std::move(step));
    ++d->revision;
    return true;
}

bool TextStore::redo()
{
    if (!canRedo())
        return false;
    d->typingOpen = false;
    Step step = std::move(d->redoSteps.back());
    d->redoSteps.pop_back();
    // Taken before the changes run, while size() is still the size before the step.
    d->lastChange = coveringSpan(step, size());
    for (const Change& c : step.changes)
        d->apply(c, true);
    d->undoSteps.push_back(std::move(step));
    ++d->revision;
    return true;
}

void TextStore::dropRedo() { d->redoSteps.clear(); }

// Grows the added buffer ahead of a large insert so append() need not; false when the memory
// cannot be had. The old buffer stays with any frozen copy holding it.
bool TextStore::reserveInserted(std::size_t bytes)
{
    const std::size_t at = d->added->size();
    if (bytes <= d->added->capacity() - at)
        return true;
    try {
        auto grown = std::make_shared<std::string>();
        grown->reserve(at + bytes);
#ifdef __linux__
        // Large pages where the system gives them on request: filling a
        // gigabyte in small ones costs a fault every 4 KB.
        const auto begin = (reinterpret_cast<std::uintptr_t>(grown->data()) + 4095) & ~std::uintptr_t(4095);
        const auto end = (reinterpret_cast<std::uintptr_t>(grown->data()) + grown->capacity()) & ~std::uintptr_t(4095);
        if (end > begin)
            ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
        grown->append(*d->added);
        d->added = std::move(grown);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

std::uint64_t TextStore::revision() const { return d->revision; }

TextStore::Span TextStore::lastChange() const { return d->lastChange; }

// Works back to the size before the top step by adding each change's removed bytes and taking off
// its inserted ones, then reports the span as undo() would set it.
TextStore::Span TextStore::nextUndo() const
{
    if (!canUndo())
        return {};
    const Step& step = d->undoSteps.back();
    std::size_t before = size();
    for (const Change& c : step.changes)
        before = before + c.removedBytes - c.insertedBytes;
    const Span forward = coveringSpan(step, before);
    return {forward.offset, forward.inserted, forward.removed};
}

// The current size is the size before the top redo step, as coveringSpan needs.
TextStore::Span TextStore::nextRedo() const { return canRedo() ? coveringSpan(d->redoSteps.back(), size()) : Span{}; }

// The top undo step's id, or 0 with none; typing folded into that step leaves it unchanged.
std::uint64_t TextStore::state() const { return d->undoSteps.empty() ? 0 : d->undoSteps.back().id; }

LineBreak TextStore::lineBreak() const { return d->lineBreak; }

CodePage TextStore::codePage() const { return d->codePage; }

void TextStore::setCodePage(CodePage page) { d->codePage = page; }

std::string_view TextStore::lineBreakBytes() const { return ::lineBreakBytes(d->lineBreak); }

// Walks the tree in text order and returns the first broken rule, or an empty string: subtree
// sums, priorities in heap order, pieces non-empty and inside their buffers, LF counts and
// lfBefore matching the indexes, no neighbours that adjoins() would join, and both indexes
// covering their buffers.
std::string TextStore::checkInvariants() const
{
    std::string problem;
    const Piece* previous = nullptr;
    std::size_t offset = 0;
    // Returns the subtree's byte and LF counts as found, piece by piece.
    const auto check = [&](const auto& self, const Node* t) -> std::pair<std::size_t, std::size_t> {
        if (!t || !problem.empty())
            return {0, 0};
        if (t->unitStarts != unitStartsOf(t->left) + (t->piece.startsUnit ? 1 : 0) + unitStartsOf(t->right))
            problem = "a subtree's count of unit starts at " + std::to_string(offset);
        for (const Node* child : {t->left, t->right}) {
            if (child && child->priority > t->priority)
                problem = "a child's priority above its parent's at " + std::to_string(offset);
        }
        const auto [leftBytes, leftFeeds] = self(self, t->left);
        const Piece& p = t->piece;
        const std::size_t bufferSize = p.source == Source::Original ? d->original->view().size() : d->added->size();
        if (!problem.empty())
            return {0, 0};
        if (p.length == 0)
            problem = "an empty piece at " + std::to_string(offset);
        else if (p.start + p.length > bufferSize)
            problem = "a piece past its buffer's end at " + std::to_string(offset);
        else if (p.lineFeeds != linescan::countLineFeeds(d->data(p.source) + p.start, p.length))
            problem = "a piece's LF count at " + std::to_string(offset);
        else if (p.lfBefore != d->index(p.source).rank(d->data(p.source), p.start))
            problem = "a piece's LFs before it in its buffer at " + std::to_string(offset);
        else if (previous && adjoins(*previous, p))
            problem = "neighbouring pieces that could be one at " + std::to_string(offset);
        // The last piece seen in text order, for the neighbour test.
        previous = &p;
        offset += p.length;
        const auto [rightBytes, rightFeeds] = self(self, t->right);
        const std::size_t bytes = leftBytes + p.length + rightBytes;
        const std::size_t feeds = leftFeeds + p.lineFeeds + rightFeeds;
        if (problem.empty() && (t->bytes != bytes || t->lineFeeds != feeds))
            problem = "a subtree's byte or LF sum before " + std::to_string(offset);
        return {bytes, feeds};
    };
    check(check, d->root);
    if (problem.empty() && (d->originalIndex.size() != d->original->view().size() ||
                            d->addedIndex.size() != d->added->size()))
        problem = "a buffer's LF index does not cover it";
    return problem;
}

struct TextStore::Frozen::Data {
    // Keep alive what the pieces point into.
    std::shared_ptr<const ByteBuffer> original;
    std::shared_ptr<const std::string> added;
    std::size_t addedSize = 0;  // the added buffer grows on after freezing
    // Views straight into the shared buffers, in text order; starts is ascending from 0.
    std::vector<std::string_view> pieces;
    std::vector<std::size_t> starts;  // each piece's offset in the text
    std::vector<std::size_t> unitStarts;
    std::size_t size = 0;
    CodePage codePage = CodePage::Gb18030;
};

// The copy holds both buffers, so later appends, which write past addedSize or into a new buffer,
// leave its views as they were.
TextStore::Frozen TextStore::freeze() const
{
    std::vector<Piece> pieces;
    collect(d->root, pieces);
    auto f = std::make_shared<Frozen::Data>();
    f->original = d->original;
    f->added = d->added;
    f->addedSize = d->added->size();
    f->codePage = d->codePage;
    f->pieces.reserve(pieces.size());
    f->starts.reserve(pieces.size());
    for (const Piece& p : pieces) {
        f->starts.push_back(f->size);
        if (p.startsUnit)
            f->unitStarts.push_back(f->size);
        f->pieces.emplace_back(d->data(p.source) + p.start, p.length);
        f->size += p.length;
    }
    Frozen frozen;
    frozen.d = std::move(f);
    return frozen;
}

// A default Frozen has no data and reads as empty.
std::size_t TextStore::Frozen::size() const { return d ? d->size : 0; }

CodePage TextStore::Frozen::codePage() const { return d ? d->codePage : CodePage::Gb18030; }

void TextStore::Frozen::visitImpl(std::size_t offset, std::size_t length, void* ctx,
                                  void (*f)(void*, std::string_view)) const
{
    offset = std::min(offset, size());
    length = std::min(length, size() - offset);
    if (length == 0)
        return;
    const std::size_t end = offset + length;
    // With length above zero the text is non-empty, starts[0] is 0 and offset is below size, so
    // upper_bound finds a later entry and one step back is the piece holding offset.
    auto i = std::size_t(std::upper_bound(d->starts.begin(), d->starts.end(), offset) - d->starts.begin()) - 1;
    for (; i < d->pieces.size() && d->starts[i] < end; ++i) {
        const std::size_t start = d->starts[i];
        const std::size_t a = std::max(offset, start), b = std::min(end, start + d->pieces[i].size());
        f(ctx, d->pieces[i].substr(a - start, b - a));
    }
}

std::vector<std::size_t> TextStore::Frozen::unitStartsIn(std::size_t offset, std::size_t length) const
{
    if (!d || d->unitStarts.empty())
        return {};
    const auto& u = d->unitStarts;
    const std::size_t end = offset + std::min(length, size() - std::min(offset, size()));
    // Offsets strictly after offset and before end, as TextStore::unitStartsIn gives them.
    return {std::upper_bound(u.begin(), u.end(), offset), std::lower_bound(u.begin(), u.end(), end)};
}

std::vector<TextStore::Frozen::PieceRef> TextStore::Frozen::pieces() const
{
    std::vector<PieceRef> out;
    if (!d)
        return out;
    out.reserve(d->pieces.size());
    const std::string_view original = d->original->view();
    for (const std::string_view p : d->pieces) {
        // Every piece lies within one buffer; the original is the one whose
        // range holds its first byte (an empty buffer holds none).
        const auto at = reinterpret_cast<std::uintptr_t>(p.data());
        const auto from = reinterpret_cast<std::uintptr_t>(original.data());
        const bool inOriginal = !original.empty() && at >= from && at < from + original.size();
        // A piece not in the original points into the added buffer this copy holds, the one whose
        // data it was made from.
        const char* base = inOriginal ? original.data() : d->added->data();
        out.push_back({inOriginal, std::size_t(p.data() - base), p.size()});
    }
    return out;
}

std::string_view TextStore::Frozen::originalBytes() const { return d ? d->original->view() : std::string_view(); }

std::string_view TextStore::Frozen::addedBytes() const
{
    // Only the bytes present at freezing; bytes appended to the same buffer later are left out.
    return d ? std::string_view(d->added->data(), d->addedSize) : std::string_view();
}

std::string TextStore::Frozen::text() const
{
    std::string out;
    out.reserve(size());
    visit(0, size(), [&out](std::string_view s) { out.append(s); });
    return out;
}
