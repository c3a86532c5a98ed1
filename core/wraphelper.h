#pragma once
// The wrap model's helper thread: lays out the far lines of a large text
// while the model's own thread answers and draws.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "textstore.h"
#include "wrapmodel.h"
#include "wrapwalker.h"

namespace wrap {

// Lines laid out in one run, and handed over by the helper thread at once:
// bounds the layouts held at once however much is asked for.
constexpr std::size_t kRunLines = 4096;

}  // namespace wrap

// Lays out lines on a thread of its own, from a frozen copy of the text and
// a copy of the tables. It cannot ask for advances (the function belongs to
// the model's thread), so a line with a character the tables lack is handed
// back with a count of 0 and left waiting.
struct WrapModel::Helper {
    // Kept small, as the model's own thread takes chunks in only once it
    // has no other lines to lay out.
    struct Chunk {
        std::size_t first;
        std::vector<std::uint32_t> counts;  // display lines of each line
        std::vector<std::size_t> breaks;  // those of all lines, from each line's start, in order
    };
    std::size_t first = 0;  // it was given the lines from here to the end
    std::atomic<bool> stop{false};
    std::atomic<bool> held{false};
    std::mutex mutex;
    std::condition_variable more;
    std::condition_variable resumed;
    std::deque<Chunk> done;  // under mutex
    bool finished = false;   // under mutex
    std::thread thread;

    void work(TextStore::Frozen text, std::unique_ptr<wrap::AdvanceTable> table, std::size_t end, std::size_t offset)
    {
        std::size_t line = first;
        Chunk chunk{line, {}, {}};
        const auto handOver = [&] {
            if (chunk.counts.empty())
                return;
            const std::lock_guard lock(mutex);
            done.push_back(std::move(chunk));
            chunk = {line, {}, {}};
            more.notify_one();
        };
        struct Sink {
            Helper& h;
            Chunk& chunk;
            std::size_t& line;
            const std::size_t end;
            const decltype(handOver)& give;
            std::size_t lineStart;
            std::uint32_t count = 1;
            std::optional<std::size_t> unknownAt{};
            bool brk(std::size_t at)
            {
                chunk.breaks.push_back(at - lineStart);
                ++count;
                return true;
            }
            bool lineEnd(std::size_t next)
            {
                if (line == end)  // the text's end after the last line
                    return false;
                chunk.counts.push_back(count);
                count = 1;
                lineStart = next;
                if (++line - chunk.first == wrap::kRunLines)
                    give();
                if (h.held.load(std::memory_order_relaxed))
                    h.waitWhileHeld();
                return line < end && !h.stop.load(std::memory_order_relaxed);
            }
            void unknown(std::size_t at) { unknownAt = at; }
        };
        while (line < end && !stop.load(std::memory_order_relaxed)) {
            Sink sink{*this, chunk, line, end, handOver, offset};
            wrap::Walker(text, *table).run(offset, sink);
            if (!sink.unknownAt)
                break;
            // The stuck line's breaks so far go: it waits.
            chunk.breaks.resize(chunk.breaks.size() - (sink.count - 1));
            chunk.counts.push_back(0);
            offset = nextLineStart(text, *sink.unknownAt);
            if (++line - chunk.first == wrap::kRunLines)
                handOver();
        }
        handOver();
        const std::lock_guard lock(mutex);
        finished = true;
        more.notify_one();
    }

    void waitWhileHeld()
    {
        std::unique_lock lock(mutex);
        resumed.wait(lock, [this] { return !held || stop; });
    }

    void setHeld(bool hold)
    {
        {
            const std::lock_guard lock(mutex);
            held = hold;
        }
        resumed.notify_one();
    }

    static std::size_t nextLineStart(const TextStore::Frozen& text, std::size_t from)
    {
        const std::size_t size = text.size();
        for (std::size_t at = from; at < size; at += wrap::kWindow) {
            std::optional<std::size_t> found;
            std::size_t piece = at;
            text.visit(at, std::min(wrap::kWindow, size - at), [&](std::string_view s) {
                if (const void* lf = found ? nullptr : std::memchr(s.data(), '\n', s.size()))
                    found = piece + std::size_t(static_cast<const char*>(lf) - s.data()) + 1;
                piece += s.size();
            });
            if (found)
                return *found;
        }
        return size;
    }
};
