#include "busy.h"

#include "modal.h"

#include <QApplication>
#include <QCursor>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <thread>

BusyCursor::BusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

BusyCursor::~BusyCursor() { QApplication::restoreOverrideCursor(); }

bool runLongWork(QWidget* owner, std::size_t total, const std::function<bool(const KeepGoing& keepGoing)>& work)
{
    std::atomic<bool> stop{false}, finished{false};
    std::atomic<std::size_t> done{0};
    bool completed = false;
    QObject wake;  // the worker posts to it to end the window thread's wait
    std::thread worker([&] {
        completed = work([&](std::size_t d) {
            done = d;
            return !stop;
        });
        finished = true;
        QMetaObject::invokeMethod(&wake, [] {}, Qt::QueuedConnection);
    });

    QProgressDialog progress(QStringLiteral("正在处理..."), QStringLiteral("取消"), 0, 1000, owner);
    setUpLongWork(progress, QStringLiteral("处理中"));
    progress.setValue(0);
    QTimer tick;  // the progress figure moves on while the worker reads
    tick.start(100);
    while (!finished) {
        if (progress.wasCanceled()) {
            stop = true;
            break;
        }
        progress.setValue(int(done * 1000 / std::max<std::size_t>(total, 1)));
        // Until the dialog shows, keys and clicks wait for the work to end;
        // once it shows, it keeps them from the window.
        QCoreApplication::processEvents(
            (progress.isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents) |
            QEventLoop::WaitForMoreEvents);
    }
    worker.join();
    return completed && !progress.wasCanceled();
}
