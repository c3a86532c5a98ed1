#pragma once
// For the benchmark driver: once the editor has painted and the event loop
// has nothing left to do, print one line
//   idle <steady clock in ns> <peak resident memory in kB>
// and leave at once. The driver started its clock before starting the
// process; leaving without tearing down keeps the freeing of a large
// document out of the figure.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace idlereport {

// VmHWM of this process in kB, 0 when unknown.
inline long peakResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

class Reporter : public QObject {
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

// Reports once textView has painted, when QIRUN_REPORT_IDLE is set.
inline void reportWhenIdle(QWidget* textView)
{
    if (!qEnvironmentVariableIsSet("QIRUN_REPORT_IDLE"))
        return;
    textView->installEventFilter(new Reporter(textView));
}

}  // namespace idlereport
