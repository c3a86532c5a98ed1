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

class IdleReporter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        // The first paint of the text; what the event loop still holds runs
        // before the queued report.
        if (e->type() == QEvent::Paint && !armed) {
            armed = true;
            QTimer::singleShot(0, this, [] {
                const auto now = std::chrono::steady_clock::now().time_since_epoch();
                std::printf("idle %lld %ld\n",
                            static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()),
                            peakResidentKb());
                std::fflush(stdout);
                _exit(0);
            });
        }
        return false;
    }

private:
    bool armed = false;
};

}  // namespace

namespace testhooks {

void reportWhenIdle(QWidget* textView)
{
    if (!qEnvironmentVariableIsSet("QIRUN_REPORT_IDLE"))
        return;
    textView->installEventFilter(new IdleReporter(textView));
}

void screenshotSoon(QWidget* window)
{
    const QString file = qEnvironmentVariable("QIRUN_SCREENSHOT");
    if (file.isEmpty())
        return;
    QTimer::singleShot(800, window, [window, file] { window->grab().save(file, "PNG"); });
}

}  // namespace testhooks
