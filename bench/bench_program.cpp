// The whole program against the toolkit's floor, on files it makes itself:
// start-up, opening 1 to 100 MB, switching tabs, every Tools command and
// find-and-replace, hard returns, saving and peak memory. Each figure is the
// median of several runs; the output is one table.
//
// Start-up and opening run the real program and the reference as separate
// processes (QIRUN_REPORT_IDLE makes each say when its text is painted and
// the event loop idle). Everything else drives the real main window here.
#include "commands.h"
#include "fileops.h"
#include "fonts.h"
#include "mainwindow.h"
#include "opening.h"
#include "qtext.h"
#include "textgen.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kMB = 1 << 20;

int envInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::max(1, std::atoi(v)) : fallback;
}

// Runs of each measurement; the 100 MB cases may take fewer to keep the
// whole benchmark within minutes.
const int kRuns = envInt("QIRUN_BENCH_RUNS", 5);
const int kLargeRuns = envInt("QIRUN_BENCH_LARGE_RUNS", 3);

// QIRUN_BENCH_ONLY=a,b picks parts: startup, open, tabs, tools, save.
bool wanted(const char* part)
{
    const QString only = qEnvironmentVariable("QIRUN_BENCH_ONLY");
    return only.isEmpty() || only.split(',').contains(QLatin1String(part));
}

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void note(const std::string& s) { std::cerr << "  " << s << std::endl; }

// ---- the table

struct Row {
    std::string operation;
    std::string ours;
    std::string reference;  // a figure of the reference, or the base named
    double ratio;
    std::string goal;       // "<= 1.3", ...
    double limit;
};

std::vector<Row> rows;

std::string fmtMs(double ms)
{
    char buf[32];
    if (ms >= 10000)
        std::snprintf(buf, sizeof buf, "%.1f s", ms / 1000);
    else if (ms >= 100)
        std::snprintf(buf, sizeof buf, "%.0f ms", ms);
    else
        std::snprintf(buf, sizeof buf, "%.1f ms", ms);
    return buf;
}

std::string fmtMb(double kb)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f MB", kb / 1024);
    return buf;
}

void addRow(const std::string& op, double ours, double ref, const std::string& refLabel, double limit,
            bool memory = false)
{
    const std::string o = memory ? fmtMb(ours) : fmtMs(ours);
    const std::string r = (memory ? fmtMb(ref) : fmtMs(ref)) + (refLabel.empty() ? "" : " " + refLabel);
    char goal[32];
    std::snprintf(goal, sizeof goal, "<= %.2g", limit);
    rows.push_back({op, o, r, ref > 0 ? ours / ref : 0, goal, limit});
}

// Characters a terminal shows in two columns (CJK and full-width forms).
std::size_t displayWidth(const std::string& s)
{
    std::size_t w = 0;
    for (const QChar c : QString::fromStdString(s))
        w += c.unicode() >= 0x1100 ? 2 : 1;
    return w;
}

std::string pad(const std::string& s, std::size_t w)
{
    const std::size_t shown = displayWidth(s);
    return s + std::string(shown < w ? w - shown : 0, ' ');
}

void printTable()
{
    std::size_t w0 = 9, w1 = 4, w2 = 9;
    for (const Row& r : rows) {
        w0 = std::max(w0, displayWidth(r.operation));
        w1 = std::max(w1, displayWidth(r.ours));
        w2 = std::max(w2, displayWidth(r.reference));
    }
    std::printf("%s  %s  %s  %-6s  %-7s  %s\n", pad("operation", w0).c_str(), pad("ours", w1).c_str(),
                pad("reference", w2).c_str(), "ratio", "goal", "met");
    std::printf("%s\n", std::string(w0 + w1 + w2 + 32, '-').c_str());
    for (const Row& r : rows) {
        std::printf("%s  %s  %s  %-6.2f  %-7s  %s\n", pad(r.operation, w0).c_str(), pad(r.ours, w1).c_str(),
                    pad(r.reference, w2).c_str(), r.ratio, r.goal.c_str(), r.ratio <= r.limit ? "yes" : "NO");
    }
    std::fflush(stdout);
}

// ---- separate processes

struct Launch {
    double ms = 0;
    double peakKb = 0;
};

// Starts program (with file, if any) and waits for its idle report.
std::optional<Launch> launch(const QString& program, const QString& file)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QIRUN_REPORT_IDLE"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.setStandardErrorFile(QProcess::nullDevice());
    p.setProgram(program);
    if (!file.isEmpty())
        p.setArguments({file});
    const auto t0 = Clock::now();
    p.start();
    if (!p.waitForFinished(10 * 60 * 1000)) {
        p.kill();
        p.waitForFinished();
        return std::nullopt;
    }
    const QList<QByteArray> parts = p.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() != 3 || parts[0] != "idle")
        return std::nullopt;
    const auto idle = Clock::time_point(Clock::duration(parts[1].toLongLong()));
    return Launch{std::chrono::duration<double, std::milli>(idle - t0).count(), parts[2].toDouble()};
}

struct Pair {
    Launch ours, ref;
};

// Alternates the two programs so that drift on the machine hits both alike.
std::optional<Pair> launchBoth(const QString& ours, const QString& ref, const QString& file, int runs,
                               const std::string& what)
{
    std::vector<double> oursMs, refMs, oursKb, refKb;
    for (int i = 0; i < runs; ++i) {
        const auto a = launch(ours, file);
        const auto b = launch(ref, file);
        if (!a || !b) {
            note(what + ": a program did not report");
            return std::nullopt;
        }
        oursMs.push_back(a->ms);
        refMs.push_back(b->ms);
        oursKb.push_back(a->peakKb);
        refKb.push_back(b->peakKb);
    }
    Pair p{{median(oursMs), median(oursKb)}, {median(refMs), median(refKb)}};
    note(what + ": ours " + fmtMs(p.ours.ms) + ", reference " + fmtMs(p.ref.ms));
    return p;
}

struct Files {
    QString mb1, mb10, mb100, oneLine;
};

// Returns the 100 MB figures, whose peak memory has a row of its own.
std::optional<Pair> benchOpening(const QString& ours, const QString& ref, const Files& f)
{
    const struct {
        const char* name;
        QString file;
        double limit;
    } opens[] = {
        {"open 1 MB", f.mb1, 1.0},
        {"open 10 MB", f.mb10, 1.0},
        {"open 100 MB", f.mb100, 1.0},
        {"open 10 MB one line", f.oneLine, 0.15},
    };
    std::optional<Pair> opened100;
    for (const auto& o : opens) {
        const bool large = o.file == f.mb100;
        const auto p = launchBoth(ours, ref, o.file, large ? kLargeRuns : kRuns, o.name);
        if (!p)
            continue;
        addRow(o.name, p->ours.ms, p->ref.ms, "", o.limit);
        if (large)
            opened100 = p;
    }
    return opened100;
}

// ---- in this process

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void showWindow(MainWindow& w)
{
    w.show();
    QWidget* top = w.host.topLevel();
    const auto t0 = Clock::now();
    while (!(top->windowHandle() && top->windowHandle()->isExposed()) && msSince(t0) < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    settle();
}

// Answers every dialog the commands may raise, so nothing waits for a person.
void answerDialogs(MainWindow& w)
{
    w.dialogs.answerMessage = [](const Text&, const Text&) {};
    w.dialogs.answerSave = [](const Text&) { return std::optional<Text>(); };
}

// The median time of run, each preceded by prepare (not timed). The time
// includes handling what run leaves queued, the repaint among it.
double timeRuns(int runs, const std::function<void()>& prepare, const std::function<void()>& run)
{
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        prepare();
        settle();
        const auto t0 = Clock::now();
        run();
        QCoreApplication::processEvents();
        samples.push_back(msSince(t0));
    }
    return median(samples);
}

Text pathText(const QString& native) { return pathFromNative(native.toStdString()); }

void benchTabSwitching(const QString& file10)
{
    MainWindow w;
    answerDialogs(w);
    showWindow(w);
    openInNewTab(w.docs, w.dialogs, pathText(file10));
    openInNewTab(w.docs, w.dialogs, pathText(file10));
    settle();
    std::vector<double> samples;
    for (int i = 0; i < 2 * kRuns; ++i) {
        const int target = i % 2 ? 2 : 1;
        const auto t0 = Clock::now();
        w.tabs.setCurrentTab(target);
        QCoreApplication::processEvents();
        samples.push_back(msSince(t0));
    }
    const double ours = median(samples);
    note("tab switch: " + fmtMs(ours));
    addRow("switch tabs, 10 MB each (per switch)", ours, 30, "(limit)", 1.0);
}

void benchTools(const QString& file10)
{
    const Bytes bytes = readFileChecked(pathText(file10)).bytes;
    MainWindow w;
    answerDialogs(w);
    showWindow(w);
    openInNewTab(w.docs, w.dialogs, pathText(file10));
    settle();
    TextBuffer& buffer = w.docs.currentDocument().buffer();
    const int width = w.host.width();
    const auto fresh = [&] {
        buffer.load(bytes);
        w.editor.setSelection(0, 0);
        if (w.host.width() != width)
            w.host.setWidth(width);
    };

    const double readWrite = timeRuns(kRuns, fresh, [&] {
        const Text t = w.editor.content();
        w.editor.setContent(t);
    });
    note("content read+write once: " + fmtMs(readWrite));
    const double layout = timeRuns(kRuns, fresh, [&] { w.editor.lineCount(); });
    note("one full layout: " + fmtMs(layout));

    // A character that occurs in the text, as pattern and as what to find.
    const Text common = textFromUtf8("的");
    const std::map<std::string, std::function<void()>> selectFirst = {
        {"deleteSameText", [&] { w.editor.setSelection(w.editor.find(common), 1); }},
        {"joinSelectedLines", [&] { w.editor.selectAll(); }},
    };

    std::vector<std::string> ids;
    for (const MenuLayout& m : menuTable())
        if (m.title.startsWith(QStringLiteral("工具")))
            for (const CommandId id : m.items)
                if (id != kSeparator)
                    ids.emplace_back(id);
    ids.push_back("findReplace");
    w.inputBox.answerInput = [&](const Text&, const Text&) {
        return std::optional<Text>(common + " " + textFromUtf8("计算机"));
    };

    for (const std::string& id : ids) {
        const auto sel = selectFirst.find(id);
        const auto prepare = [&] {
            fresh();
            if (sel != selectFirst.end())
                sel->second();
        };
        const double t = timeRuns(kRuns, prepare, [&] { w.runCommand(id); });
        note(id + ": " + fmtMs(t));
        const QString text = w.action(id) ? w.action(id)->text() : QString::fromStdString(id);
        if (id == "hardReturns")
            addRow("hard returns 10 MB wrapped (" + text.toStdString() + ")", t, layout, "one full layout", 3.0);
        else
            addRow(id + " 10 MB (" + text.toStdString() + ")", t, readWrite, "content read+write once", 2.0);
    }
}

// Encodes the document and writes the bytes as plainly as can be: one
// write and a sync, as durable as a save.
bool plainWrite(const std::string& nativeFile, std::string_view b)
{
    const int fd = ::open(nativeFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < b.size()) {
        const ssize_t n = ::write(fd, b.data() + done, b.size() - done);
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    const bool ok = done == b.size() && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

void benchSaving(const QString& file100, const QString& dir)
{
    const QString target = dir + QStringLiteral("/saved.txt");
    QFile::remove(target);
    QFile::copy(file100, target);
    MainWindow w;
    answerDialogs(w);
    showWindow(w);
    openInNewTab(w.docs, w.dialogs, pathText(target));
    settle();
    const TextBuffer& buffer = w.docs.currentDocument().buffer();
    const std::string plain = (dir + QStringLiteral("/plain.txt")).toStdString();
    // Taken in turns: the disk's pace drifts a lot between writes this big.
    std::vector<double> baseRuns, oursRuns;
    for (int i = 0; i < kRuns; ++i) {
        baseRuns.push_back(timeRuns(1, [] {}, [&] { plainWrite(plain, buffer.bytes(LineBreak::CrLf)); }));
        oursRuns.push_back(timeRuns(1, [] {}, [&] { w.runCommand("save"); }));
    }
    const double base = median(baseRuns), ours = median(oursRuns);
    note("save 100 MB: " + fmtMs(ours) + ", encode+write " + fmtMs(base));
    addRow("save 100 MB", ours, base, "encode+write bytes+sync", 1.5);
}

bool writeBytes(const QString& file, const Text& t) { return writeFileChecked(pathText(file), t).ok; }

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installFontSubstitutions();

    const QString dirBin = QCoreApplication::applicationDirPath();
    const QString ours = qEnvironmentVariable("QIRUN_BENCH_PROGRAM", QStringLiteral(QIRUN_PROGRAM_PATH));
    const QString ref = dirBin + QStringLiteral("/bench_reference");

    QTemporaryDir tmp;
    if (!tmp.isValid()) {
        std::cerr << "no temporary folder" << std::endl;
        return 1;
    }
    const QString dir = tmp.path();
    const QString f1 = dir + QStringLiteral("/1mb.txt"), f10 = dir + QStringLiteral("/10mb.txt"),
                  f100 = dir + QStringLiteral("/100mb.txt"), f10line = dir + QStringLiteral("/10mb-one-line.txt");
    std::cerr << "Making files in " << dir.toStdString() << std::endl;
    {
        const Text big = makeText(100 * kMB);
        writeBytes(f100, big);
        writeBytes(f10, big.substr(0, big.find("\r\n", 10 * kMB) + 2));
        writeBytes(f1, big.substr(0, big.find("\r\n", kMB) + 2));
        writeBytes(f10line, makeText(10 * kMB, false));
    }

    std::optional<Pair> opened100;
    std::cerr << "Start-up and opening (" << kRuns << " runs, " << kLargeRuns << " for 100 MB)" << std::endl;
    if (wanted("startup"))
        if (const auto p = launchBoth(ours, ref, {}, kRuns, "start-up"))
            addRow("start-up, no file", p->ours.ms, p->ref.ms, "", 1.3);
    if (wanted("open"))
        opened100 = benchOpening(ours, ref, {f1, f10, f100, f10line});

    std::cerr << "In the main window (" << kRuns << " runs, " << kLargeRuns << " for 100 MB)" << std::endl;
    if (wanted("tabs"))
        benchTabSwitching(f10);
    if (wanted("tools"))
        benchTools(f10);
    if (wanted("save"))
        benchSaving(f100, dir);
    if (opened100)
        addRow("peak memory after opening 100 MB", opened100->ours.peakKb, opened100->ref.peakKb, "", 1.0, true);

    printTable();
    return 0;
}
