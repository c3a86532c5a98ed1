/*
 * Runs a helper thread that lays out the far lines of a large wrapped text, then merges its work
 * back. startHelper hands it a frozen copy of the text and a copy of the tables, and it queues
 * finished chunks under its mutex. takeFromHelper moves those chunks into lines that still wait,
 * and drops the helper once it has finished and its queue is empty. stopHelper ends the thread
 * before doing the same.
 */
#include "wraphelper.h"

#include <chrono>

void WrapModel::setHelperThresholds(std::size_t warmBytes, std::size_t farBytes)
{
    helperWarmBytes_ = warmBytes;
    helperFarBytes_ = farBytes;
}

void WrapModel::startHelper(std::size_t fromLine) const
{
    const std::size_t from = store_.lineStart(fromLine);
    const std::size_t size = store_.size();
    // Too little text is left past fromLine, or there are fewer than two hardware threads: no
    // helper starts.
    if (size - from < helperFarBytes_ || std::thread::hardware_concurrency() < 2)
        return;
    // The helper gets the larger share: this thread also takes in what the
    // helper did, and draws.
    const std::size_t first = store_.lineOfOffset(from + (size - from) * 2 / 5) + 1;
    if (first >= waiting_.size())
        return;
    auto table = t_.copyForHelper();
    helper_ = std::make_unique<Helper>();
    helper_->first = first;
    helper_->thread = std::thread(&Helper::work, helper_.get(), store_.freeze(), std::move(table), waiting_.size(),
                                  store_.lineStart(first));
}

void WrapModel::takeFromHelper(bool waitForSome) const
{
    std::deque<Helper::Chunk> chunks;
    bool finished;
    {
        std::unique_lock lock(helper_->mutex);
        if (waitForSome && helper_->done.empty() && !helper_->finished)
            helper_->more.wait_for(lock, std::chrono::milliseconds(2));
        // A few at a time in a slice: many may have waited while the view
        // was hidden.
        constexpr std::size_t kChunksAtOnce = 8;
        const auto taken = helper_->done.begin() +
                           std::ptrdiff_t(waitForSome ? std::min(kChunksAtOnce, helper_->done.size()) : helper_->done.size());
        chunks.assign(std::make_move_iterator(helper_->done.begin()), std::make_move_iterator(taken));
        helper_->done.erase(helper_->done.begin(), taken);
        // The helper is reset only once it has finished and every chunk has been taken.
        finished = helper_->finished && helper_->done.empty();
    }
    // Lines laid out meanwhile on demand keep their layout (the same).
    for (const Helper::Chunk& chunk : chunks) {
        auto breaks = chunk.breaks.begin();
        std::vector<LineLayout> run;
        const auto flush = [&](std::size_t end) {
            const std::size_t n = run.size();
            if (n > 0)
                replaceLines(chunk.first + end - n, n, std::move(run));
            run.clear();
        };
        for (std::size_t i = 0; i < chunk.counts.size(); ++i) {
            const std::uint32_t count = chunk.counts[i];
            const auto lineBreaks = breaks;
            // A line of count display lines has count - 1 breaks, and a stuck line with count 0
            // has none.
            breaks += count > 0 ? count - 1 : 0;
            // A stuck line, or one laid out meanwhile, ends the run, so only consecutive waiting
            // lines are replaced together.
            if (count == 0 || !waiting_[chunk.first + i]) {
                flush(i);
                continue;
            }
            run.push_back({count, std::vector<std::size_t>(lineBreaks, breaks)});
        }
        flush(chunk.counts.size());
    }
    if (finished) {
        if (helper_->thread.joinable())
            helper_->thread.join();
        helper_.reset();
    }
}

void WrapModel::holdHelper() const
{
    if (helper_)
        helper_->setHeld(true);
}

void WrapModel::stopHelper(bool keepDone) const
{
    if (!helper_)
        return;
    {
        const std::lock_guard lock(helper_->mutex);
        helper_->stop = true;
    }
    // Wakes a held helper so that it sees stop and the join can return.
    helper_->resumed.notify_one();
    helper_->thread.join();
    {
        const std::lock_guard lock(helper_->mutex);
        helper_->finished = true;
        if (!keepDone)
            helper_->done.clear();
    }
    // finished is now set, so this takes whatever was kept and resets the helper.
    takeFromHelper(false);
}
