#pragma once
// Driving the real main window in the benchmark: showing it, answering its
// dialogs, letting it finish what it queued, and the statistics of samples.
#include "fileops.h"
#include "mainwindow.h"

#include <QCoreApplication>
#include <QString>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The nearest-rank 95th percentile: of 20 samples or fewer, the largest.
inline double p95(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const auto rank = std::size_t(std::ceil(0.95 * double(v.size())));
    return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
}

inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

inline void showWindow(MainWindow& w)
{
    w.show();
    QWidget* top = w.host.topLevel();
    const auto t0 = Clock::now();
    while (!(top->windowHandle() && top->windowHandle()->isExposed()) && msSince(t0) < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    settle();
}

// Answers every dialog the commands may raise, so nothing waits for a person.
inline void answerDialogs(MainWindow& w)
{
    w.dialogs.answerMessage = [](const Text&, const Text&) {};
    w.dialogs.answerSave = [](const Text&) { return std::optional<Text>(); };
}

inline Text pathText(const QString& native) { return pathFromNative(native.toStdString()); }

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"), 0 when unknown.
inline double selfStatusKb(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stod(line.substr(field.size() + 1));
    return 0;
}

}  // namespace bench
