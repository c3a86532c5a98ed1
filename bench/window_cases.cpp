#include "window_cases.h"

#include "driving.h"
#include "opening.h"
#include "printpreview.h"
#include "qtext.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QScrollBar>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <map>

#include <sys/resource.h>
#include <unistd.h>

using namespace bench;

namespace {

// Keys typed at each place, unless the place's time runs out first.
constexpr int kKeys = 200;
constexpr double kPlaceBudgetMs = 5000;

void report(const char* figure, double value, std::size_t samples = 0)
{
    if (samples)
        std::printf("%s %.3f %zu\n", figure, value, samples);
    else
        std::printf("%s %.3f\n", figure, value);
    std::fflush(stdout);
}

// Counts the paints of the text view on display, so that a timed action
// ends with the paint it caused.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(Editor& e) : editor(e) {}
    int paints = 0;

    // The view of the buffer on display; a tab switch brings another.
    void watchShownView() { editor.viewport()->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }

private:
    Editor& editor;
};

// Runs action, lets the window handle what it queued (the repaint among
// it), and paints the text view itself when nothing did: the time from the
// action to the end of its repaint.
double timeToRepaint(MainWindow& w, PaintCounter& counter, const std::function<void()>& action)
{
    counter.watchShownView();
    const int before = counter.paints;
    const auto t0 = Clock::now();
    action();
    QCoreApplication::processEvents();
    if (counter.paints == before)
        w.editor.viewport()->repaint();
    return msSince(t0);
}

// A key press and release sent straight to the editor's view, as the
// window system would deliver them.
void sendKey(MainWindow& w, int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget* view = w.editor.viewport()->parentWidget();
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(view, &press);
    QApplication::sendEvent(view, &release);
}

void typeA(MainWindow& w) { sendKey(w, Qt::Key_A, QStringLiteral("a")); }

// Repeats action up to count times or until budgetMs has passed.
std::vector<double> sample(int count, double budgetMs, const std::function<double()>& action)
{
    std::vector<double> samples;
    const auto t0 = Clock::now();
    while (int(samples.size()) < count && msSince(t0) < budgetMs)
        samples.push_back(action());
    return samples;
}

struct Shown {
    MainWindow w;
    PaintCounter paints{w.editor};

    explicit Shown(std::optional<bool> wrap = std::nullopt)
    {
        answerDialogs(w);
        if (wrap)
            w.editor.setAutoWrap(*wrap);
        showWindow(w);
    }

    bool open(const QString& file)
    {
        const bool ok = openInNewTab(w.docs, w.dialogs, pathText(file));
        settle();
        w.editor.repaint();
        settle();
        return ok;
    }
};

int keys(const QString& file, bool wrap)
{
    Shown win(wrap);
    MainWindow& w = win.w;
    win.open(file);
    report("first", timeToRepaint(w, win.paints, [&] { typeA(w); }));

    const std::map<std::string, std::function<void()>> places = {
        {"start", [&] { w.editor.setSelection(0, 0); }},
        {"middle", [&] { w.editor.setSelection(w.editor.contentLength() / 2, 0); }},
        {"end", [&] { w.editor.moveCaretToEnd(); }},
    };
    for (const char* place : {"start", "middle", "end"}) {
        places.at(place)();
        settle();
        w.editor.repaint();
        const auto s = sample(kKeys, kPlaceBudgetMs, [&] { return timeToRepaint(w, win.paints, [&] { typeA(w); }); });
        report(place, p95(s), s.size());
    }
    return 0;
}

int scroll(const QString& file)
{
    Shown win;
    MainWindow& w = win.w;
    win.open(file);
    for (const bool wrap : {true, false}) {
        w.editor.setAutoWrap(wrap);
        w.editor.setSelection(0, 0);
        settle();
        w.editor.repaint();
        const auto pageDown = sample(50, kPlaceBudgetMs, [&] {
            return timeToRepaint(w, win.paints, [&] { sendKey(w, Qt::Key_PageDown); });
        });
        report(wrap ? "pagedown_wrap" : "pagedown_nowrap", p95(pageDown), pageDown.size());

        auto* area = qobject_cast<QAbstractScrollArea*>(w.editor.viewport()->parentWidget());
        if (!area)
            return 1;
        QScrollBar* bar = area->verticalScrollBar();
        const auto jump = sample(10, kPlaceBudgetMs, [&] {
            bar->setValue(0);
            settle();
            w.editor.repaint();
            return timeToRepaint(w, win.paints, [&] { bar->setValue(bar->maximum()); });
        });
        report(wrap ? "jump_wrap" : "jump_nowrap", p95(jump), jump.size());
    }
    return 0;
}

// Moving about a large file right after opening it, wrap on, while its
// lines are still being laid out in the background: rounds of Ctrl+End,
// Page Down and Page Up there, Ctrl+Home, Page Down, and the scroll bar
// dragged to the middle and clicked, each due a while after the one before.
// A move is timed from when it was due to the end of its repaint, so that
// it includes waiting for what the window was busy with then. The 95th
// percentile of each move over the rounds (of 20 or fewer, the slowest);
// the first Ctrl+End apart; and whether the caret and the status bar's line
// ended up at the end.
int moving(const QString& file)
{
    Shown win(true);
    MainWindow& w = win.w;
    if (!win.open(file))
        return 1;
    auto* area = qobject_cast<QAbstractScrollArea*>(w.editor.viewport()->parentWidget());
    if (!area)
        return 1;
    QScrollBar* bar = area->verticalScrollBar();
    constexpr int kRounds = 8;
    constexpr auto kApart = std::chrono::milliseconds(250);
    const struct {
        const char* figure;
        std::function<void()> move;
    } moves[] = {
        {"ctrl_end", [&] { sendKey(w, Qt::Key_End, {}, Qt::ControlModifier); }},
        {"pagedown_at_end", [&] { sendKey(w, Qt::Key_PageDown); }},
        {"pageup_at_end", [&] { sendKey(w, Qt::Key_PageUp); }},
        {"ctrl_home", [&] { sendKey(w, Qt::Key_Home, {}, Qt::ControlModifier); }},
        {"pagedown_start", [&] { sendKey(w, Qt::Key_PageDown); }},
        {"bar_middle", [&] { bar->setValue(bar->maximum() / 2); }},
        {"bar_click", [&] { bar->triggerAction(QAbstractSlider::SliderPageStepAdd); }},
    };
    std::map<std::string, std::vector<double>> samples;
    double firstEnd = 0;
    bool endShown = true;
    auto due = Clock::now();
    for (int round = 0; round < kRounds; ++round)
        for (const auto& m : moves) {
            due += kApart;
            while (Clock::now() < due)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            win.paints.watchShownView();
            const int before = win.paints.paints;
            m.move();
            QCoreApplication::processEvents();
            if (win.paints.paints == before)
                w.editor.viewport()->repaint();
            const double ms = msSince(due);
            samples[m.figure].push_back(ms);
            if (round == 0 && std::string(m.figure) == "ctrl_end")
                firstEnd = ms;
            if (std::string(m.figure) == "ctrl_end") {
                const Text line = textFromUtf8("行 ") + numberToText(long(w.editor.buffer()->store().lineCount()));
                endShown = endShown && w.status.panelText(StatusBar::kCaretPanel).starts_with(line + textFromUtf8("，"));
            }
            due = std::max(due, Clock::now());
        }
    report("first_ctrl_end", firstEnd);
    for (const auto& [figure, s] : samples)
        report(figure.c_str(), p95(s), s.size());
    report("end_shown", endShown ? 1 : 0);
    return 0;
}

int tabs(const QString& file)
{
    Shown win;
    MainWindow& w = win.w;
    win.open(file);
    win.open(file);
    int target = 1;
    const auto switches = sample(20, 20000, [&] {
        target = 3 - target;
        return timeToRepaint(w, win.paints, [&] { w.tabs.setCurrentTab(target); });
    });
    report("switch", p95(switches), switches.size());
    return 0;
}

int lines(const QString& file)
{
    Shown win;
    win.open(file);
    const auto t0 = Clock::now();
    const std::size_t n = win.w.editor.displayLines().size();
    report("lines", msSince(t0), n);
    return 0;
}

// A screen reader's first question right after opening: the line around
// the middle of the text, before the background layout has got there.
int lineQuestion(const QString& file)
{
    Shown win(true);
    if (!openInNewTab(win.w.docs, win.w.dialogs, pathText(file)))
        return 1;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(win.w.editor.viewport()->parentWidget());
    QAccessibleTextInterface* text = a ? a->textInterface() : nullptr;
    if (!text)
        return 1;
    const auto t0 = Clock::now();
    const int middle = text->characterCount() / 2;
    int start = 0, end = 0;
    const QString line = text->textAtOffset(middle, QAccessible::LineBoundary, &start, &end);
    report("line", msSince(t0), std::size_t(line.size()));
    return 0;
}

// The find bar on a large file: a text typed into its field (set at once,
// as a paste would), to the end of the repaint showing the first match
// selected and the matches on screen; then until every match is counted
// while the window goes on handling its events.
int findBar(const QString& file)
{
    Shown win;
    MainWindow& w = win.w;
    win.open(file);
    w.editor.setSelection(0, 0);
    w.runCommand(cmd::Find);
    settle();
    auto* field = static_cast<QLineEdit*>(w.findBar.control(FindBar::Control::Find));
    const auto t0 = Clock::now();
    report("first", timeToRepaint(w, win.paints, [&] { field->setText(QStringLiteral("123")); }));
    while (!w.findBarControl.counted())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    report("counted", msSince(t0));
    return w.editor.selectionLength() > 0 ? 0 : 1;
}

int memory(const QString& file)
{
    Shown win;
    settle();
    report("empty_kb", selfStatusKb("VmRSS"));
    win.open(file);
    report("opened_kb", selfStatusKb("VmRSS"));
    return 0;
}

int opening(const QString& file)
{
    Shown win;
    bool refused = false;
    win.w.dialogs.answerMessage = [&](const Text&, const Text&) { refused = true; };
    const auto t0 = Clock::now();
    const bool ok = win.open(file);
    report("open", msSince(t0));
    report("peak_kb", selfStatusKb("VmHWM"));
    // Opened means the text is there: the caret reaches past its start.
    win.w.editor.moveCaretToEnd();
    report("opened", ok && !refused && win.w.editor.caretPosition() > 0 ? 1 : 0);
    return 0;
}

// 打印预览 on a large file: from the command to the end of the paint that
// shows its first page, then until all pages are counted while the preview
// goes on handling its events; memory past what the opened file took, at
// its highest while the preview was open.
int printPreview(const QString& file)
{
    Shown win;
    MainWindow& w = win.w;
    if (!win.open(file))
        return 1;
    const double before = selfStatusKb("VmRSS");
    double highest = before;
    const auto t0 = Clock::now();
    w.dialogs.answerPreview = [&](PrintPreview& preview) {
        preview.show();
        while (preview.pagesDrawn() == 0 && msSince(t0) < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        report("first_page", msSince(t0));
        while (!preview.counted() && msSince(t0) < 250000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            highest = std::max(highest, selfStatusKb("VmRSS"));
        }
        if (preview.counted())
            report("counted", msSince(t0), std::size_t(preview.pageCount()));
        // Paging through the middle draws a few pages more.
        preview.showPage(preview.pageCount() / 2);
        settle();
        highest = std::max(highest, selfStatusKb("VmRSS"));
        report("growth_kb", highest - before);
    };
    w.runCommand(cmd::PrintPreview);
    return 0;
}

// 打印 of a whole file to a PDF file: the pages, and memory past what the
// opened file took at its highest (sampled as the print reports progress).
int printToPdf(const QString& file)
{
    Shown win;
    MainWindow& w = win.w;
    if (!win.open(file))
        return 1;
    QTemporaryDir dir;
    const double before = selfStatusKb("VmRSS");
    double highest = before;
    int printed = 0;
    w.dialogs.answerPrint = [&](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(dir.filePath(QStringLiteral("out.pdf")));
        return true;
    };
    // Counted by the progress the print shows, which it updates each page.
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { highest = std::max(highest, selfStatusKb("VmRSS")); });
    sampler.start(20);
    w.dialogs.answerQuestion = [](const Text&) { return true; };
    const auto t0 = Clock::now();
    w.runCommand(cmd::Print);
    const double ms = msSince(t0);
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {dir.filePath(QStringLiteral("out.pdf"))});
    info.waitForFinished();
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    const qsizetype at = out.indexOf(QStringLiteral("Pages:"));
    printed = at < 0 ? 0 : out.mid(at + 6).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
    highest = std::max(highest, selfStatusKb("VmRSS"));
    report("print", ms, std::size_t(printed));
    report("growth_kb", highest - before);
    return printed > 0 ? 0 : 1;
}

// A whole-document command on a large file: from the command to the
// window idle again with the result in place, and the highest resident
// memory while it ran (the peak of opening forgotten first).
int wholeCommand(const QString& file, const std::string& id)
{
    Shown win;
    MainWindow& w = win.w;
    if (!win.open(file))
        return 1;
    const Text common = textFromUtf8("的");
    w.inputBox.answerInput = [&](const Text&, const Text&) {
        return std::optional<Text>(common + " " + textFromUtf8("计算机"));
    };
    std::string command = id;
    if (id == "deleteSameText")
        w.editor.setSelection(w.editor.find(common), 1);
    if (id == "joinSelectedLines" || id == "countSelected")
        w.editor.selectAll();
    if (id == "countSelected")
        command = "countCharacters";
    if (id == "deleteSameTextAcrossLines") {
        // The first line's last character, its break and the next line's first.
        w.editor.setSelection(w.editor.find("\r\n") - 1, 3);
        command = "deleteSameText";
    }
    if (id == "hardReturnsWrapOff") {
        w.editor.setAutoWrap(false);
        command = "hardReturns";
    }
    if (id == "calculateUntitled") {
        w.docs.currentDocument().setPath({});  // a column sum is a new document's
        command = "calculate";
    }
    settle();
    report("opened_kb", selfStatusKb("VmRSS"));
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);  // resets VmHWM to what is resident now
        std::fclose(f);
    }
    const std::uint64_t revision = w.editor.store().revision();
    const auto t0 = Clock::now();
    w.runCommand(command.c_str());
    QCoreApplication::processEvents();
    report("command", msSince(t0));
    report("peak_kb", selfStatusKb("VmHWM"));
    report("changed", w.editor.store().revision() != revision ? 1 : 0);
    return 0;
}

}  // namespace

// A change to file not saved when the window went, kept by its session, and
// brought back by the next window before it is shown, as at a start.
int restoring(const QString& file)
{
    QTemporaryDir state;
    if (!state.isValid())
        return 1;
    const Text folder = pathText(state.path());
    {
        MainWindow w;
        answerDialogs(w);
        w.keepSession(folder);
        showWindow(w);
        if (!openInNewTab(w.docs, w.dialogs, pathText(file)))
            return 1;
        settle();
        w.editor.moveCaretToEnd();
        typeA(w);
        settle();
        w.host.destroy();  // the way out, which keeps the change
    }
    const auto t0 = Clock::now();
    MainWindow w;
    answerDialogs(w);
    w.keepSession(folder);
    showWindow(w);
    w.editor.repaint();
    report("restore", msSince(t0));
    return 0;
}

// Processor time of the whole program, every thread, in ms.
double processorMs()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Bytes handed to write() by this program so far.
double bytesWritten()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toDouble();
    return 0;
}

qint64 folderBytes(const QString& folder)
{
    qint64 n = 0;
    for (const QFileInfo& i : QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        n += i.isDir() ? folderBytes(i.filePath()) : i.size();
    }
    return n;
}

// Lets the window run for ms without spinning: its own processor time is
// what the figures measure.
void idleFor(double ms)
{
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(int(ms), &loop, &QEventLoop::quit);
    loop.exec();
}

// Keys typed into the middle of file, its session kept in state: what
// keeping one costs (bytes written, processor time, the time until it is on
// disk); then keys more, a key every millisecond, and the size of the state
// folder. Ends without a
// word, as when killed, leaving the journal for restoringJournal.
int journaling(const QString& file, const QString& state, int keys)
{
    MainWindow w;
    answerDialogs(w);
    // "-": nothing kept, to tell what the key costs without its journal.
    if (state != QLatin1String("-"))
        w.keepSession(pathText(state));
    showWindow(w);
    if (!openInNewTab(w.docs, w.dialogs, pathText(file)))
        return 1;
    settle();
    const std::size_t middle = w.editor.buffer()->size() / 2;
    w.editor.restorePlace(ViewPlace{middle, middle, 0, 0});
    idleFor(500);
    const QString session = state == QLatin1String("-") ? state : QString::fromStdString(nativePath(w.session->folder()));
    // Until the layout of a large file in the background is done.
    for (const auto t0 = Clock::now(); msSince(t0) < 120000;) {
        const double before = processorMs();
        idleFor(500);
        if (processorMs() - before < 10)
            break;
    }
    // Keys a round of snapshots apart: the processor time of the whole
    // program in the 1.8 s after each (the key's own work, its journal
    // record on disk, and whatever else runs), the median of them. The
    // bench takes the same without a journal from it.
    const bool kept = state != QLatin1String("-");
    const double written0 = bytesWritten();
    double onDisk = 0;
    std::vector<double> processor;
    constexpr int kRounds = 7;
    for (int round = 0; round < kRounds; ++round) {
        const double cpu0 = processorMs();
        typeA(w);
        w.editor.viewport()->repaint();
        idleFor(1800);
        processor.push_back(processorMs() - cpu0);
    }
    // Apart, as watching the folder costs processor time of its own.
    for (int round = 0; kept && round < 3; ++round) {
        typeA(w);
        const auto typed = Clock::now();
        const qint64 before = folderBytes(session);
        while (folderBytes(session) == before && msSince(typed) < 10000)
            idleFor(5);
        onDisk = std::max(onDisk, msSince(typed));
        idleFor(500);
    }
    std::sort(processor.begin(), processor.end());
    report("on_disk_ms", onDisk);
    report("written_kb", (bytesWritten() - written0) / 1024 / (kept ? kRounds + 3 : kRounds));
    report("processor_ms", processor[kRounds / 2]);

    for (int i = 1; i < keys; ++i) {
        typeA(w);
        idleFor(1);
    }
    idleFor(2 * SessionKeeper::kSnapshotDelayMs + 500);
    if (w.session)
        w.session->waitForWrites();
    report("state_kb", double(folderBytes(state)) / 1024);
    report("peak_kb", selfStatusKb("VmHWM"));
    std::fflush(stdout);
    ::_exit(0);  // no way out taken
}

// The next start restoring what journaling left: its time to the text's
// first paint and its peak memory.
int restoringJournal(const QString& state)
{
    // Timed as opening is: from the window on screen to the text in it.
    MainWindow w;
    answerDialogs(w);
    showWindow(w);
    const auto t0 = Clock::now();
    w.keepSession(pathText(state));
    QCoreApplication::processEvents();
    w.editor.repaint();
    report("restore", msSince(t0));
    report("peak_kb", selfStatusKb("VmHWM"));
    report("restored", w.table.at(w.tabs.currentTab()).buffer().isModified() ? 1 : 0);
    return 0;
}

int runWindowCase(const QStringList& args)
{
    const QString name = args.value(0), file = args.value(1);
    if (name == QLatin1String("keys"))
        return keys(file, args.value(2) == QLatin1String("1"));
    if (name == QLatin1String("scroll"))
        return scroll(file);
    if (name == QLatin1String("tabs"))
        return tabs(file);
    if (name == QLatin1String("moving"))
        return moving(file);
    if (name == QLatin1String("lines"))
        return lines(file);
    if (name == QLatin1String("memory"))
        return memory(file);
    if (name == QLatin1String("linequestion"))
        return lineQuestion(file);
    if (name == QLatin1String("open"))
        return opening(file);
    if (name == QLatin1String("restore"))
        return restoring(file);
    if (name == QLatin1String("journal"))
        return journaling(file, args.value(2), args.value(3).toInt());
    if (name == QLatin1String("restorejournal"))
        return restoringJournal(file);
    if (name == QLatin1String("find"))
        return findBar(file);
    if (name == QLatin1String("preview"))
        return printPreview(file);
    if (name == QLatin1String("print"))
        return printToPdf(file);
    if (name == QLatin1String("command"))
        return wholeCommand(file, args.value(2).toStdString());
    std::fprintf(stderr, "unknown case %s\n", qPrintable(name));
    return 2;
}
