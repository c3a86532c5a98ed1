/*
 * Starts a program and times it to idle in one of two ways. launchReporting lets the child report
 * its idle and first-paint moments on stdout. launchWatched polls the child's CPU ticks in /proc
 * every 10 ms and, after a quiet spell, asks xdotool for a visible window. Both return nothing on
 * a timeout or a failed start, and both kill what they started.
 */
#include "launching.h"

#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// utime + stime of a process in clock ticks; -1 once it is gone.
long cpuTicks(qint64 pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat))
        return -1;
    // The command name in parentheses may hold spaces: count fields after it.
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stol(field);
        else if (i == 15)
            stime = std::stol(field);
    }
    return utime + stime;
}

double peakKbOf(qint64 pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // stod skips the spaces after "VmHWM:" and stops at " kB"; the result is 0 when the line or
    // the process is gone.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6));
    return 0;
}

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // A child still running after 5 s is killed and yields an empty string, which visibleWindow
    // takes as no window.
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

struct WindowSeen {
    QString title, size;
};

// A visible window of pid whose title matches name, if any.
std::optional<WindowSeen> visibleWindow(qint64 pid, const QString& name)
{
    // An empty name becomes the pattern ".", which any title matches; only the first window id
    // listed is used.
    const QString ids = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                         QStringLiteral("--pid"), QString::number(pid),
                                                         QStringLiteral("--name"), name.isEmpty() ? QStringLiteral(".") : name});
    if (ids.isEmpty())
        return std::nullopt;
    const QString id = ids.split('\n').first();
    const QString title = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id});
    // "Geometry: 800x533" among the lines.
    QString size;
    for (const QString& line : run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), id}).split('\n'))
        if (line.trimmed().startsWith(QLatin1String("Geometry:")))
            size = line.section(':', 1).trimmed();
    return WindowSeen{title, size};
}

void stop(QProcess& p)
{
    p.kill();
    p.waitForFinished();
}

}  // namespace

std::optional<Launch> launchReporting(const QString& program, const QString& file, int budgetMs)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QIRUN_REPORT_IDLE"), QStringLiteral("1"));
    // Settings and kept sessions of its own, new each time: a start must not
    // restore what the person's own, or the last start, left behind.
    QTemporaryDir home;
    // Without a usable temporary folder, the child uses the inherited XDG folders.
    if (home.isValid()) {
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    }
    p.setProcessEnvironment(env);
    p.setStandardErrorFile(QProcess::nullDevice());
    p.setProgram(program);
    if (!file.isEmpty())
        p.setArguments({file});
    const auto t0 = Clock::now();
    p.start();
    if (!p.waitForFinished(budgetMs)) {
        stop(p);
        return std::nullopt;
    }
    // The report has four words: "idle", the steady-clock count at idle, the peak in kB, and the
    // count at the first paint of the text. Anything else counts as no report.
    const QList<QByteArray> parts = p.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() != 4 || parts[0] != "idle")
        return std::nullopt;
    // The counts are read as time points of the same steady clock that gave t0, so each difference
    // is the time in ms since start().
    const auto idle = Clock::time_point(Clock::duration(parts[1].toLongLong()));
    const auto shown = Clock::time_point(Clock::duration(parts[3].toLongLong()));
    return Launch{msBetween(t0, idle), parts[2].toDouble(), msBetween(t0, shown), {}, {}};
}

std::optional<Launch> launchWatched(const Watched& w, int budgetMs)
{
    // A blinking caret or a status timer costs a tick now and then; loading
    // and painting run the processor flat out.
    constexpr double kQuietMs = 300;
    constexpr long kQuietTicks = 2;
    constexpr auto kPoll = std::chrono::milliseconds(10);

    QProcess p;
    p.setProcessEnvironment(w.environment);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.setProgram(w.program);
    p.setArguments(w.arguments);
    const auto t0 = Clock::now();
    p.start();
    if (!p.waitForStarted(budgetMs))
        return std::nullopt;
    const qint64 pid = p.processId();

    Clock::time_point quietSince = Clock::now();
    long ticksAtQuiet = cpuTicks(pid);
    while (msBetween(t0, Clock::now()) < budgetMs) {
        std::this_thread::sleep_for(kPoll);
        const auto now = Clock::now();
        const long ticks = cpuTicks(pid);
        if (ticks < 0)
            break;  // it left
        // Growth above kQuietTicks restarts the quiet period at this poll. For example, a child
        // busy until the poll at 850 ms is checked for a window from about 1150 ms on and, once
        // found, gets ms = 850.
        if (ticks - ticksAtQuiet > kQuietTicks) {
            quietSince = now;
            ticksAtQuiet = ticks;
            continue;
        }
        if (msBetween(quietSince, now) < kQuietMs)
            continue;
        if (const auto seen = visibleWindow(pid, w.windowName)) {
            // The peak is read before stop, while /proc still lists the process.
            const Launch l{msBetween(t0, quietSince), peakKbOf(pid), 0, seen->title, seen->size};
            stop(p);
            return l;
        }
        // Quiet without its window yet: it is waiting for something, and
        // that wait counts.
        quietSince = Clock::now();
        ticksAtQuiet = cpuTicks(pid);
    }
    stop(p);
    return std::nullopt;
}
