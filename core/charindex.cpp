#include "charindex.h"

#include <algorithm>
#include <string>

#include "codec.h"
#include "unitstops.h"

namespace {

// Bytes read per round when counting: large enough to amortise the lookup.
constexpr std::size_t kChunk = 64 * 1024;
// Long lines get a checkpoint this often, so a lookup inside one walks at
// most this many bytes.
constexpr std::size_t kCheckpointBytes = 4 * 1024;

// UTF-16 units of a decoded unit: a four-byte character is a surrogate pair.
constexpr std::size_t unitsOf(char32_t cp) { return cp > 0xFFFF ? 2 : 1; }

// Calls unit(byteOffset, codec::Char) for each unit from `from` on, in order,
// until it returns false or `limit` is reached. `limit` must be a unit
// boundary (a line end will do); `chunk` bounds what is read at once.
template <class F>
void forEachUnit(const TextStore& store, std::size_t from, std::size_t limit, std::size_t chunk, F&& unit)
{
    std::string buf;
    std::size_t pos = from;
    while (pos < limit) {
        const std::size_t len = std::min(std::max(chunk, 2 * codec::kMaxCharBytes), limit - pos);
        buf = store.bytes(pos, len);
        const UnitStops stops = UnitStops::of(store, pos, len);
        const bool last = pos + len >= limit;
        const std::size_t stopAt = last ? buf.size() : buf.size() - (codec::kMaxCharBytes - 1);
        std::size_t i = 0;
        while (i < stopAt) {
            const auto b = static_cast<unsigned char>(buf[i]);
            codec::Char c{b, 1};
            if (b >= 0x80 || b == 0 || b == '\r')
                c = unitstops::decodeOne(buf.data() + i, buf.size() - i, pos + i, stops);
            if (!unit(pos + i, c))
                return;
            i += c.length;
        }
        pos += i;
    }
}

}  // namespace

CharIndex::CharIndex(const TextStore& store) : store_(store)
{
    Counted all = countLines(0, store_.lineCount() - 1);
    counts_.assign(std::move(all.counts));
    longLines_ = std::move(all.longLines);
}

CharIndex::Counted CharIndex::countLines(std::size_t first, std::size_t last) const
{
    Counted out;
    out.counts.reserve(last - first + 1);
    std::size_t line = first;
    std::size_t lineStart = store_.lineStart(first);
    std::size_t chars = 0;
    std::size_t nextCheckpoint = kCheckpointBytes;
    std::vector<Checkpoint> checkpoints;
    auto endLine = [&](std::size_t nextStart) {
        out.counts.push_back(std::uint32_t(chars));
        if (!checkpoints.empty())
            out.longLines.push_back({line, std::move(checkpoints)});
        checkpoints.clear();
        ++line;
        lineStart = nextStart;
        chars = 0;
        nextCheckpoint = kCheckpointBytes;
    };
    forEachUnit(store_, lineStart, store_.lineStart(last + 1), kChunk, [&](std::size_t at, codec::Char c) {
        if (at - lineStart >= nextCheckpoint) {
            checkpoints.push_back({at - lineStart, chars});
            nextCheckpoint = (at - lineStart) / kCheckpointBytes * kCheckpointBytes + kCheckpointBytes;
        }
        chars += unitsOf(c.cp);
        if (c.cp == U'\n')
            endLine(at + c.length);
        return true;
    });
    // The store's last line has no line break to end it.
    if (out.counts.size() < last - first + 1)
        endLine(store_.size());
    return out;
}

void CharIndex::edited(std::size_t offset, std::size_t, std::size_t inserted)
{
    // Lines before the edit keep their numbers and counts; the lines from
    // the edit's first to the last it inserted are counted again, and they
    // stand for the old lines from its first to the last it removed.
    const std::size_t first = store_.lineOfOffset(offset);
    const std::size_t newLast = store_.lineOfOffset(offset + inserted);
    const std::size_t oldLines = counts_.size();
    const std::size_t newLines = store_.lineCount();
    const std::size_t oldLast = newLast + oldLines - newLines;
    Counted fresh = countLines(first, newLast);

    counts_.replace(first, oldLast + 1 - first, fresh.counts);

    auto byLine = [](const LongLine& l, std::size_t line) { return l.line < line; };
    const auto from = std::lower_bound(longLines_.begin(), longLines_.end(), first, byLine);
    const auto to = std::lower_bound(from, longLines_.end(), oldLast + 1, byLine);
    for (auto it = to; it != longLines_.end(); ++it)
        it->line = it->line + newLines - oldLines;
    const auto at = longLines_.erase(from, to);
    longLines_.insert(at, std::make_move_iterator(fresh.longLines.begin()),
                      std::make_move_iterator(fresh.longLines.end()));
}

std::size_t CharIndex::lineStartChar(std::size_t line) const { return std::size_t(counts_.sumBefore(line)); }

std::size_t CharIndex::lineOfChar(std::size_t chars) const { return counts_.itemAt(chars); }

const CharIndex::LongLine* CharIndex::longLine(std::size_t line) const
{
    const auto it = std::lower_bound(longLines_.begin(), longLines_.end(), line,
                                     [](const LongLine& l, std::size_t v) { return l.line < v; });
    return it != longLines_.end() && it->line == line ? &*it : nullptr;
}

CharIndex::Checkpoint CharIndex::checkpointAtByte(std::size_t line, std::size_t byteInLine) const
{
    const LongLine* l = longLine(line);
    if (!l)
        return {0, 0};
    const auto it = std::upper_bound(l->checkpoints.begin(), l->checkpoints.end(), byteInLine,
                                     [](std::size_t v, const Checkpoint& c) { return v < c.byte; });
    return it == l->checkpoints.begin() ? Checkpoint{0, 0} : *(it - 1);
}

CharIndex::Checkpoint CharIndex::checkpointAtChar(std::size_t line, std::size_t charsInLine) const
{
    const LongLine* l = longLine(line);
    if (!l)
        return {0, 0};
    const auto it = std::upper_bound(l->checkpoints.begin(), l->checkpoints.end(), charsInLine,
                                     [](std::size_t v, const Checkpoint& c) { return v < c.chars; });
    return it == l->checkpoints.begin() ? Checkpoint{0, 0} : *(it - 1);
}

std::size_t CharIndex::charOf(std::size_t byte, Round round) const
{
    byte = std::min(byte, store_.size());
    const std::size_t line = store_.lineOfOffset(byte);
    const std::size_t start = store_.lineStart(line);
    const Checkpoint from = checkpointAtByte(line, byte - start);
    std::size_t chars = from.chars;
    forEachUnit(store_, start + from.byte, store_.lineStart(line + 1), kCheckpointBytes + 2 * codec::kMaxCharBytes,
                [&](std::size_t at, codec::Char c) {
                    if ((round == Round::Down ? at + c.length : at + 1) > byte)
                        return false;
                    chars += unitsOf(c.cp);
                    return true;
                });
    return lineStartChar(line) + chars;
}

CharIndex::Place CharIndex::placeOf(std::size_t chars) const
{
    chars = std::min(chars, count());
    const std::size_t line = lineOfChar(chars);
    const std::size_t wanted = chars - lineStartChar(line);
    const std::size_t start = store_.lineStart(line);
    const std::size_t end = store_.lineStart(line + 1);
    const Checkpoint from = checkpointAtChar(line, wanted);
    std::size_t seen = from.chars;
    Place place{end, 0};
    forEachUnit(store_, start + from.byte, end, kCheckpointBytes + 2 * codec::kMaxCharBytes,
                [&](std::size_t at, codec::Char c) {
                    if (seen + unitsOf(c.cp) > wanted) {
                        place = {at, wanted - seen};
                        return false;
                    }
                    seen += unitsOf(c.cp);
                    return true;
                });
    return place;
}
