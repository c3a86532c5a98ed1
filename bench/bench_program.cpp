// The whole program against the toolkit's floor and against KWrite, on files
// it makes itself: start-up, opening 1 MB to 1 GB, peak and resident memory,
// typing, paging and scrolling, switching tabs, every display line, every
// Tools command and its undo, find-and-replace, hard returns and saving.
// Each figure is the median of several runs (or the 95th percentile of many
// keys); the output is one table.
//
// Start-up and opening run the three programs as separate processes, in
// turns so that drift on the machine hits them alike. Ours and the
// reference say when their text is painted and the event loop idle
// (QIRUN_REPORT_IDLE); KWrite is watched from outside (see launching.h).
// The cases on large files drive the real main window in a process of their
// own with a time budget (window_cases.h); the rest drives it here.
#include "codec.h"
#include "commands.h"
#include "driving.h"
#include "fonts.h"
#include "launching.h"
#include "opening.h"
#include "qtext.h"
#include "table.h"
#include "textgen.h"
#include "window_cases.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>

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

using namespace bench;

namespace {

constexpr std::size_t kMB = 1 << 20;

int envInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::max(1, std::atoi(v)) : fallback;
}

// Runs of each measurement; the slowest cases (opening 100 MB and the 10 MB
// line, each Tools command and its undo) may take fewer to keep the whole
// benchmark within half an hour.
const int kRuns = envInt("QIRUN_BENCH_RUNS", 5);
const int kLargeRuns = envInt("QIRUN_BENCH_LARGE_RUNS", 3);
// What one start of a program may take before it counts as failed.
constexpr int kLaunchBudgetMs = 120 * 1000;

// QIRUN_BENCH_ONLY=a,b picks parts: startup, open, scripts, big5, tabs, tools,
// save, keys, scroll, moving (3 GB), lines, memory, huge, find, print (with
// huge: the preview of 1 GB too), hugetools (the whole-document commands on
// 1 GB).
bool wanted(const char* part)
{
    const QString only = qEnvironmentVariable("QIRUN_BENCH_ONLY");
    return only.isEmpty() || only.split(',').contains(QLatin1String(part));
}

void note(const std::string& s) { std::cerr << "  " << s << std::endl; }

// ---- the three programs as separate processes

struct Programs {
    QString ours, reference;
    std::optional<Watched> kwrite;  // without the file's arguments
};

// KWrite on a display of its own making, in a home of its own so that no
// earlier session, first-run question or setting of a person's reaches it.
// Why it cannot run, when it cannot.
std::optional<std::string> setUpKWrite(Programs& p, const QString& home)
{
    if (!wanted("kwrite"))
        return "left out (QIRUN_BENCH_ONLY)";
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("kwrite"));
    if (exe.isEmpty())
        return "not installed";
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        return "needs an X display and xdotool (bench.sh gives both)";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& k : env.keys())
        if (k.startsWith(QLatin1String("QIRUN_")) || k.startsWith(QLatin1String("XDG_")))
            env.remove(k);
    // No session bus: nothing to join or start, nothing left running.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QFile::setPermissions(home, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir(home).mkpath(QStringLiteral("run"));
    QFile::setPermissions(home + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    p.kwrite = Watched{exe, {}, env, {}};
    return std::nullopt;
}

Watched kwriteOn(const Watched& base, const QString& file, const QString& encoding = QStringLiteral("GB18030"))
{
    Watched w = base;
    if (!file.isEmpty()) {
        // Told the encoding, as ours finds it; its title names the file
        // once the file is in.
        w.arguments = {QStringLiteral("--encoding"), encoding, file};
        w.windowName = QFileInfo(file).fileName();
    }
    return w;
}

// Median figures of each program; nothing for a program that failed a run.
struct Figures {
    std::optional<Launch> ours, kwrite, reference;
};

std::optional<Launch> medianOf(const std::vector<Launch>& runs, int wantedRuns)
{
    if (int(runs.size()) < wantedRuns)
        return std::nullopt;
    std::vector<double> ms, kb, shown;
    for (const Launch& l : runs) {
        ms.push_back(l.ms);
        kb.push_back(l.peakKb);
        shown.push_back(l.shownMs);
    }
    return Launch{median(ms), median(kb), median(shown), runs.back().title, runs.back().size};
}

Figures launchAll(const Programs& p, const QString& file, int runs, const std::string& what, bool withReference = true,
                  const QString& encoding = QStringLiteral("GB18030"))
{
    std::vector<Launch> ours, kwrite, ref;
    bool oursOk = true, kwriteOk = bool(p.kwrite), refOk = withReference;
    for (int i = 0; i < runs; ++i) {
        // A program that fails once is not started again on this file.
        const auto take = [](bool& ok, std::vector<Launch>& into, const std::optional<Launch>& l) {
            if (l)
                into.push_back(*l);
            ok = bool(l);
        };
        if (oursOk)
            take(oursOk, ours, launchReporting(p.ours, file, kLaunchBudgetMs));
        if (refOk)
            take(refOk, ref, launchReporting(p.reference, file, kLaunchBudgetMs));
        if (kwriteOk)
            take(kwriteOk, kwrite, launchWatched(kwriteOn(*p.kwrite, file, encoding), kLaunchBudgetMs));
    }
    Figures f{medianOf(ours, runs), medianOf(kwrite, runs), medianOf(ref, runs)};
    const auto say = [](const std::optional<Launch>& l) { return l ? fmtMs(l->ms) + " " + fmtMb(l->peakKb) : "-"; };
    note(what + ": ours " + say(f.ours) + ", KWrite " + say(f.kwrite) + ", reference " + say(f.reference));
    return f;
}

std::string msOf(const std::optional<Launch>& l, bool tried = true)
{
    return l ? fmtMs(l->ms) : tried ? "failed" : "-";
}

std::string mbOf(const std::optional<Launch>& l, bool tried = true)
{
    return l ? fmtMb(l->peakKb) : tried ? "failed" : "-";
}

// A goal against another program's time, or why it could not be checked.
Check timeAgainst(const std::optional<Launch>& ours, const std::optional<Launch>& base, double limit,
                  const std::string& baseName)
{
    if (!ours || !base)
        return missing(timesGoal(limit, baseName), "failed");
    return atMostTimes(ours->ms, base->ms, limit, baseName);
}

struct Files {
    QString mb1, mb10, mb100, oneLine, noSpaces, gb1;
};

bool readOnlyTitle(const std::optional<Launch>& l)
{
    return l && l->title.contains(QLatin1String("read only"), Qt::CaseInsensitive);
}

void benchOpening(const Programs& p, const Files& f)
{
    const bool peer = bool(p.kwrite);
    const struct {
        const char* name;
        QString file;
        double kwriteLimit;  // 0: no goal against KWrite
        double refLimit;     // 0: the reference is not started
    } opens[] = {
        {"open 1 MB", f.mb1, 0, 1.0},
        {"open 10 MB", f.mb10, 0.5, 1.0},
        {"open 100 MB", f.mb100, 0.4, 1.0},
        {"open 10 MB one line", f.oneLine, 0.6, 0.15},
        // The reference lays such a line out whole: minutes per start.
        {"open 5 MB line without spaces", f.noSpaces, 0.6, 0},
    };
    for (const auto& o : opens) {
        const bool large = o.file == f.mb100;
        // The one line takes today's engines tens of seconds per start.
        const int runs = large || o.file == f.oneLine || o.file == f.noSpaces ? kLargeRuns : kRuns;
        const Figures fig = launchAll(p, o.file, runs, o.name, o.refLimit > 0);
        Row r{o.name + std::string(" (median of ") + std::to_string(runs) + ")", msOf(fig.ours),
              msOf(fig.kwrite, peer), msOf(fig.reference, o.refLimit > 0), {}};
        if (readOnlyTitle(fig.kwrite))
            r.kwrite += " read-only";
        if (o.kwriteLimit > 0 && peer)
            r.checks.push_back(timeAgainst(fig.ours, fig.kwrite, o.kwriteLimit, "KWrite"));
        if (o.refLimit > 0)
            r.checks.push_back(timeAgainst(fig.ours, fig.reference, o.refLimit, "reference"));
        addRow(r);
        if (fig.ours && fig.ours->shownMs > 0)
            note(std::string(o.name) + ": ours shows the text after " + fmtMs(fig.ours->shownMs) +
                 " and has laid all of it out after " + fmtMs(fig.ours->ms));

        Row m{"peak memory, " + std::string(o.name), mbOf(fig.ours), mbOf(fig.kwrite, peer),
              mbOf(fig.reference, o.refLimit > 0), {}};
        if (large) {
            const double sizeKb = double(QFileInfo(o.file).size()) / 1024;
            m.checks.push_back(fig.ours ? atMostTimes(fig.ours->peakKb, sizeKb, 2.0, "file size")
                                        : missing("<= 2 x file size", "failed"));
            if (fig.ours && fig.reference)
                m.checks.push_back(atMostTimes(fig.ours->peakKb, fig.reference->peakKb, 1.0, "reference"));
        }
        if (o.file != f.mb1)
            addRow(m);
        if (readOnlyTitle(fig.kwrite))
            addNote("KWrite cuts lines longer than its line length limit (10,000 characters) into many and opens "
                    "such a file read-only, saying so in a bar above the text: the line is neither whole nor "
                    "editable there.");
    }
}

bool writeBytes(const QString& file, const Text& t) { return writeFileChecked(pathText(file), t).ok; }

// The text of a GB18030 file as UTF-8 with LF breaks, as Linux programs
// write it.
Text utf8Twin(const QString& gbFile)
{
    QFile in(gbFile);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const QByteArray gb = in.readAll();
    return withLineBreaks(codec::convert(std::string_view(gb.constData(), std::size_t(gb.size())), CodePage::Gb18030,
                                         CodePage::Utf8),
                          "\n");
}

void benchSaving(const QString& file100, const QString& dir, const std::string& what = "save 100 MB");

// The UTF-8 twins of the opening rows: a UTF-8 file is held as its own
// bytes, so it opens as a GB18030 file does; and saving it.
void benchUtf8(const Programs& p, const Files& f, const QString& dir)
{
    const bool peer = bool(p.kwrite);
    const struct {
        const char* name;
        QString gbFile;
        double kwriteLimit;
    } opens[] = {
        {"open 10 MB UTF-8", f.mb10, 0.5},
        {"open 100 MB UTF-8", f.mb100, 0.4},
        {"open 10 MB UTF-8 one line", f.oneLine, 0.6},
    };
    QString file100;
    for (const auto& o : opens) {
        const QString file = dir + QStringLiteral("/utf8-") + QFileInfo(o.gbFile).fileName();
        if (!writeBytes(file, utf8Twin(o.gbFile))) {
            addNote(std::string("could not write the file for ") + o.name);
            continue;
        }
        const bool large = o.gbFile == f.mb100;
        if (large)
            file100 = file;
        const int runs = large || o.gbFile == f.oneLine ? kLargeRuns : kRuns;
        const Figures fig = launchAll(p, file, runs, o.name, false, QStringLiteral("UTF-8"));
        Row r{o.name + std::string(" (median of ") + std::to_string(runs) + ")", msOf(fig.ours),
              msOf(fig.kwrite, peer), "-", {}};
        if (readOnlyTitle(fig.kwrite))
            r.kwrite += " read-only";
        if (peer)
            r.checks.push_back(timeAgainst(fig.ours, fig.kwrite, o.kwriteLimit, "KWrite"));
        addRow(r);
        Row m{"peak memory, " + std::string(o.name), mbOf(fig.ours), mbOf(fig.kwrite, peer), "-", {}};
        if (large) {
            const double sizeKb = double(QFileInfo(file).size()) / 1024;
            m.checks.push_back(fig.ours ? atMostTimes(fig.ours->peakKb, sizeKb, 1.3, "file size")
                                        : missing("<= 1.3 x file size", "failed"));
        }
        addRow(m);
    }
    if (!file100.isEmpty())
        benchSaving(file100, dir, "save 100 MB UTF-8");
}

// A Big5 file against the same Traditional text in GB18030 (the same size:
// two bytes a character in both): what reading Big5 adds to opening.
void benchBig5(const Programs& p, const QString& dir)
{
    const QString line = QStringLiteral(
        "我們這個軟體的使用者，大多數是在臺灣和香港工作的人。他們每天都要處理很多文件，有的是從大陸寄來的，"
        "有的是自己寫的。第 %1 行：資訊、網路、滑鼠與記憶體。\r\n");
    QString text;
    for (int i = 0; text.size() < qsizetype(5 * kMB + kMB / 4); ++i)
        text += line.arg(i);
    QStringEncoder big5("Big5");
    const QByteArray big5Bytes = big5.encode(text);
    const QByteArray utf8 = text.toUtf8();
    const Text gb = codec::fromUtf8(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    const QString big5File = dir + QStringLiteral("/big5.txt"), gbFile = dir + QStringLiteral("/big5-as-gb18030.txt");
    if (big5.hasError() || !writeBytes(big5File, Text(big5Bytes.constData(), std::size_t(big5Bytes.size())))
        || !writeBytes(gbFile, gb))
        return;
    Programs ours = p;
    ours.kwrite.reset();  // the goal is against ourselves
    const std::string size = std::to_string(big5Bytes.size() / kMB) + " MB";
    const Figures b = launchAll(ours, big5File, kRuns, "Big5", false);
    const Figures g = launchAll(ours, gbFile, kRuns, "the same text in GB18030", false);
    addRow({"open " + size + " of Big5 (median of " + std::to_string(kRuns) + ")", msOf(b.ours), "-", "-",
            {b.ours && g.ours ? atMostTimes(b.ours->ms, g.ours->ms, 1.5, "GB18030 " + size + " (" + fmtMs(g.ours->ms) + ")")
                              : missing("<= 1.5 x GB18030", "failed")}});
}

// Our idle report against watching from outside, on the reference, which
// can do both: how far KWrite's figures may stand from ours by method alone.
void checkWatchingMethod(const Programs& p, const QString& file)
{
    if (!p.kwrite || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    std::vector<double> reported, watched;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QIRUN_REPORT_IDLE"));
    for (int i = 0; i < kRuns; ++i) {
        const auto a = launchReporting(p.reference, file, kLaunchBudgetMs);
        const auto b = launchWatched({p.reference, {file}, env, {}}, kLaunchBudgetMs);
        if (!a || !b)
            return;
        reported.push_back(a->ms);
        watched.push_back(b->ms);
    }
    addNote("Method check: the reference on 10 MB is idle after " + fmtMs(median(reported)) +
            " by its own report and after " + fmtMs(median(watched)) + " watched from outside as KWrite is.");
}

// ---- in this process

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
    addRow({"switch tabs, 10 MB each (median)", fmtMs(ours), "-", "-", {atMostMs(ours, 30)}});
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
    // Every display line's text at the window's width: what the hard-returns
    // command reads before it writes.
    const double layout = timeRuns(kRuns, fresh, [&] { w.editor.displayLines(); });
    note("one full layout: " + fmtMs(layout));
    fresh();
    const Text original = w.editor.content();

    // A character that occurs in the text, as pattern and as what to find.
    const Text common = textFromUtf8("的");
    const std::map<std::string, std::function<void()>> selectFirst = {
        {"deleteSameText", [&] { w.editor.setSelection(w.editor.find(common), 1); }},
        {"joinSelectedLines", [&] { w.editor.selectAll(); }},
    };

    std::vector<std::string> tools;
    for (const MenuLayout& m : menuTable())
        if (m.title.startsWith(QStringLiteral("工具")))
            for (const CommandId id : m.items)
                if (id != kSeparator)
                    tools.emplace_back(id);
    std::vector<std::string> ids = tools;
    ids.push_back("findReplace");
    w.inputBox.answerInput = [&](const Text&, const Text&) {
        return std::optional<Text>(common + " " + textFromUtf8("计算机"));
    };

    const std::string rwBase = "read+write (" + fmtMs(readWrite) + ")";
    for (const std::string& id : ids) {
        const auto sel = selectFirst.find(id);
        std::vector<double> runs, undos;
        bool changed = false;
        for (int i = 0; i < kLargeRuns; ++i) {
            fresh();
            if (sel != selectFirst.end())
                sel->second();
            settle();
            auto t0 = Clock::now();
            w.runCommand(id);
            QCoreApplication::processEvents();
            runs.push_back(msSince(t0));
            // Undo is timed only after commands that change the text.
            if (i == 0)
                changed = w.editor.content() != original;
            if (!changed)
                continue;
            settle();
            t0 = Clock::now();
            w.runCommand(cmd::Undo);
            QCoreApplication::processEvents();
            undos.push_back(msSince(t0));
        }
        const double t = median(runs);
        note(id + ": " + fmtMs(t) + (changed ? ", undo " + fmtMs(median(undos)) : ""));
        const QString text = w.action(id) ? w.action(id)->text() : QString::fromStdString(id);
        const bool isTool = std::find(tools.begin(), tools.end(), id) != tools.end();
        Row r{id + " 10 MB (" + text.toStdString() + ", median of " + std::to_string(kLargeRuns) + ")", fmtMs(t),
              "-", "-", {}};
        if (id == "hardReturns")
            r.checks.push_back(atMostTimes(t, layout, 3.0, "one full layout (" + fmtMs(layout) + ")"));
        else
            r.checks.push_back(atMostTimes(t, readWrite, 2.0, rwBase));
        if (id == cmd::ToTraditional || id == cmd::ToSimplified)
            r.checks.push_back(atMostMs(t, 300));  // phrase by phrase, through OpenCC
        else if (isTool)
            r.checks.push_back(atMostMs(t, 150));
        addRow(r);
        if (changed)
            addRow({"  undo of " + id, fmtMs(median(undos)), "-", "-", {atMostMs(median(undos), 20)}});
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

void benchSaving(const QString& file100, const QString& dir, const std::string& what)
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
        baseRuns.push_back(timeRuns(1, [] {}, [&] { plainWrite(plain, buffer.bytes()); }));
        oursRuns.push_back(timeRuns(1, [] {}, [&] { w.runCommand("save"); }));
    }
    const double base = median(baseRuns), ours = median(oursRuns);
    note(what + ": " + fmtMs(ours) + ", encode+write " + fmtMs(base));
    addRow({what, fmtMs(ours), "-", "-",
            {atMostTimes(ours, base, 1.5, "encode+write bytes+sync (" + fmtMs(base) + ")")}});
}

// ---- the window's cases in processes of their own

struct CaseOutput {
    struct Figure {
        double value;
        int samples;
    };
    std::map<std::string, Figure> figures;
    std::string why = "failed";  // for a figure it did not print
    std::string stopped = "failed";  // what stands in its figure's place
};

CaseOutput runCase(const QStringList& args, int budgetS)
{
    QProcess p;
    p.setProgram(QCoreApplication::applicationFilePath());
    p.setArguments(QStringList{QStringLiteral("--case")} + args);
    p.setStandardErrorFile(QProcess::nullDevice());
    const auto t0 = Clock::now();
    p.start();
    CaseOutput out;
    if (!p.waitForFinished(budgetS * 1000)) {
        p.kill();
        p.waitForFinished();
        out.why = "timeout";
        out.stopped = "stopped at " + std::to_string(budgetS) + " s";
    }
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() >= 2)
            out.figures[parts[0].toStdString()] = {parts[1].toDouble(), parts.value(2).toInt()};
    }
    note(args.join(' ').toStdString() + ": " + std::to_string(out.figures.size()) + " figures in " +
         fmtMs(msSince(t0)) + (out.why == "timeout" ? ", stopped at its budget" : ""));
    return out;
}

// A row of one time figure of a case with an absolute goal; the samples it
// is the 95th percentile of, when it is one.
void addCaseRow(const std::string& operation, const CaseOutput& out, const std::string& figure, double limitMs)
{
    const auto it = out.figures.find(figure);
    if (it == out.figures.end()) {
        addRow({operation, out.stopped, "-", "-", {missing("<= " + fmtMs(limitMs), out.why)}});
        return;
    }
    const auto [value, samples] = it->second;
    const std::string label = samples > 0 ? operation + " (p95 of " + std::to_string(samples) + ")" : operation;
    addRow({label, fmtMs(value), "-", "-", {atMostMs(value, limitMs)}});
}

void benchKeys(const Files& f)
{
    const struct {
        const char* name;
        QString file;
    } files[] = {{"10 MB", f.mb10},
                 {"100 MB", f.mb100},
                 {"10 MB one line", f.oneLine},
                 {"5 MB line without spaces", f.noSpaces}};
    for (const auto& file : files)
        for (const bool wrap : {false, true}) {
            const CaseOutput out =
                runCase({QStringLiteral("keys"), file.file, wrap ? QStringLiteral("1") : QStringLiteral("0")}, 180);
            const std::string what = std::string("key, ") + file.name + (wrap ? ", wrap on" : ", wrap off");
            addCaseRow(what + ", first after opening", out, "first", 16);
            addCaseRow(what + ", at the start", out, "start", 16);
            addCaseRow(what + ", in the middle", out, "middle", 16);
            addCaseRow(what + ", at the end", out, "end", 16);
        }
}

void benchScrolling(const QString& file100)
{
    const CaseOutput out = runCase({QStringLiteral("scroll"), file100}, 180);
    addCaseRow("Page Down, 100 MB, wrap on", out, "pagedown_wrap", 16);
    addCaseRow("scroll bar to the end, 100 MB, wrap on", out, "jump_wrap", 16);
    addCaseRow("Page Down, 100 MB, wrap off", out, "pagedown_nowrap", 16);
    addCaseRow("scroll bar to the end, 100 MB, wrap off", out, "jump_nowrap", 16);
    const CaseOutput tabs = runCase({QStringLiteral("tabs"), file100}, 180);
    addCaseRow("switch tabs, 100 MB each", tabs, "switch", 5);
}

void benchRestoring(const QString& oneLine)
{
    const CaseOutput out = runCase({QStringLiteral("restore"), oneLine}, 180);
    const auto it = out.figures.find("restore");
    addRow({"bring back a change to the 10 MB line kept at exit", it == out.figures.end() ? out.stopped : fmtMs(it->second.value),
            "-", "-", {}});
}

void benchDisplayLines(const QString& file100)
{
    // Past a minute and a half it is far from its goal, and the rest waits.
    const CaseOutput out = runCase({QStringLiteral("lines"), file100}, 90);
    const auto it = out.figures.find("lines");
    if (it == out.figures.end()) {
        addRow({"every display line, 100 MB, wrap on", out.stopped, "-", "-", {missing("<= 1.0 s", out.why)}});
        return;
    }
    addRow({"every display line, 100 MB, wrap on (" + std::to_string(it->second.samples) + ")",
            fmtMs(it->second.value), "-", "-", {atMostMs(it->second.value, 1000)}});
}

void benchFindBar(const QString& file100)
{
    const CaseOutput out = runCase({QStringLiteral("find"), file100}, 90);
    addCaseRow("find bar, 100 MB: first match shown", out, "first", 50);
    addCaseRow("find bar, 100 MB: all matches counted", out, "counted", 1000);
}

void benchLineQuestion(const QString& file100)
{
    const CaseOutput out = runCase({QStringLiteral("linequestion"), file100}, 90);
    const auto it = out.figures.find("line");
    if (it == out.figures.end()) {
        addRow({"a screen reader's first line question, 100 MB, wrap on", out.stopped, "-", "-",
                {missing("<= 50 ms", out.why)}});
        return;
    }
    addRow({"a screen reader's first line question, 100 MB, wrap on", fmtMs(it->second.value), "-", "-",
            {atMostMs(it->second.value, 50)}});
}

// The 95th percentile of keystrokes typed into file at a fast typist's
// pace, each from the moment it is due to the end of the repaint it causes:
// whatever the event loop was busy with when it fell due (taking a snapshot,
// for one) counts. With a state folder the session keeps snapshotting the
// document, as it does while a person types.
double keystrokeP95(const QString& file, const QString& stateFolder, int keys)
{
    MainWindow w;
    answerDialogs(w);
    if (!stateFolder.isEmpty())
        w.keepSession(pathText(stateFolder));
    showWindow(w);
    openInNewTab(w.docs, w.dialogs, pathText(file));
    settle();
    QWidget* view = w.editor.viewport()->parentWidget();
    std::vector<double> samples;
    const auto start = Clock::now();
    for (int i = 0; i < keys; ++i) {
        const auto due = start + std::chrono::milliseconds(80) * i;
        while (Clock::now() < due)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(view, &press);
        QApplication::sendEvent(view, &release);
        w.editor.viewport()->repaint();
        samples.push_back(msSince(due));
    }
    std::sort(samples.begin(), samples.end());
    return samples[std::size_t(double(samples.size() - 1) * 0.95)];
}

void benchSnapshots(const Files& f, const QString& dir)
{
    const int keys = 150;  // 12 s of typing: several rounds of snapshots
    for (const auto& [file, size] : {std::pair(f.mb10, "10 MB"), std::pair(f.mb100, "100 MB")}) {
        const double plain = keystrokeP95(file, {}, keys);
        const double kept = keystrokeP95(file, dir + QStringLiteral("/state-") + QString::fromLatin1(size), keys);
        note(std::string("keystroke p95 in ") + size + ": " + fmtMs(kept) + " with snapshots, " + fmtMs(plain) +
             " without");
        addRow({std::string("key while snapshots run, ") + size + " (p95 of 150)", fmtMs(kept), "-", "-",
                {atMostMs(kept, 16), atMostTimes(kept, plain, 1.5, "without snapshots (" + fmtMs(plain) + ")")}});
    }
}

// What keeping unsaved work costs per key, and bringing it back after a kill.
void benchJournal(const Files& f, const QString& dir)
{
    for (const auto& [file, size, keys] : {std::tuple(f.mb100, "100 MB", 10000), std::tuple(f.gb1, "1 GB", 1)}) {
        const QString state = dir + QStringLiteral("/journal-") + QString::fromLatin1(size);
        QDir(state).removeRecursively();
        const CaseOutput typed = runCase({QStringLiteral("journal"), file, state, QString::number(keys)}, 300);
        const auto figure = [&](const CaseOutput& out, const char* name) {
            const auto it = out.figures.find(name);
            return it == out.figures.end() ? std::optional<double>() : std::optional(it->second.value);
        };
        const auto row = [&](const std::string& op, std::optional<double> v, const std::string& shown, Check goal) {
            if (!v)
                addRow({op, typed.stopped, "-", "-", {missing(goal.goal, typed.why)}});
            else
                addRow({op, shown, "-", "-", {goal}});
        };
        const auto atMostKb = [](double kb, double limit, const std::string& goal) {
            return Check{-1, goal, kb <= limit ? "yes" : "NO"};
        };
        const auto fmtKb = [](double kb) { return std::to_string(int(kb + 0.5)) + " KB"; };
        const std::string s(size);
        const auto kb = figure(typed, "written_kb"), cpu = figure(typed, "processor_ms"),
                   disk = figure(typed, "on_disk_ms");
        row("bytes written after one key, " + s, kb, kb ? fmtKb(*kb) : "", atMostKb(kb.value_or(0), 64, "<= 64 KB"));
        // Against the same keys with nothing kept: what keeping them costs.
        const CaseOutput plain = runCase({QStringLiteral("journal"), file, QStringLiteral("-"), QStringLiteral("1")}, 300);
        const auto cpuPlain = figure(plain, "processor_ms");
        const std::optional<double> cost = cpu && cpuPlain ? std::optional(*cpu - *cpuPlain) : std::nullopt;
        row("processor time to keep one key, " + s + " (median of 7)", cost,
            cost ? fmtMs(*cost) + " (" + fmtMs(*cpu) + " - " + fmtMs(*cpuPlain) + ")" : "", atMostMs(cost.value_or(0), 5));
        row("one key on disk after, " + s, disk, disk ? fmtMs(*disk) : "", atMostMs(disk.value_or(0), 2000));
        const auto peak = figure(typed, "peak_kb");
        const double fileKb = double(QFileInfo(file).size()) / 1024;
        // The window's own memory weighs on smaller files: a goal for 1 GB.
        if (keys == 1)
            row("peak memory while edited and journaled, " + s, peak, peak ? fmtMb(*peak) : "",
                atMostTimes(peak.value_or(0), fileKb, 1.3, "file size"));
        if (keys > 1) {
            const auto state = figure(typed, "state_kb");
            row(std::to_string(keys) + " keys typed into " + s + ": state folder", state, state ? fmtKb(*state) : "",
                atMostKb(state.value_or(0), 1024, "<= 1 MB"));
        }
        const CaseOutput restored = runCase({QStringLiteral("restorejournal"), state}, 300);
        const CaseOutput opened = runCase({QStringLiteral("open"), file}, 300);
        const auto r = figure(restored, "restore"), o = figure(opened, "open"), rp = figure(restored, "peak_kb");
        if (figure(restored, "restored").value_or(0) != 1)
            addNote("restoring after a kill, " + s + ": nothing came back");
        addRow({"restore after a kill, " + s, r ? fmtMs(*r) : restored.stopped, "-", "-",
                {r && o ? atMostTimes(*r, *o, 1.2, "opening the file (" + fmtMs(*o) + ")") : missing("<= 1.2 x open", restored.why)}});
        if (keys == 1)
            addRow({"peak memory restoring, " + s, rp ? fmtMb(*rp) : restored.stopped, "-", "-",
                    {rp ? atMostTimes(*rp, fileKb, 1.3, "file size") : missing("<= 1.3 x file size", restored.why)}});
    }
}

void benchResidentMemory(const QString& file100)
{
    const CaseOutput out = runCase({QStringLiteral("memory"), file100}, 180);
    const std::string op = "memory of the opened 100 MB, past the empty window";
    const auto empty = out.figures.find("empty_kb"), opened = out.figures.find("opened_kb");
    if (empty == out.figures.end() || opened == out.figures.end()) {
        addRow({op, out.stopped, "-", "-", {missing("<= 1.3 x file size", out.why)}});
        return;
    }
    const double kb = opened->second.value - empty->second.value;
    addRow({op, fmtMb(kb), "-", "-",
            {atMostTimes(kb, double(QFileInfo(file100).size()) / 1024, 1.3, "file size")}});
}

void benchHugeFile(const QString& file1g)
{
    const CaseOutput out = runCase({QStringLiteral("open"), file1g}, 300);
    const auto opened = out.figures.find("opened"), ms = out.figures.find("open"), kb = out.figures.find("peak_kb");
    const bool ok = opened != out.figures.end() && opened->second.value == 1;
    std::string ours = ms == out.figures.end() ? out.stopped : fmtMs(ms->second.value);
    if (kb != out.figures.end())
        ours += ", " + fmtMb(kb->second.value);
    if (ms != out.figures.end() && !ok)
        ours += ", refused";
    addRow({"open 1 GB in the window (once)", ours, "not run", "not run",
            {{-1, "opens", ok ? "yes" : opened == out.figures.end() ? out.why : "NO"}}});
    addNote("1 GB is opened by ours only: the reference needs about nine times the file in memory and KWrite "
            "about five (as on 100 MB), too much for a machine shared with other work.");
}

// Every BMP character GB18030 encodes, 64 to a line: most scripts have no
// installed font; against a Chinese text of the same size.
void benchEveryScript(const Programs& p, const QString& dir, const QString& chineseSource)
{
    QString all;
    int onLine = 0;
    for (char32_t cp = 0xA0; cp < 0x10000; ++cp) {
        if (cp >= 0xD800 && cp < 0xE000)
            continue;
        all += QChar(char16_t(cp));
        if (++onLine == 64) {
            all += QStringLiteral("\r\n");
            onLine = 0;
        }
    }
    const QByteArray utf8 = all.toUtf8();
    const Text scripts = codec::fromUtf8(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    QFile source(chineseSource);
    if (!source.open(QIODevice::ReadOnly))
        return;
    const QByteArray head = source.read(qint64(scripts.size()) + 4096);
    const Text chinese(head.constData(), std::size_t(std::max<qsizetype>(0, head.lastIndexOf("\r\n", qsizetype(scripts.size())) + 2)));
    const QString scriptsFile = dir + QStringLiteral("/every-script.txt"), chineseFile = dir + QStringLiteral("/chinese.txt");
    if (!writeBytes(scriptsFile, scripts) || !writeBytes(chineseFile, chinese))
        return;
    const std::string size = std::to_string(scripts.size() / 1024) + " KB";
    const Figures each = launchAll(p, scriptsFile, kRuns, "every script", false);
    const Figures base = launchAll(p, chineseFile, kRuns, "Chinese of the same size", false);
    addRow({"open every BMP character, " + size + ", wrap on (median of " + std::to_string(kRuns) + ")",
            msOf(each.ours), msOf(each.kwrite, bool(p.kwrite)), "-",
            {each.ours && base.ours ? atMostTimes(each.ours->ms, base.ours->ms, 1.5, "Chinese " + size + " (" + fmtMs(base.ours->ms) + ")")
                                    : missing("<= 1.5 x Chinese", "failed")}});
}

// 打印预览 and 打印 on large files. The preview must show its first page at
// once and count the rest without holding more than a little past the
// document; printing streams pages, so its memory stays flat too.
// The whole-document commands on 1 GB, each in a process of its own: the
// time to the result in place, and memory at its highest while it ran,
// against the document (twice its size) and against the document plus the
// text the command wrote anew (what no rewrite can do without).
void benchWholeCommands(const QString& file1g)
{
    const double fileKb = double(QFileInfo(file1g).size()) / 1024;
    const char* ids[] = {"deleteBlankLines", "deleteLeadingSpaces", "deleteSameText", "joinSelectedLines",
                         "indentFirstLines", "blankLineAfter", "toLower", "toUpper", "toHalfWidth", "toFullWidth",
                         "toTraditional", "toSimplified", "calculate", "countCharacters", "findReplace",
                         "countSelected", "deleteSameTextAcrossLines", "hardReturnsWrapOff", "calculateUntitled"};
    for (const char* id : ids) {
        const CaseOutput out = runCase({QStringLiteral("command"), file1g, QString::fromLatin1(id)}, 300);
        const auto ms = out.figures.find("command"), peak = out.figures.find("peak_kb");
        const auto changed = out.figures.find("changed");
        const std::string what = std::string(id) + ", 1 GB" +
                                 (changed != out.figures.end() && changed->second.value == 0 ? " (nothing to change)" : "");
        if (ms == out.figures.end() || peak == out.figures.end()) {
            addRow({what, out.stopped, "-", "-", {missing("<= 3 s", out.why)}});
            continue;
        }
        addRow({what, fmtMs(ms->second.value), "-", "-", {atMostMs(ms->second.value, 3000)}});
        addRow({"  peak memory of " + std::string(id) + ", 1 GB", fmtMb(peak->second.value), "-", "-",
                {atMostTimes(peak->second.value, fileKb, 2.0, "file size")}});
    }
}

void benchPrinting(const Files& f, bool huge)
{
    std::vector<std::pair<QString, std::string>> previews = {{f.mb100, "100 MB"}};
    if (huge)
        previews.emplace_back(f.gb1, "1 GB");
    for (const auto& [file, size] : previews) {
        const CaseOutput out = runCase({QStringLiteral("preview"), file}, 300);
        addCaseRow("打印预览, " + size + ": first page shown", out, "first_page", 500);
        const auto counted = out.figures.find("counted"), growth = out.figures.find("growth_kb");
        addRow({"打印预览, " + size + ": all pages counted" +
                    (counted == out.figures.end() ? std::string() : " (" + std::to_string(counted->second.samples) + " pages)"),
                counted == out.figures.end() ? out.stopped : fmtMs(counted->second.value), "-", "-", {}});
        addRow({"打印预览, " + size + ": memory past the opened file, at most",
                growth == out.figures.end() ? out.stopped : fmtMb(growth->second.value), "-", "-",
                {growth == out.figures.end() ? missing("<= 100 MB", out.why)
                                             : Check{-1, "<= 100 MB", growth->second.value <= 100 * 1024 ? "yes" : "NO"}}});
    }
    const CaseOutput out = runCase({QStringLiteral("print"), f.mb10}, 600);
    const auto print = out.figures.find("print"), growth = out.figures.find("growth_kb");
    if (print == out.figures.end() || print->second.samples == 0) {
        addRow({"打印 10 MB to PDF", out.stopped, "-", "-", {}});
        return;
    }
    const double pagesPerS = print->second.samples * 1000.0 / print->second.value;
    char rate[64];
    std::snprintf(rate, sizeof rate, "%.0f pages/s", pagesPerS);
    addRow({"打印 10 MB to PDF (" + std::to_string(print->second.samples) + " pages)",
            fmtMs(print->second.value) + ", " + rate, "-", "-", {}});
    if (growth != out.figures.end())
        addRow({"打印 10 MB to PDF: memory past the opened file, at most", fmtMb(growth->second.value), "-", "-",
                {Check{-1, "<= 100 MB", growth->second.value <= 100 * 1024 ? "yes" : "NO"}}});
}

// Moving about 3 GB right after opening it (window_cases.h, moving): each
// move answered within 50 ms while the lines are laid out in the background.
void benchMoving(const QString& file3g)
{
    const CaseOutput out = runCase({QStringLiteral("moving"), file3g}, 600);
    addCaseRow("Ctrl+End, 3 GB, wrap on, the first after opening", out, "first_ctrl_end", 50);
    addCaseRow("Ctrl+End, 3 GB, wrap on", out, "ctrl_end", 50);
    addCaseRow("Page Down after Ctrl+End, 3 GB", out, "pagedown_at_end", 50);
    addCaseRow("Page Up after Ctrl+End, 3 GB", out, "pageup_at_end", 50);
    addCaseRow("Ctrl+Home, 3 GB", out, "ctrl_home", 50);
    addCaseRow("Page Down from the start, 3 GB", out, "pagedown_start", 50);
    addCaseRow("scroll bar to the middle, 3 GB", out, "bar_middle", 50);
    addCaseRow("scroll bar clicked below its handle, 3 GB", out, "bar_click", 50);
    const auto shown = out.figures.find("end_shown");
    if (shown == out.figures.end() || shown->second.value != 1)
        addNote("Ctrl+End on 3 GB: the caret or the status bar's line did not reach the last line.");
}

// The 100 MB text repeated to a little over size MiB, without holding it all.
bool writeHugeFile(const QString& file, const QString& file100, std::size_t sizeMb = 1024)
{
    QFile part(file100), out(file);
    if (!part.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = part.readAll();
    while (out.size() < qint64(sizeMb * kMB))
        if (out.write(bytes) != bytes.size())
            return false;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installFontSubstitutions();
    if (argc > 2 && QByteArray(argv[1]) == "--case")
        return runWindowCase(app.arguments().mid(2));

    const QString dirBin = QCoreApplication::applicationDirPath();
    Programs programs;
    programs.ours = qEnvironmentVariable("QIRUN_BENCH_PROGRAM", QStringLiteral(QIRUN_PROGRAM_PATH));
    programs.reference = dirBin + QStringLiteral("/bench_reference");

    QTemporaryDir tmp, kwriteHome;
    if (!tmp.isValid() || !kwriteHome.isValid()) {
        std::cerr << "no temporary folder" << std::endl;
        return 1;
    }
    const QString dir = tmp.path();
    Files f{dir + QStringLiteral("/1mb.txt"),           dir + QStringLiteral("/10mb.txt"),
            dir + QStringLiteral("/100mb.txt"),         dir + QStringLiteral("/10mb-one-line.txt"),
            dir + QStringLiteral("/5mb-no-spaces.txt"), dir + QStringLiteral("/1gb.txt")};
    std::cerr << "Making files in " << dir.toStdString() << std::endl;
    {
        const Text big = makeText(100 * kMB);
        writeBytes(f.mb100, big);
        writeBytes(f.mb10, big.substr(0, big.find("\r\n", 10 * kMB) + 2));
        writeBytes(f.mb1, big.substr(0, big.find("\r\n", kMB) + 2));
        writeBytes(f.oneLine, makeText(10 * kMB, false));
        writeBytes(f.noSpaces, makeBase64(5 * kMB));
    }
    if ((wanted("huge") || wanted("journal") || wanted("hugetools")) && !writeHugeFile(f.gb1, f.mb100)) {
        std::cerr << "could not write the 1 GB file" << std::endl;
        return 1;
    }
    const QString gb3 = dir + QStringLiteral("/3gb.txt");
    if (wanted("moving") && !writeHugeFile(gb3, f.mb100, 3 * 1024)) {
        std::cerr << "could not write the 3 GB file" << std::endl;
        return 1;
    }

    if (const auto why = setUpKWrite(programs, kwriteHome.path()))
        addNote("KWrite: " + *why + ".");
    else
    {
        // Its first start fills its caches in the new home: not timed.
        if (const auto l = launchWatched(kwriteOn(*programs.kwrite, f.mb1), kLaunchBudgetMs)) {
            const QSize ours = MainWindow().host.topLevel()->size();
            addNote("KWrite opens its window at its own default size, " + l->size.toStdString() + " (ours " +
                    std::to_string(ours.width()) + "x" + std::to_string(ours.height()) + ").");
        }
    }

    std::cerr << "Start-up and opening (" << kRuns << " runs, " << kLargeRuns << " for 100 MB and the line)"
              << std::endl;
    if (wanted("startup")) {
        const Figures fig = launchAll(programs, {}, kRuns, "start-up");
        addRow({"start-up, no file (median of " + std::to_string(kRuns) + ")", msOf(fig.ours),
                msOf(fig.kwrite, bool(programs.kwrite)), msOf(fig.reference),
                {timeAgainst(fig.ours, fig.reference, 1.3, "reference")}});
    }
    if (wanted("open")) {
        benchOpening(programs, f);
        checkWatchingMethod(programs, f.mb10);
    }
    if (wanted("scripts"))
        benchEveryScript(programs, dir, f.mb1);
    if (wanted("big5"))
        benchBig5(programs, dir);
    if (wanted("utf8"))
        benchUtf8(programs, f, dir);
    if (wanted("huge"))
        benchHugeFile(f.gb1);
    if (wanted("memory"))
        benchResidentMemory(f.mb100);

    std::cerr << "In the main window (" << kRuns << " runs, " << kLargeRuns << " for each Tools command)" << std::endl;
    if (wanted("keys"))
        benchKeys(f);
    if (wanted("scroll"))
        benchScrolling(f.mb100);
    if (wanted("moving")) {
        benchMoving(gb3);
        QFile::remove(gb3);
    }
    if (wanted("tabs"))
        benchTabSwitching(f.mb10);
    if (wanted("lines")) {
        benchDisplayLines(f.mb100);
        benchLineQuestion(f.mb100);
    }
    if (wanted("restore"))
        benchRestoring(f.oneLine);
    if (wanted("find"))
        benchFindBar(f.mb100);
    if (wanted("print"))
        benchPrinting(f, wanted("huge"));
    if (wanted("tools"))
        benchTools(f.mb10);
    if (wanted("hugetools"))
        benchWholeCommands(f.gb1);
    if (wanted("save"))
        benchSaving(f.mb100, dir);
    if (wanted("snapshots"))
        benchSnapshots(f, dir);
    if (wanted("journal"))
        benchJournal(f, dir);

    printTable();
    return 0;
}
