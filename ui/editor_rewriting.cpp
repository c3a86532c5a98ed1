// Rewrites of long stretches of the text on display, a part at a time on a
// worker thread, while the window keeps drawing and a progress dialog offers
// to cancel.
#include "editor.h"

#include "modal.h"
#include "textview.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QPointer>
#include <QProgressDialog>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Edits the worker has made that wait for the window's thread to apply
// them; the worker waits while they hold more bytes than this, so that a
// slow window never makes a second copy of the whole text pile up.
constexpr std::size_t kWaitingAtMost = std::size_t(64) << 20;
// Edits land together at most this often: each landing is a change the
// views and the wrap model take in, and one that joins lines would have
// the same ever longer line laid out again at every part.
constexpr int kLandEveryMs = 100;

struct Handover {
    std::mutex lock;
    std::condition_variable room;
    std::vector<PartEdit> edits;
    std::size_t bytes = 0;
    bool finished = false;
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> done{0};
};

enum class Outcome { Unchanged, Changed, Cancelled };

// Rewrites [from, to) of buffer; every edit joins one undo step. to becomes
// where the stretch ends afterwards.
Outcome rewriteBuffer(TextBuffer& buffer, std::size_t from, std::size_t& to, const PartRewrite& rewrite, QWidget* owner)
{
    const TextStore::Frozen frozen = buffer.store().freeze();
    QPointer<TextBuffer> alive(&buffer);
    bool replaced = false;  // a reload gave the buffer other bytes meanwhile
    const QMetaObject::Connection onLoad =
        QObject::connect(&buffer, &TextBuffer::loaded, &buffer, [&replaced] { replaced = true; });
    Handover h;
    QObject wake;  // the worker posts to it to end the window thread's wait
    const auto wakeUp = [&wake] { QMetaObject::invokeMethod(&wake, [] {}, Qt::QueuedConnection); };
    // Address space for what comes in, so that the buffer of inserted bytes
    // is not copied as it grows; a rewrite seldom grows a text by half.
    buffer.reserveInserted(to - from + (to - from) / 2);

    std::thread worker([&] {
        rewriteInParts(
            frozen, from, to, rewrite,
            [&](PartEdit&& e) {
                std::unique_lock<std::mutex> l(h.lock);
                h.room.wait(l, [&] { return h.bytes < kWaitingAtMost || h.stop; });
                h.bytes += e.bytes.size();
                h.edits.push_back(std::move(e));
                l.unlock();
                wakeUp();
            },
            [&](std::size_t done) {
                h.done = done;
                return !h.stop;
            });
        {
            const std::lock_guard<std::mutex> l(h.lock);
            h.finished = true;
        }
        wakeUp();
    });

    QProgressDialog progress(QStringLiteral("正在处理..."), QStringLiteral("取消"), 0, 1000, owner);
    setUpLongWork(progress, QStringLiteral("处理中"));
    progress.setValue(0);

    bool opened = false;
    std::size_t end = to;  // where the stretch ends now
    bool cancelled = false;
    QElapsedTimer sinceLanding;
    sinceLanding.start();
    QTimer tick;  // ends the wait when edits are due to land
    tick.start(kLandEveryMs);
    for (;;) {
        std::vector<PartEdit> batch;
        bool finished;
        {
            const std::lock_guard<std::mutex> l(h.lock);
            finished = h.finished;
            if (finished || h.bytes >= kWaitingAtMost || sinceLanding.elapsed() >= kLandEveryMs) {
                batch.swap(h.edits);
                h.bytes = 0;
                sinceLanding.restart();
            }
        }
        h.room.notify_all();
        // 取消 wins even over a rewrite that has just ended.
        if (!alive || replaced || progress.wasCanceled()) {
            cancelled = true;
            break;
        }
        if (!batch.empty()) {
            if (!opened) {
                buffer.markStepBoundary();
                buffer.beginStep();
                opened = true;
            }
            // The worker's offsets are in the text as it was; the edits
            // already made moved everything after them.
            const std::size_t shift = end - to;
            for (PartEdit& e : batch) {
                e.offset += shift;
                end = end - e.removed + e.bytes.size();
            }
            buffer.replaceEach(batch);
        }
        if (finished)
            break;
        progress.setValue(int(h.done * 1000 / std::max<std::size_t>(to - from, 1)));
        // Until the dialog shows, keys and clicks wait for the rewrite to
        // end; once it shows, it keeps them from the window. The worker's
        // posts and the timer end the wait.
        QCoreApplication::processEvents(
            (progress.isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents) |
            QEventLoop::WaitForMoreEvents);
    }
    h.stop = true;
    h.room.notify_all();
    worker.join();
    QObject::disconnect(onLoad);
    if (cancelled) {
        if (opened && alive && !replaced)
            buffer.cancelStep();
        return Outcome::Cancelled;
    }
    if (!opened)
        return Outcome::Unchanged;
    buffer.endStep();
    to = end;
    return Outcome::Changed;
}

}  // namespace

// While the edits land the caret waits at the start of the stretch, before
// all of them, so that no edit moves it: a moved caret has its line laid out
// and its column counted again, over an ever longer line when the rewrite
// joins lines. A cancelled rewrite puts the user back where they were.
bool Editor::rewriteInParts(std::size_t from, std::size_t& to, const PartRewrite& rewrite)
{
    const ViewPlace before = place();
    edit->setSelection(from, from);
    if (rewriteBuffer(*shown, from, to, rewrite, edit->window()) != Outcome::Cancelled)
        return true;
    restorePlace(before);
    return false;
}

bool Editor::rewriteContentInParts(const PartRewrite& rewrite)
{
    std::size_t to = shown->size();
    if (!rewriteInParts(0, to, inCodePage(rewrite, shown->codePage())))
        return false;
    moveCaretToEnd();
    return true;
}

bool Editor::rewriteSelectionInParts(const PartRewrite& rewrite)
{
    const ByteRange range = selectionBytes();
    std::size_t to = range.end;
    if (!rewriteInParts(range.start, to, inCodePage(rewrite, shown->codePage())))
        return false;
    edit->setSelection(to, to);
    return true;
}

bool Editor::rewriteRangeInParts(std::size_t from, std::size_t to, const PartRewrite& rewrite,
                                 const std::function<std::size_t(std::size_t)>& place)
{
    const std::size_t anchor = place(edit->anchor()), caret = place(edit->caret());
    if (!rewriteInParts(from, to, rewrite))
        return false;
    edit->setSelection(anchor, caret);
    return true;
}
