// Wrap off, the places in long lines where drawing and moving may start
// without walking the line from its start.
#include "wrapmodel.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "codec.h"
#include "textstore.h"
#include "wrapwalker.h"

namespace {

// After an edit, the checkpoints past it are walked again until they line up
// with the old ones; past this much without that, the rest is dropped and
// found again when asked for.
constexpr std::size_t kResyncLimit = 64 * 1024;

}  // namespace

// Walks line on from its last checkpoint, adding one about every
// kCheckpointSpacing bytes, until the walk passes the offset or x asked for
// (from the line start) or the line ends.
void WrapModel::extendCheckpoints(std::size_t line, LineCheckpoints& m, std::size_t uptoOffset, double uptoX) const
{
    if (m.complete)
        return;
    const Checkpoint last = m.points.back();
    if (last.offset > uptoOffset || last.x > uptoX)
        return;
    const std::size_t start = store_.lineStart(line);
    struct Sink {
        std::size_t start;
        LineCheckpoints& m;
        std::size_t uptoOffset;
        double uptoX;
        bool unit(std::size_t at, double x, char32_t cp)
        {
            const std::size_t rel = at - start;
            if (cp == U'\t')
                m.tabs = true;
            if (cp == U'\n') {
                m.complete = true;
                m.width = x;
                return false;
            }
            if (rel - m.points.back().offset >= kCheckpointSpacing) {
                m.points.push_back({rel, x});
                if (rel > uptoOffset || x > uptoX)
                    return false;
            }
            return true;
        }
        bool brk(std::size_t) { return true; }
        bool lineEnd(std::size_t) { return false; }
    } sink{start, m, uptoOffset, uptoX};
    wrap::Walker(store_, t_).run(start + last.offset, sink, last.x);
}

WrapModel::LineCheckpoints* WrapModel::checkpointsOf(std::size_t line) const
{
    const std::size_t start = store_.lineStart(line);
    if (store_.lineStart(line + 1) - start <= kCheckpointSpacing)
        return nullptr;
    return &checkpoints_.try_emplace(line).first->second;
}

WrapModel::Checkpoint WrapModel::checkpointBefore(std::size_t offset) const
{
    offset = std::min(offset, store_.size());
    const std::size_t line = store_.lineOfOffset(offset);
    const std::size_t start = store_.lineStart(line);
    if (wrapping()) {
        displayLineAt(offset);  // lays out as far as offset's display line
        const std::vector<std::size_t>* breaks = breaksOf(line);
        if (!breaks)
            return {start, 0};
        const auto it = std::upper_bound(breaks->begin(), breaks->end(), offset - start);
        return {it == breaks->begin() ? start : start + *(it - 1), 0};
    }
    LineCheckpoints* m = checkpointsOf(line);
    if (!m)
        return {start, 0};
    extendCheckpoints(line, *m, offset - start, HUGE_VAL);
    const auto it = std::upper_bound(m->points.begin(), m->points.end(), offset - start,
                                     [](std::size_t o, const Checkpoint& c) { return o < c.offset; });
    return {start + (it - 1)->offset, (it - 1)->x};
}

WrapModel::Checkpoint WrapModel::checkpointAtX(std::size_t line, double x) const
{
    const std::size_t start = store_.lineStart(std::min(line, store_.lineCount() - 1));
    LineCheckpoints* m = wrapping() ? nullptr : checkpointsOf(line);
    if (!m)
        return {start, 0};
    extendCheckpoints(line, *m, std::size_t(-1), x);
    const auto it = std::upper_bound(m->points.begin(), m->points.end(), x,
                                     [](double v, const Checkpoint& c) { return v < c.x; });
    return {start + (it - 1)->offset, (it - 1)->x};
}

std::size_t WrapModel::syncPoint(std::size_t offset) const { return checkpointBefore(offset).offset; }

double WrapModel::lineWidth(std::size_t line) const
{
    if (LineCheckpoints* m = checkpointsOf(line)) {
        extendCheckpoints(line, *m, std::size_t(-1), HUGE_VAL);
        return m->width;
    }
    struct Sink {
        double width = 0;
        bool unit(std::size_t, double x, char32_t cp)
        {
            width = x;
            return cp != U'\n';
        }
        bool brk(std::size_t) { return true; }
        bool lineEnd(std::size_t) { return false; }
    } sink;
    wrap::Walker(store_, t_).run(store_.lineStart(line), sink);
    return sink.width;
}

// Keeps the checkpoints an edit cannot have moved: those of lines before
// and after the edited ones (renumbered), and within an edited line that
// stays one line, those before the edit, then walks on past the edit until a
// checkpoint lines up with an old one, from where the old ones hold shifted.
void WrapModel::moveCheckpoints(std::size_t first, std::size_t lastNew, std::size_t lastOld, std::size_t offset,
                          std::size_t removed, std::size_t inserted)
{
    if (wrapping()) {
        checkpoints_.clear();
        return;
    }
    std::optional<LineCheckpoints> edited;
    if (first == lastNew && first == lastOld) {
        if (const auto it = checkpoints_.find(first); it != checkpoints_.end())
            edited = std::move(it->second);
    }
    std::map<std::size_t, LineCheckpoints> kept;
    const std::ptrdiff_t shift = std::ptrdiff_t(lastNew) - std::ptrdiff_t(lastOld);
    for (auto& [line, m] : checkpoints_) {
        if (line < first)
            kept.emplace(line, std::move(m));
        else if (line > lastOld)
            kept.emplace(std::size_t(std::ptrdiff_t(line) + shift), std::move(m));
    }
    checkpoints_ = std::move(kept);
    if (!edited)
        return;
    LineCheckpoints& m = *edited;
    const std::size_t start = store_.lineStart(first);
    const std::size_t at = offset - start;
    // As for wrapping: the bytes up to a character's length before the
    // edit may decode differently now.
    const std::size_t safe = at >= codec::kMaxCharBytes ? at - codec::kMaxCharBytes : 0;
    const auto cut = std::upper_bound(m.points.begin() + 1, m.points.end(), safe,
                                      [](std::size_t o, const Checkpoint& c) { return o < c.offset; });
    // Checkpoints inside the removed bytes, or too near the edit, go.
    std::vector<Checkpoint> old;
    for (auto it = cut; it != m.points.end(); ++it)
        if (it->offset >= at + removed)
            old.push_back(*it);
    m.points.erase(cut, m.points.end());
    const bool wasComplete = m.complete;
    m.complete = false;
    if (start + m.points.back().offset >= store_.lineStart(first + 1) || !checkpointsOf(first)) {
        return;  // the line became short: it needs no checkpoints
    }
    struct Sink {
        std::size_t start, editEnd, removed, inserted;
        LineCheckpoints& m;
        const std::vector<Checkpoint>& old;
        bool wasComplete;
        double tabStop;
        std::size_t next = 0;  // the first old checkpoint not yet passed
        bool unit(std::size_t atOffset, double x, char32_t cp)
        {
            const std::size_t rel = atOffset - start;
            if (cp == U'\t')
                m.tabs = true;
            if (rel >= editEnd) {
                // Old checkpoints past the edit, in the new text's offsets.
                while (next < old.size() && old[next].offset + inserted - removed < rel)
                    ++next;
                if (next < old.size() && old[next].offset + inserted - removed == rel) {
                    const double dx = x - old[next].x;
                    // Tab stops keep the shift only when it is whole stops.
                    if (!m.tabs || dx == 0 || (tabStop > 0 && std::fmod(dx, tabStop) == 0)) {
                        for (std::size_t k = next; k < old.size(); ++k)
                            m.points.push_back({old[k].offset + inserted - removed, old[k].x + dx});
                        m.complete = wasComplete;
                        m.width += dx;
                        return false;
                    }
                }
                if (rel > editEnd + kResyncLimit)
                    return false;
            }
            if (cp == U'\n') {
                m.complete = true;
                m.width = x;
                return false;
            }
            if (rel - m.points.back().offset >= kCheckpointSpacing)
                m.points.push_back({rel, x});
            return true;
        }
        bool brk(std::size_t) { return true; }
        bool lineEnd(std::size_t) { return false; }
    } sink{start, at + inserted, removed, inserted, m, old, wasComplete, t_.tabStop};
    wrap::Walker(store_, t_).run(start + m.points.back().offset, sink, m.points.back().x);
    checkpoints_[first] = std::move(m);
}

