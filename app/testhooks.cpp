/*
 * Test hooks switched on by environment variables. With QIRUN_REPORT_IDLE set, an event filter on
 * the text view waits for its first paint, then polls on every event-loop pass until settled says
 * yes, prints "idle <steady ns> <peak kB> <first-paint ns>" and ends the process without teardown.
 * QIRUN_SCREENSHOT names a PNG file the window is grabbed into 800 ms later.
 */
#include "testhooks.h"

#include <QEvent>
#include <QObject>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// VmHWM of this process in kB, 0 when unknown.
long peakResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

long long steadyNs()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

class IdleReporter : public QObject {
public:
    IdleReporter(QObject* parent, std::function<bool()> settled) : QObject(parent), settled(std::move(settled)) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        // The first paint of the text; what the event loop still holds runs
        // before the queued report, and background work is waited for.
        if (e->type() == QEvent::Paint && !armed) {
            armed = true;
            firstPaint = steadyNs();
            // A zero-interval timer fires once per pass of the event loop, so the check repeats
            // until the background work is done.
            auto* poll = new QTimer(this);
            poll->setInterval(0);
            connect(poll, &QTimer::timeout, this, [this] {
                // An empty settled function means there is nothing to wait for.
                if (settled && !settled())
                    return;
                std::printf("idle %lld %ld %lld\n", steadyNs(), peakResidentKb(), firstPaint);
                // _exit does not flush stdio, so the line must be flushed before it.
                std::fflush(stdout);
                _exit(0);
            });
            poll->start();
        }
        return false;
    }

private:
    std::function<bool()> settled;
    bool armed = false;
    long long firstPaint = 0;
};

}  // namespace

namespace testhooks {

void reportWhenIdle(QWidget* textView, std::function<bool()> settled)
{
    if (!qEnvironmentVariableIsSet("QIRUN_REPORT_IDLE"))
        return;
    textView->installEventFilter(new IdleReporter(textView, std::move(settled)));
}

void screenshotSoon(QWidget* window)
{
    const QString file = qEnvironmentVariable("QIRUN_SCREENSHOT");
    if (file.isEmpty())
        return;
    // The window is the context, so the grab is dropped if the window is gone first.
    QTimer::singleShot(800, window, [window, file] { window->grab().save(file, "PNG"); });
}

}  // namespace testhooks
