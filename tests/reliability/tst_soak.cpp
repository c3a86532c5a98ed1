// A long seeded random walk over the real main window: documents are made,
// typed into (Chinese and line breaks included), hidden, switched, opened,
// saved to temporary files and run through the edit, tool and view commands,
// and the document table is checked after every step against a small model
// of what each tab should hold. Each window keeps its session; after its
// exit the next start must bring back exactly its unsaved documents.
//
// QIRUN_SOAK_SEED and QIRUN_SOAK_STEPS override the seed and the number of
// steps for longer runs; a failure names the seed, the window and the step,
// with the last actions taken.
#include "fileops.h"
#include "fonts.h"
#include "mainwindow.h"
#include "printpreview.h"
#include "qtext.h"
#include "testing.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QTemporaryDir>
#include <QAbstractButton>
#include <QPrinter>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <random>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr quint64 kDefaultSeed = 20240611;
constexpr qint64 kDefaultSteps = 20000;
// Each window runs this many steps, then closes and a fresh one starts: the
// window's whole life goes under the leak checker many times over.
constexpr qint64 kStepsPerWindow = 2000;
// Tabs are never removed, so past this many the walk stops adding them.
constexpr int kMaxTabs = 30;
// Documents are trimmed past this many characters to keep every step quick.
constexpr long kMaxLength = 1500;

quint64 envNumber(const char* name, quint64 fallback)
{
    bool ok = false;
    const quint64 v = qEnvironmentVariable(name).toULongLong(&ok);
    return ok ? v : fallback;
}

// The bytes a document's file should hold. Byte by byte: a break after a
// stray lead byte is still a break.
Text fileBytes(const Text& text, bool lf)
{
    if (!lf)
        return text;
    Text out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    return out;
}

// Whether the program keeps a file's breaks as LF when it writes it again: a
// file without any break is written with CR LF.
bool isLfOnly(std::string_view b) { return b.find('\n') != b.npos && b.find("\r\n") == b.npos; }

const std::vector<const char*> kPieces = {
    "hello", "Hello World", "  indented", "a:b/c?", "(1+2)*3", "12", "3.5", "电脑", "计算机", "中文字符",
    "ＡＢＣ全角", "abc ABC", "\t tab", "一二三四五六七八九十", "x", "？", "，。", "memo", "0", "-7",
};

class Walk {
public:
    Walk(MainWindow& w, std::mt19937_64& rng, const QString& dirPath) : w(w), rng(rng), dirPath(dirPath)
    {
        texts.assign(1, w.editor.content());
        paths.assign(1, Text());
        lf.assign(1, false);
        hidden.assign(1, false);
        w.dialogs.answerOpen = [this] {
            ++openDialogs;
            return toOpen;
        };
        w.dialogs.answerSave = [this](const Text&) -> std::optional<Text> {
            const std::optional<Text> a = pickSaveAnswer();
            saveAnswers.push_back({this->w.tabs.currentTab(), a});
            return a;
        };
        w.dialogs.answerMessage = [this](const Text& text, const Text& title) { messages.push_back({text, title}); };
        // Two tabs may hold one file: saving the second over the first's
        // write is what the walk expects (the last save wins).
        w.dialogs.answerQuestion = [](const Text&) { return true; };
        w.inputBox.answerInput = [this](const Text&, const Text&) -> std::optional<Text> {
            if (chance(15))
                return std::nullopt;
            return T(piece()) + " " + (chance(30) ? Text() : T(piece()));
        };
        w.settingsDialogs.font.answerFont = [this](FontChoice& c) {
            if (chance(30))
                return false;
            c.faceName = chance(50) ? T("宋体") : Text("DejaVu Sans");
            c.pointSize = chance(50) ? 9 : 12;
            c.bold = chance(20);
            return true;
        };
        // Printing goes to a PDF file now and then, else it is cancelled.
        w.dialogs.answerPrint = [this](QPrinter& p) { return toPdf(p); };
        w.dialogs.answerPreview = [](PrintPreview& preview) { preview.printButton()->click(); };
        // The help window is closed as soon as it runs.
        w.settingsDialogs.help.onOpen = [](QDialog* d) { QTimer::singleShot(0, d, &QDialog::reject); };
    }

    // One random action and the checks after it; false with why on a fault.
    bool step(qint64 n)
    {
        stepNo = n;
        messages.clear();
        saveAnswers.clear();
        openDialogs = 0;
        // Only an undo right after an edit has a known outcome.
        undoExpected = std::exchange(undoGivesBack, std::nullopt);
        switchStep = false;
        shownBefore = current();
        const int r = int(rng() % 1000);
        if (w.editor.contentLength() > kMaxLength)
            trim();
        else if (r < 170)
            typeText();
        else if (r < 230)
            typeKeys();
        else if (r < 270)
            select();
        else if (r < 300)
            newDocument();
        else if (r < 380)
            switchTab();
        else if (r < 388)
            hideTab();
        else if (r < 394)
            reopenTab();
        else if (r < 430)
            openFiles();
        else if (r < 480)
            save();
        else if (r < 545)
            undo();
        else if (r < 560)
            trim();  // also now and then on a short document
        else if (r < 565)
            resizeWindow();
        else
            command();
        return check();
    }

    struct Figures {
        int switches = 0;
        int undoChecks = 0;
        int filesChecked = 0;
    } figures;
    QString summary() const
    {
        return u"%1 tabs (%2 hidden), %3 switches checked, %4 undos checked, %5 saved files checked"_s
            .arg(texts.size())
            .arg(std::count(hidden.begin(), hidden.end(), true))
            .arg(figures.switches)
            .arg(figures.undoChecks)
            .arg(figures.filesChecked);
    }

    QString report() const
    {
        QString s = u"step %1: %2\nlast actions:"_s.arg(stepNo).arg(error);
        for (const QString& a : recent)
            s += u"\n  "_s + a;
        return s;
    }

private:
    MainWindow& w;
    std::mt19937_64& rng;
    QString dirPath;
    qint64 stepNo = 0;
    QString error;
    std::deque<QString> recent;

    // The model: per tab position, the text it holds, its path, whether its
    // file uses LF alone, whether it is hidden.
    std::vector<Text> texts;
    TextList paths;
    std::vector<bool> lf;
    std::vector<bool> hidden;
    std::vector<int> hiddenOrder;  // most recently hidden last
    int expectedCurrent = 0;
    // Set by steps that may not change the text on display.
    bool textKept = true;
    // The text an undo right now must give back, when the last step was one
    // edit of the tab on display.
    std::optional<Text> undoGivesBack;
    std::optional<Text> undoExpected;
    // Set by the steps that only move between tabs.
    bool switchStep = false;
    int shownBefore = 0;

    // Files this walk wrote: their text as the editor shows it, and whether
    // they use LF alone.
    std::map<Text, std::pair<Text, bool>> files;
    int serial = 0;

    // Dialog answers and what the dialogs were asked this step.
    TextList toOpen;
    int openDialogs = 0;
    std::vector<std::pair<int, std::optional<Text>>> saveAnswers;
    std::vector<std::pair<Text, Text>> messages;

    bool chance(int percent) { return int(rng() % 100) < percent; }
    int below(int n) { return n <= 0 ? 0 : int(rng() % unsigned(n)); }
    const char* piece() { return kPieces[std::size_t(below(int(kPieces.size())))]; }
    // Now and then a command goes through its shortcut, which needs the
    // window active.
    bool byKeys() { return chance(25) && QApplication::activeWindow() == w.host.topLevel(); }
    static QString shown(const Text& t) { return Q(t).replace(u"\r\n"_s, u"⏎"_s); }

    void log(const QString& a)
    {
        recent.push_back(a);
        if (recent.size() > 16)
            recent.pop_front();
    }
    bool fail(const QString& why)
    {
        error = why;
        return false;
    }
    int current() const { return w.tabs.currentTab(); }
    int tabCount() const { return w.tabs.tabCount(); }

    Text newPath(bool chinese = false)
    {
        ++serial;
        const QString name = (chinese ? u"文件%1.txt"_s : u"f%1.txt"_s).arg(serial);
        return pathFromNative(QDir(dirPath).filePath(name).toStdString());
    }
    Text missingFolderPath() { return pathFromNative(QDir(dirPath).filePath(u"nosuch/x.txt"_s).toStdString()); }

    Text randomText()
    {
        Text t;
        const int n = 1 + below(4);
        for (int i = 0; i < n; ++i) {
            t += T(piece());
            if (chance(40))
                t += "\r\n";
            if (chance(10))
                t += "\r\n\r\n";
        }
        return t;
    }

    // A file on disk with known bytes, for the open dialog.
    Text makeFile()
    {
        Text text = randomText();
        // Now and then a stray lead byte, which the editor keeps as it is.
        if (chance(10))
            text = "\x81" + text + "\xFE\r\nend";
        const Text bytes = fileBytes(text, chance(35));
        const Text path = newPath(chance(30));
        QFile f(QString::fromStdString(nativePath(path)));
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes.data(), qint64(bytes.size()));
        files[path] = {text, isLfOnly(bytes)};
        return path;
    }

    std::optional<Text> pickSaveAnswer()
    {
        const int r = below(100);
        if (r < 15)
            return std::nullopt;
        if (r < 20)
            return missingFolderPath();
        if (r < 30) {
            if (const std::optional<Text> f = fileNoTabHas())
                return f;
        }
        return newPath(chance(20));
    }

    // A file made or saved before that no tab holds: a tab whose file
    // changes under it is read again, which the model does not follow.
    std::optional<Text> fileNoTabHas()
    {
        TextList free;
        for (const auto& [path, content] : files)
            if (std::find(paths.begin(), paths.end(), path) == paths.end())
                free.push_back(path);
        if (free.empty())
            return std::nullopt;
        return free[std::size_t(below(int(free.size())))];
    }

    bool toPdf(QPrinter& p)
    {
        if (!chance(20))
            return false;
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(dirPath + u"/printed.pdf"_s);
        return true;
    }

    // ---- Actions

    void typeText()
    {
        Text t = randomText();
        if (chance(20))
            t = T("中文") + "\r\n";
        log(u"type "_s + shown(t));
        const Text before = w.editor.content();
        w.editor.setSelectedText(t);
        editedOnce(before);
    }

    // Real key presses into the editor: letters, Return, Backspace, and
    // Chinese committed as an input method does.
    void typeKeys()
    {
        QWidget* edit = w.editor.viewport()->parentWidget();
        const int r = below(4);
        if (r == 0) {
            log(u"keys Return"_s);
            QTest::keyClick(w.editor.viewport(), Qt::Key_Return);
        } else if (r == 1) {
            log(u"keys Backspace"_s);
            QTest::keyClick(w.editor.viewport(), Qt::Key_Backspace);
        } else if (r == 2) {
            const QString s = chance(50) ? u"abc xyz"_s : u"Q: 1+2"_s;
            log(u"keys "_s + s);
            QTest::keyClicks(w.editor.viewport(), s);
        } else {
            const QString s = chance(50) ? u"汉字"_s : u"记事本，"_s;
            log(u"input method "_s + s);
            QInputMethodEvent commit;
            commit.setCommitString(s);
            QApplication::sendEvent(edit, &commit);
        }
        textKept = false;
        undoGivesBack.reset();
    }

    void select()
    {
        const long len = w.editor.contentLength();
        if (chance(20)) {
            log(u"select all"_s);
            w.editor.selectAll();
        } else {
            const long start = below(int(len + 1));
            const long n = below(int(len - start + 1));
            log(u"select %1+%2"_s.arg(start).arg(n));
            w.editor.setSelection(start, n);
        }
    }

    void appendModelTab(const Text& text, const Text& path, bool useLf)
    {
        texts.push_back(text);
        paths.push_back(path);
        lf.push_back(useLf);
        hidden.push_back(false);
    }

    void newDocument()
    {
        if (tabCount() >= kMaxTabs)
            return switchTab();
        log(u"new"_s);
        if (byKeys())
            QTest::keyClick(w.editor.viewport(), Qt::Key_N, Qt::ControlModifier);
        else
            w.runCommand("new");
        appendModelTab({}, {}, false);
        expectedCurrent = tabCount() - 1;
        switchStep = true;
    }

    void switchTab()
    {
        const int n = tabCount();
        const int r = below(10);
        int target = expectedCurrent;
        auto selectable = [&](int p) { return p >= 0 && p < n && !hidden[std::size_t(p)]; };
        if (r < 2) {
            log(u"first tab"_s);
            w.runCommand("firstTab");
            target = 0;
        } else if (r < 4) {
            log(u"last tab"_s);
            w.dispatchToolbar(24);
            if (selectable(n - 1))
                target = n - 1;
        } else if (r < 6) {
            // A click on a visible header, when it is in view.
            const int p = below(n);
            const QRect rect = w.tabs.tabRect(p);
            if (!selectable(p) || !clickable(rect))
                return switchTab();
            log(u"click tab %1"_s.arg(p));
            QTest::mouseClick(w.tabs.headerWidget(), Qt::LeftButton, {}, rect.center());
            target = p;
        } else {
            // Any position, also hidden or missing ones, which are refused.
            const int p = below(n + 2) - 1;
            log(u"current tab := %1"_s.arg(p));
            w.tabs.setCurrentTab(p);
            if (selectable(p))
                target = p;
        }
        expectedCurrent = target;
        switchStep = true;
    }

    // A header wholly in view and clear of the scroll buttons.
    bool clickable(const QRect& header) const
    {
        const QRect area = w.tabs.headerWidget()->rect().adjusted(0, 0, -60, 0);
        return header.isValid() && area.contains(header);
    }

    void hideTab()
    {
        const int p = current();
        const QRect rect = w.tabs.tabRect(p);
        if (chance(50) && clickable(rect)) {
            log(u"double-click tab %1"_s.arg(p));
            QTest::mouseDClick(w.tabs.headerWidget(), Qt::LeftButton, {}, rect.center());
        } else {
            log(u"hide current tab %1"_s.arg(p));
            w.docs.hideCurrentTab();
        }
        if (p != 0) {
            hidden[std::size_t(p)] = true;
            hiddenOrder.push_back(p);
            expectedCurrent = 0;
        }
        switchStep = true;
    }

    // 恢复关闭的文章: the most recently hidden tab comes back and is current.
    void reopenTab()
    {
        log(u"reopen a hidden tab"_s);
        w.runCommand("reopenHiddenTab");
        // One shown again meanwhile (by 全部保存) is passed over.
        while (!hiddenOrder.empty()) {
            const int p = hiddenOrder.back();
            hiddenOrder.pop_back();
            if (!hidden[std::size_t(p)])
                continue;
            hidden[std::size_t(p)] = false;
            expectedCurrent = p;
            break;
        }
        switchStep = true;
    }

    void openFiles()
    {
        toOpen.clear();
        const int r = below(100);
        const int count = r < 15 ? 0 : r < 70 ? 1 : 2 + below(2);
        // Past the tab limit only one file into an empty editor, or a cancel.
        const int room = kMaxTabs - tabCount() > 0 ? kMaxTabs - tabCount() : w.editor.content().empty() ? 1 : 0;
        for (int i = 0; i < count && i < room; ++i) {
            const int k = below(10);
            const std::optional<Text> again = k >= 5 && k < 8 ? fileNoTabHas() : std::nullopt;
            if (again && std::find(toOpen.begin(), toOpen.end(), *again) == toOpen.end())
                toOpen.push_back(*again);
            else if (k < 8)
                toOpen.push_back(makeFile());
            else if (k < 9)
                toOpen.push_back(newPath());  // does not exist: an empty document with that name
            else
                toOpen.push_back(pathFromNative(dirPath.toStdString()));  // a folder: refused with a message
        }
        QStringList names;
        for (const Text& p : toOpen)
            names << Q(p);
        log(u"open [%1]"_s.arg(names.join(u", "_s)));

        const int p = current();
        const bool wasEmpty = w.editor.content().empty();
        w.runCommand("open");

        // What each chosen path should become.
        auto outcome = [&](const Text& path) -> std::optional<std::pair<Text, bool>> {
            if (QFileInfo(QString::fromStdString(nativePath(path))).isDir())
                return std::nullopt;
            const auto it = files.find(path);
            if (it != files.end())
                return it->second;
            return std::make_pair(Text(), false);
        };
        int refused = 0;
        if (toOpen.size() == 1 && wasEmpty) {
            if (const auto o = outcome(toOpen.front())) {
                texts[std::size_t(p)] = o->first;
                paths[std::size_t(p)] = toOpen.front();
                lf[std::size_t(p)] = o->second;
            } else {
                ++refused;
            }
            expectedCurrent = p;
        } else {
            // The first file opened is on display; with none, the tab stays.
            int first = -1;
            for (const Text& path : toOpen) {
                if (const auto o = outcome(path)) {
                    appendModelTab(o->first, path, o->second);
                    if (first < 0)
                        first = int(texts.size()) - 1;
                } else {
                    ++refused;
                }
            }
            expectedCurrent = first >= 0 ? first : p;
        }
        undoGivesBack.reset();
        if (openDialogs != 1)
            fail(u"the open dialog was shown %1 times"_s.arg(openDialogs));
        int refusals = 0;
        for (const auto& m : messages)
            refusals += m.first.starts_with(T("无法打开文件：")) ? 1 : 0;
        if (refusals != refused && error.isEmpty())
            fail(u"%1 files refused, %2 refusal messages"_s.arg(refused).arg(refusals));
        textKept = true;  // what is on display must be the file's text
    }

    void save()
    {
        const int r = below(10);
        const int p = current();
        TextList pathsBefore;
        for (int i = 0; i < w.table.size(); ++i)
            pathsBefore.push_back(w.table.at(i).path());
        // (tab, path) in the order the program writes them.
        std::vector<std::pair<int, Text>> writes;
        if (r < 6) {
            log(u"save"_s);
            if (byKeys())
                QTest::keyClick(w.editor.viewport(), Qt::Key_S, Qt::ControlModifier);
            else
                w.runCommand("save");
            if (!pathsBefore[std::size_t(p)].empty())
                writes.push_back({p, pathsBefore[std::size_t(p)]});
            else if (!saveAnswers.empty() && saveAnswers.front().second)
                writes.push_back({p, *saveAnswers.front().second});
            expectDialogs(pathsBefore[std::size_t(p)].empty() ? 1 : 0);
        } else if (r < 8) {
            log(u"save as"_s);
            w.runCommand("saveAs");
            if (!saveAnswers.empty() && saveAnswers.front().second)
                writes.push_back({p, *saveAnswers.front().second});
            expectDialogs(1);
        } else {
            log(u"save all"_s);
            // Hidden documents with unsaved work are saved too; whether a
            // document has any is the one thing the model does not follow.
            std::vector<bool> hiddenWork;
            for (int i = 0; i < int(texts.size()); ++i)
                hiddenWork.push_back(hidden[std::size_t(i)] && hasUnsavedWork(w.table.at(i)));
            w.runCommand("saveAll");
            std::size_t asked = 0;
            int lastVisible = 0;
            for (int i = 0; i < int(texts.size()); ++i) {
                if (hidden[std::size_t(i)] && !hiddenWork[std::size_t(i)])
                    continue;
                bool saved = true;
                if (!pathsBefore[std::size_t(i)].empty()) {
                    writes.push_back({i, pathsBefore[std::size_t(i)]});
                } else if (asked < saveAnswers.size()) {
                    if (saveAnswers[asked].first != i)
                        fail(u"save dialog for tab %1 while tab %2 was due"_s.arg(saveAnswers[asked].first).arg(i));
                    if (saveAnswers[asked].second)
                        writes.push_back({i, *saveAnswers[asked].second});
                    saved = saveAnswers[asked].second && *saveAnswers[asked].second != missingFolderPath();
                    ++asked;
                }
                // A hidden one is hidden again once saved, and stays shown otherwise.
                if (!saved)
                    hidden[std::size_t(i)] = false;
                if (!hidden[std::size_t(i)])
                    lastVisible = i;
            }
            if (asked != saveAnswers.size())
                fail(u"%1 save dialogs, %2 expected"_s.arg(saveAnswers.size()).arg(asked));
            expectedCurrent = lastVisible;
            if (messages.empty() || messages.back().second != T("全部保存"))
                fail(u"no closing message after saving all"_s);
        }
        // Later writes to the same file win; a failed write is reported and
        // stores no path.
        std::map<Text, std::pair<int, Text>> finalBytes;
        for (const auto& [i, path] : writes) {
            const bool failed = std::any_of(messages.begin(), messages.end(), [&](const auto& m) {
                return m.first.starts_with(T("保存失败：") + path + "\r\n");
            });
            if (failed) {
                if (path != missingFolderPath())
                    fail(u"saving to %1 failed"_s.arg(Q(path)));
                finalBytes.erase(path);
                continue;
            }
            if (path == missingFolderPath())
                fail(u"saving into a missing folder was not reported"_s);
            paths[std::size_t(i)] = path;
            finalBytes[path] = {i, fileBytes(texts[std::size_t(i)], lf[std::size_t(i)])};
        }
        for (const auto& [path, written] : finalBytes) {
            ++figures.filesChecked;
            const QByteArray got = readBytes(path);
            if (got != QByteArray::fromStdString(written.second) && error.isEmpty())
                fail(u"%1 holds %2, tab %3 has %4"_s.arg(Q(path), QString::fromLatin1(got.toHex()))
                         .arg(written.first)
                         .arg(QString::fromLatin1(QByteArray::fromStdString(written.second).toHex())));
            files[path] = {texts[std::size_t(written.first)], isLfOnly(written.second)};
        }
    }

    void expectDialogs(std::size_t n)
    {
        if (saveAnswers.size() != n && error.isEmpty())
            fail(u"%1 save dialogs, %2 expected"_s.arg(saveAnswers.size()).arg(n));
    }

    void undo()
    {
        const std::optional<Text> back = undoExpected;
        if (byKeys()) {
            log(u"undo by Ctrl+Z"_s);
            QTest::keyClick(w.editor.viewport(), Qt::Key_Z, Qt::ControlModifier);
        } else {
            log(u"undo"_s);
            w.runCommand("undo");
        }
        QCoreApplication::processEvents();
        figures.undoChecks += back ? 1 : 0;
        if (back && w.editor.content() != *back)
            fail(u"undo gave %1, expected %2"_s.arg(shown(w.editor.content()), shown(*back)));
        textKept = false;
        undoGivesBack.reset();
    }

    // A person selects all and types over it; long documents are cut back so.
    void trim()
    {
        log(u"select all and type over"_s);
        w.editor.selectAll();
        const Text before = w.editor.content();
        w.editor.setSelectedText(randomText());
        editedOnce(before);
    }

    void resizeWindow()
    {
        const int width = 400 + below(500);
        log(u"window width %1"_s.arg(width));
        w.host.setWidth(width);
    }

    // One command of the 编辑, 工具 and 设置 menus or the toolbar.
    void command()
    {
        struct Entry {
            const char* id;
            int weight;
            bool changesText;
        };
        // Left out: the commands that start other programs or change the
        // desktop's default editor.
        static const std::vector<Entry> entries = {
            {"selectAll", 4, false},       {"cut", 6, true},
            {"copy", 4, false},            {"paste", 6, true},
            {"delete", 6, true},           {"findReplace", 5, true},
            {"selectAllCopy", 3, false},   {"insertLineBreak", 4, true},
            {"insertSeparator", 3, true},  {"deleteBlankLines", 5, true},
            {"deleteLeadingSpaces", 5, true}, {"deleteSameText", 5, true},
            {"joinSelectedLines", 5, true}, {"indentFirstLines", 5, true},
            {"blankLineAfter", 5, true},   {"hardReturns", 5, true},
            {"toLower", 4, true},          {"toUpper", 4, true},
            {"toHalfWidth", 4, true},      {"toFullWidth", 4, true},
            {"countCharacters", 3, false}, {"wordWrap", 2, false},
            {"defaultFont", 1, false},     {"font", 1, false},
            {"about", 1, false},           {"help", 1, false},
            {"alwaysOnTop", 1, false},     {"calculate", 1, true},
            {"redo", 5, true},             {"find", 2, false},
            {"findNext", 4, false},        {"findPrevious", 3, false},
            {"goToLine", 3, false},        {"zoomIn", 2, false},
            {"zoomOut", 2, false},         {"zoomReset", 1, false},
            {"print", 1, false},           {"printPreview", 1, false},
        };
        static const int total = [] {
            int t = 0;
            for (const Entry& e : entries)
                t += e.weight;
            return t;
        }();
        int r = below(total);
        const Entry* e = &entries.front();
        for (const Entry& x : entries) {
            if (r < x.weight) {
                e = &x;
                break;
            }
            r -= x.weight;
        }
        // The expression helper is a process of its own: rarely.
        if (std::string_view(e->id) == "calculate" && !chance(15))
            e = &entries.front();
        log(u"command "_s + QString::fromLatin1(e->id));

        const Text before = w.editor.content();
        QAction* a = w.action(e->id);
        if (a && !a->shortcut().isEmpty() && byKeys())
            QTest::keySequence(w.editor.viewport(), a->shortcut());
        else
            w.runCommand(e->id);
        QCoreApplication::processEvents();

        const std::string_view id = e->id;
        if (id == "countCharacters" || id == "about") {
            if (messages.size() != 1)
                fail(u"%1 messages after %2"_s.arg(messages.size()).arg(QString::fromLatin1(e->id)));
        }
        if (id == "alwaysOnTop") {
            // The flag change hides and shows the window; a person clicks it
            // again. Shortcuts wait until it is active (see byKeys).
            w.host.topLevel()->activateWindow();
        }
        if (e->changesText)
            editedOnce(before);
        else
            undoGivesBack.reset();
    }

    // After one edit of the tab on display: an undo right away gives back
    // the text before it.
    void editedOnce(const Text& before)
    {
        QCoreApplication::processEvents();
        textKept = false;
        if (w.editor.content() != before)
            undoGivesBack = before;
        else
            undoGivesBack.reset();
    }

    // ---- The document table's invariants

    bool check()
    {
        QCoreApplication::processEvents();
        if (!error.isEmpty())
            return false;
        const int n = tabCount();
        if (w.table.size() != n)
            return fail(u"%1 tabs, %2 documents"_s.arg(n).arg(w.table.size()));
        if (int(texts.size()) != n)
            return fail(u"%1 tabs, the model has %2"_s.arg(n).arg(texts.size()));
        const int cur = current();
        if (cur != expectedCurrent)
            return fail(u"tab %1 is current, expected %2"_s.arg(cur).arg(expectedCurrent));
        if (cur < 0 || cur >= n || w.tabs.isTabHidden(cur))
            return fail(u"current tab %1 is not selectable"_s.arg(cur));
        if (w.editor.buffer() != &w.table.at(cur).buffer())
            return fail(u"the editor does not show tab %1's document"_s.arg(cur));
        int closed = 0;
        for (int i = 0; i < n; ++i) {
            const std::size_t k = std::size_t(i);
            if (w.tabs.isTabHidden(i) != hidden[k])
                return fail(u"tab %1 hidden: %2"_s.arg(i).arg(w.tabs.isTabHidden(i)));
            closed += hidden[k] ? 1 : 0;
            if (w.table.at(k).path() != paths[k])
                return fail(u"tab %1 has the path %2, expected %3"_s.arg(i).arg(Q(w.table.at(k).path()), Q(paths[k])));
            if ((w.table.at(i).lineBreak() == LineBreak::Lf) != lf[k])
                return fail(u"tab %1 has the wrong line-break kind"_s.arg(i));
            if (i != cur && w.table.at(i).buffer().text() != texts[k])
                return fail(u"tab %1 holds %2, expected %3"_s.arg(i).arg(shown(w.table.at(i).buffer().text()), shown(texts[k])));
        }
        const Text text = w.editor.content();
        if (switchStep && cur != shownBefore) {
            ++figures.switches;
            if (w.table.currentPath != paths[std::size_t(cur)])
                return fail(u"after the switch to tab %1 the current path is %2, expected %3"_s.arg(cur).arg(
                    Q(w.table.currentPath), Q(paths[std::size_t(cur)])));
        }
        if (textKept && text != texts[std::size_t(cur)])
            return fail(u"tab %1 shows %2, expected %3"_s.arg(cur).arg(shown(text), shown(texts[std::size_t(cur)])));
        texts[std::size_t(cur)] = text;
        textKept = true;
        if (w.docs.openCount() != n - closed)
            return fail(u"%1 tabs open, %2 of %3 hidden"_s.arg(w.docs.openCount()).arg(closed).arg(n));
        const Editor::LineColumn at = w.editor.caretLineColumn();
        if (w.status.panelText(StatusBar::kCaretPanel) != caretPanelText(at.line, at.column))
            return fail(u"caret panel reads %1 at line %2, column %3"_s.arg(Q(w.status.panelText(StatusBar::kCaretPanel)))
                            .arg(at.line)
                            .arg(at.column));
        if (w.action("undo")->isEnabled() != w.editor.canUndo() || w.action("redo")->isEnabled() != w.editor.canRedo())
            return fail(u"撤销/重做 enabled %1/%2, the editor can %3/%4"_s.arg(w.action("undo")->isEnabled())
                            .arg(w.action("redo")->isEnabled())
                            .arg(w.editor.canUndo())
                            .arg(w.editor.canRedo()));
        const Text panel = T("文章：") + numberToText(cur + 1) + "/" + numberToText(n - closed);
        if (w.status.panelText(0) != panel)
            return fail(u"document panel reads %1, expected %2"_s.arg(Q(w.status.panelText(0)), Q(panel)));
        return true;
    }
};

}  // namespace

class TestSoak : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installFontSubstitutions(); }

    // One row per window, each with its own seed drawn from the walk's seed.
    void randomWalk_data()
    {
        QTest::addColumn<quint64>("seed");
        QTest::addColumn<qint64>("steps");
        const quint64 seed = envNumber("QIRUN_SOAK_SEED", kDefaultSeed);
        const qint64 steps = qint64(envNumber("QIRUN_SOAK_STEPS", quint64(kDefaultSteps)));
        std::mt19937_64 seeds(seed);
        for (qint64 done = 0, window = 1; done < steps; done += kStepsPerWindow, ++window)
            QTest::addRow("seed %llu window %lld", seed, window)
                << quint64(seeds()) << std::min(kStepsPerWindow, steps - done);
    }

    void randomWalk()
    {
        QFETCH(quint64, seed);
        QFETCH(qint64, steps);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        std::mt19937_64 rng(seed);
        const Text state = pathFromNative(dir.filePath(u"state"_s).toStdString());
        auto w = std::make_unique<MainWindow>();
        w->keepSession(state);
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w->host.topLevel()));
        {
            Walk walk(*w, rng, dir.path());
            for (qint64 n = 1; n <= steps; ++n) {
                if (!walk.step(n))
                    QFAIL(qPrintable(u"window seed %1 (QIRUN_SOAK_SEED=%2 reproduces the whole walk), "_s.arg(seed)
                                         .arg(envNumber("QIRUN_SOAK_SEED", kDefaultSeed)) + walk.report()));
            }
            qInfo().noquote() << steps << "steps:" << walk.summary();
        }
        // The way out a person takes; the window then goes with all its
        // tabs, and the next start brings back what was not saved.
        const std::vector<std::pair<Text, Text>> unsaved = unsavedWork(*w);
        w->runCommand("exit");
        QCoreApplication::processEvents();
        w.reset();
        QCoreApplication::processEvents();
        MainWindow again;
        // Tabs of the walk save over each other's files (a save replaces the
        // file), so a restored tab may be told its path now names another
        // file; nothing else is said.
        TextList said;
        again.dialogs.answerMessage = [&said](const Text& text, const Text&) { said.push_back(text); };
        again.keepSession(state);
        for (const Text& t : said)
            QVERIFY2(t.starts_with(T("以下文章的路径现在是另一个文件")), qPrintable(Q(t)));
        const std::vector<std::pair<Text, Text>> restored = unsavedWork(again);
        QCOMPARE(restored.size(), unsaved.size());
        for (std::size_t i = 0; i < unsaved.size(); ++i) {
            QCOMPARE(Q(restored[i].first), Q(unsaved[i].first));
            QCOMPARE(Q(restored[i].second), Q(unsaved[i].second));
        }
        if (unsaved.empty())
            QCOMPARE(again.table.size(), 1);
    }

private:
    // Text and path of each document with unsaved work, in the order a
    // restore brings them back: the shown tabs, then the hidden ones. A
    // document whose text is what its file now holds (another tab saved the
    // same file) has nothing to lose and comes back unmodified.
    static std::vector<std::pair<Text, Text>> unsavedWork(MainWindow& w)
    {
        std::vector<std::pair<Text, Text>> shown, hidden;
        for (int p = 0; p < w.table.size(); ++p)
            if (const Document& doc = w.table.at(p);
                hasUnsavedWork(doc) && (doc.path().empty() || readBytes(doc.path()) != B(doc.buffer().bytes())))
                (w.tabs.isTabHidden(p) ? hidden : shown).push_back({w.table.at(p).buffer().text(), w.table.at(p).path()});
        shown.insert(shown.end(), hidden.begin(), hidden.end());
        return shown;
    }

};

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
