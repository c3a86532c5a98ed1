#pragma once
// A plain-string model of TextStore for the random walk and the fuzz target:
// the text as one std::string, each undo step as a copy of the text before
// it, and every line lookup recomputed from scratch. Operations are applied
// to both; mismatch() compares them.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "textstore.h"

namespace storemodel {

enum class OpKind { Insert, Remove, Replace, ReplaceAll, Undo, Redo, Boundary, Begin, End };

struct Op {
    Op(OpKind k, std::size_t at = 0, std::size_t len = 0, std::string b = {})
        : kind(k), offset(at), length(len), bytes(std::move(b))
    {
    }
    OpKind kind;
    std::size_t offset;
    std::size_t length;
    std::string bytes;
};

class Model {
public:
    explicit Model(std::string text) : text_(std::move(text)) {}

    const std::string& text() const { return text_; }
    bool canUndo() const { return depth_ == 0 && !undo_.empty(); }
    bool canRedo() const { return depth_ == 0 && !redo_.empty(); }
    std::uint64_t revision() const { return revision_; }
    int depth() const { return depth_; }
    // Where continued typing would go, when the last step takes it.
    bool typing() const { return open_ == Open::Typing; }
    bool removing() const { return open_ == Open::Removing; }
    std::size_t mark() const { return mark_; }

    void apply(const Op& op)
    {
        const std::size_t at = std::min(op.offset, text_.size());
        const std::size_t len = std::min(op.length, text_.size() - at);
        switch (op.kind) {
        case OpKind::Insert:
            return insert(at, op.bytes);
        case OpKind::Remove:
            return remove(at, len);
        case OpKind::Replace:
            if (len == 0)
                return insert(at, op.bytes);
            if (op.bytes.empty())
                return remove(at, len);
            return changed(std::string(text_).replace(at, len, op.bytes), false, Open::Typing, at + op.bytes.size());
        case OpKind::ReplaceAll:
            if (!text_.empty() || !op.bytes.empty())
                changed(op.bytes, false, Open::None, 0);
            return;
        case OpKind::Undo:
            return swap(undo_, redo_);
        case OpKind::Redo:
            return swap(redo_, undo_);
        case OpKind::Boundary:
            open_ = Open::None;
            return;
        case OpKind::Begin:
            if (depth_++ == 0) {
                open_ = Open::None;
                groupRecorded_ = false;
            }
            return;
        case OpKind::End:
            if (depth_ > 0 && --depth_ == 0)
                open_ = Open::None;
            return;
        }
    }

private:
    enum class Open { None, Typing, Removing };

    void insert(std::size_t at, const std::string& s)
    {
        if (!s.empty())
            changed(std::string(text_).insert(at, s), open_ == Open::Typing && at == mark_, Open::Typing, at + s.size());
    }
    void remove(std::size_t at, std::size_t len)
    {
        if (len > 0)
            changed(std::string(text_).erase(at, len), open_ == Open::Removing && (at + len == mark_ || at == mark_),
                    Open::Removing, at);
    }
    void changed(std::string next, bool continues, Open open, std::size_t mark)
    {
        redo_.clear();
        ++revision_;
        if (depth_ > 0) {
            if (!groupRecorded_)
                undo_.push_back(text_);
            groupRecorded_ = true;
        } else {
            if (!continues)
                undo_.push_back(text_);
            open_ = open;
            mark_ = mark;
        }
        text_ = std::move(next);
    }
    void swap(std::vector<std::string>& from, std::vector<std::string>& to)
    {
        if (depth_ > 0 || from.empty())
            return;
        to.push_back(std::move(text_));
        text_ = std::move(from.back());
        from.pop_back();
        open_ = Open::None;
        ++revision_;
    }

    std::string text_;
    std::vector<std::string> undo_, redo_;
    Open open_ = Open::None;
    std::size_t mark_ = 0;
    int depth_ = 0;
    bool groupRecorded_ = false;
    std::uint64_t revision_ = 0;
};

inline void apply(TextStore& store, const Op& op)
{
    switch (op.kind) {
    case OpKind::Insert:
        return store.insert(op.offset, op.bytes);
    case OpKind::Remove:
        return store.remove(op.offset, op.length);
    case OpKind::Replace:
        return store.replace(op.offset, op.length, op.bytes);
    case OpKind::ReplaceAll:
        return store.replaceAll(op.bytes);
    case OpKind::Undo:
        store.undo();
        return;
    case OpKind::Redo:
        store.redo();
        return;
    case OpKind::Boundary:
        return store.markStepBoundary();
    case OpKind::Begin:
        return store.beginStep();
    case OpKind::End:
        return store.endStep();
    }
}

// The next operation: mostly edits, with runs of typing and of backspace or
// delete so that coalescing gets exercised. pick(n) gives a number below n
// (n > 0); bytes(max) gives up to max bytes.
template <class Pick, class Bytes>
Op nextOp(const Model& m, Pick&& pick, Bytes&& bytes)
{
    const std::size_t size = m.text().size();
    auto anywhere = [&] { return std::size_t(pick(size + 1)); };
    const unsigned roll = unsigned(pick(100));
    if (roll < 25 && m.typing())
        return {OpKind::Insert, m.mark(), 0, bytes(2)};
    if (roll < 25 && m.removing() && m.mark() > 0)
        return {OpKind::Remove, pick(2) ? m.mark() - 1 : m.mark(), 1, {}};
    if (roll < 40)
        return {OpKind::Insert, anywhere(), 0, bytes(24)};
    if (roll < 55) {
        const std::size_t at = anywhere();
        return {OpKind::Remove, at, std::size_t(pick(32)), {}};
    }
    if (roll < 65) {
        const std::size_t at = anywhere();
        return {OpKind::Replace, at, std::size_t(pick(16)), bytes(16)};
    }
    if (roll < 67)
        return {OpKind::ReplaceAll, 0, 0, bytes(4096)};
    if (roll < 80)
        return {OpKind::Undo};
    if (roll < 87)
        return {OpKind::Redo};
    if (roll < 92)
        return {OpKind::Boundary};
    if (roll < 96)
        return {m.depth() > 0 ? OpKind::End : OpKind::Begin};
    return {OpKind::Insert, pick(2) ? 0 : size, 0, bytes(3)};
}

// "" when the store agrees with the model, else what differs. The line
// starts are recomputed; the store is asked for each line's start and for the
// line of that start and of the byte before it (for every line, or every
// n-th past maxLines); extraOffsets adds more offsets to look up.
inline std::string mismatch(const TextStore& store, const Model& m, const std::vector<std::size_t>& extraOffsets = {},
                            std::size_t maxLines = std::size_t(-1))
{
    const std::string& t = m.text();
    if (store.size() != t.size())
        return "size " + std::to_string(store.size()) + " != " + std::to_string(t.size());
    if (store.text() != t)
        return "text differs";
    std::string visited;
    store.visit(0, t.size(), [&](std::string_view s) {
        if (s.empty())
            visited += "<empty stretch>";
        visited.append(s);
    });
    if (visited != t)
        return "visit differs";

    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < t.size(); ++i)
        if (t[i] == '\n')
            starts.push_back(i + 1);
    if (store.lineCount() != starts.size())
        return "lineCount " + std::to_string(store.lineCount()) + " != " + std::to_string(starts.size());
    auto lineOf = [&](std::size_t offset) {
        return std::size_t(std::upper_bound(starts.begin(), starts.end(), std::min(offset, t.size())) - starts.begin()) - 1;
    };
    auto checkOffset = [&](std::size_t offset) -> std::string {
        if (store.lineOfOffset(offset) != lineOf(offset))
            return "lineOfOffset(" + std::to_string(offset) + ") " + std::to_string(store.lineOfOffset(offset)) +
                   " != " + std::to_string(lineOf(offset));
        return {};
    };
    std::vector<std::size_t> lines;
    const std::size_t stride = std::max<std::size_t>(1, starts.size() / std::max<std::size_t>(maxLines, 1));
    for (std::size_t line = 0; line < starts.size(); line += stride)
        lines.push_back(line);
    if (lines.back() + 1 != starts.size())
        lines.push_back(starts.size() - 1);
    for (std::size_t line : lines) {
        if (store.lineStart(line) != starts[line])
            return "lineStart(" + std::to_string(line) + ") " + std::to_string(store.lineStart(line)) +
                   " != " + std::to_string(starts[line]);
        for (std::size_t offset : {starts[line], starts[line] - (starts[line] > 0)})
            if (std::string e = checkOffset(offset); !e.empty())
                return e;
    }
    if (store.lineStart(starts.size()) != t.size())
        return "lineStart past the last line != size";
    for (std::size_t offset : extraOffsets) {
        if (std::string e = checkOffset(offset); !e.empty())
            return e;
        const std::size_t from = std::min(offset, t.size());
        if (store.bytes(offset, 40) != t.substr(from, 40))
            return "bytes(" + std::to_string(offset) + ", 40) differ";
    }
    if (store.canUndo() != m.canUndo() || store.canRedo() != m.canRedo())
        return "canUndo/canRedo differ";
    if (store.revision() != m.revision())
        return "revision " + std::to_string(store.revision()) + " != " + std::to_string(m.revision());
    return {};
}

// Checks what the store says about each operation: lastChange() names the
// one stretch that changed, and after an undo or redo state() names the text
// it named when that text was last left. (Typing extends the last step
// without a new state; that is why state() is only compared after moves in
// the history.)
class ChangeCheck {
public:
    explicit ChangeCheck(const TextStore& store) : revision_(store.revision()) { texts_[store.state()] = store.text(); }

    // Before each op: what the store says an undo or a redo would do.
    void before(const TextStore& store)
    {
        nextUndo_ = store.nextUndo();
        nextRedo_ = store.nextRedo();
    }

    // "" when the store's account of op, done on the text before, agrees.
    std::string after(const TextStore& store, const std::string& before, const Op& op)
    {
        const std::string now = store.text();
        if (store.revision() != revision_) {
            const TextStore::Span c = store.lastChange();
            const std::string span = " (" + std::to_string(c.offset) + ", " + std::to_string(c.removed) + ", " +
                                     std::to_string(c.inserted) + ")";
            if (c.offset + c.removed > before.size() || c.offset + c.inserted > now.size() ||
                before.size() - c.removed != now.size() - c.inserted)
                return "lastChange" + span + " does not fit the texts";
            if (before.compare(0, c.offset, now, 0, c.offset) != 0 ||
                before.compare(c.offset + c.removed, std::string::npos, now, c.offset + c.inserted) != 0)
                return "lastChange" + span + " leaves out changed bytes";
            // A single edit reports its own span, not the step's or the
            // bytes that happen to differ: the view re-wraps by it.
            if (op.kind == OpKind::Insert || op.kind == OpKind::Remove || op.kind == OpKind::Replace) {
                const std::size_t at = std::min(op.offset, before.size());
                const std::size_t removed = op.kind == OpKind::Insert ? 0 : std::min(op.length, before.size() - at);
                const std::size_t inserted = op.kind == OpKind::Remove ? 0 : op.bytes.size();
                if (!(c == TextStore::Span{at, removed, inserted}))
                    return "lastChange" + span + " is not the edit's own span";
            }
            // Observers read what an undo or redo removes before it does.
            if ((op.kind == OpKind::Undo && !(c == nextUndo_)) || (op.kind == OpKind::Redo && !(c == nextRedo_)))
                return "lastChange" + span + " is not what nextUndo/nextRedo said";
        }
        if (std::string problem = store.checkInvariants(); !problem.empty())
            return "the store's invariants: " + problem;
        revision_ = store.revision();
        const bool moved = op.kind == OpKind::Undo || op.kind == OpKind::Redo;
        auto [it, fresh] = texts_.try_emplace(store.state(), now);
        if (moved && !fresh && it->second != now)
            return "state " + std::to_string(store.state()) + " names another text";
        it->second = now;
        return {};
    }

private:
    std::uint64_t revision_;
    std::map<std::uint64_t, std::string> texts_;
    TextStore::Span nextUndo_, nextRedo_;
};

}  // namespace storemodel
