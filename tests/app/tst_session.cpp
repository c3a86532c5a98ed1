// Unsaved work kept across exits and crashes, through the real window and
// the real program: every way out, start again, and compare what comes back
// (texts, paths, line breaks, forms, titles, the tab on display); the plain
// start when nothing was unsaved; files on disk left alone; two programs at
// once; damaged snapshots; snapshots that follow changes and go with them.
#include "../documents/fixture.h"
#include "fonts.h"
#include "opening.h"
#include "journal.h"
#include "snapshot.h"
#include "statefolder.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <cstring>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// One run of the program in this process: the window with a person at its
// dialogs, keeping its session in state.
struct Run {
    explicit Run(const Text& state) : person(w.dialogs) { w.keepSession(state); }
    MainWindow w;
    Person person;
};

// What a tab should bring back.
struct Expected {
    Text text, path, title;
    LineBreak lineBreak;
    FileForm form;
};

std::vector<Expected> unsavedOf(MainWindow& w)
{
    w.tabs.setCurrentTab(w.tabs.currentTab());
    std::vector<Expected> out;
    for (int p = 0; p < w.table.size(); ++p) {
        const Document& d = w.table.at(p);
        if (hasUnsavedWork(d))
            out.push_back({d.buffer().text(), d.path(), w.tabs.tabTitle(p), d.lineBreak(), d.form()});
    }
    return out;
}

QString native(const Text& t) { return QString::fromStdString(nativePath(t)); }

// The text a journal keeps, the file's bytes read where it keeps only the
// edits; "<none>" when it cannot be read.
Text keptIn(const QByteArray& journal, std::string_view file = {})
{
    const std::optional<JournalContents> j = readJournal(V(journal));
    if (!j)
        return "<none>";
    Text text;
    for (const auto& piece : j->pieces)
        text += pieceBytes(*j, piece, file).value_or("<unreadable>");
    return text;
}

QStringList sessionsIn(const Text& state)
{
    return QDir(native(state)).entryList({u"session-*"_s}, QDir::Dirs);
}

// Compares the tabs of w with what was kept; current is the position in
// expected that should be on display.
void compareRestored(MainWindow& w, const std::vector<Expected>& expected, int current)
{
    QCOMPARE(w.table.size(), int(expected.size()));
    for (int p = 0; p < w.table.size(); ++p) {
        const Document& d = w.table.at(p);
        const Expected& e = expected[std::size_t(p)];
        QCOMPARE(Q(d.buffer().text()), Q(e.text));
        QCOMPARE(d.path(), e.path);
        QCOMPARE(Q(w.tabs.tabTitle(p)), Q(e.title));
        QVERIFY(d.lineBreak() == e.lineBreak);
        QVERIFY(d.form() == e.form);
        QVERIFY(d.buffer().isModified());
        QVERIFY(w.tabs.isTabModified(p));
        QVERIFY(!w.tabs.isTabHidden(p));
    }
    QCOMPARE(w.tabs.currentTab(), current);
    QCOMPARE(w.editor.buffer(), &w.table.at(current).buffer());
    QCOMPARE(w.status.panelText(1), filePanelText(expected[std::size_t(current)].path));
}

// A document of each kind: typed into the first tab; an opened UTF-8 file
// with LF breaks, edited; an untouched new one; a typed one then hidden.
// The opened file is left on display. Returns the file's path.
Text makeWork(Run& r, const Folder& f)
{
    MainWindow& w = r.w;
    QTest::keyClicks(w.editor.viewport(), u"typed"_s);
    w.editor.setSelectedText(T("\r\n世界"));
    const Text file = f.write("a.txt", u"第一行\nsecond\n"_s.toUtf8());
    openInNewTab(w.docs, w.dialogs, file);
    w.editor.moveCaretToEnd();
    QTest::keyClicks(w.editor.viewport(), u"more"_s);
    w.runCommand("new");
    w.runCommand("new");
    QTest::keyClicks(w.editor.viewport(), u"to be hidden"_s);
    w.docs.hideCurrentTab();
    w.tabs.setCurrentTab(1);
    return file;
}

QByteArray nativeBytes(const Text& t) { return QByteArray::fromStdString(nativePath(t)); }

// A tmpfs of its own size on a folder while it lives; only root may mount.
struct Tmpfs {
    QByteArray at;
    bool mounted = false;
    int error = 0;
    Tmpfs(const Text& folder, int bytes, bool readOnly) : at(nativeBytes(folder))
    {
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        mounted = ::mount("tmpfs", at.constData(), "tmpfs", readOnly ? MS_RDONLY : 0, options.constData()) == 0;
        error = mounted ? 0 : errno;
    }
    ~Tmpfs()
    {
        if (mounted)
            ::umount2(at.constData(), MNT_DETACH);
    }
};

// A limit on the size of any file this process writes, as a full disk
// would refuse the bytes beyond it (EFBIG instead of ENOSPC).
struct FileSizeLimit {
    rlimit saved{};
    void (*oldHandler)(int);
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
    }
};

// Root passes every permission check: the process acts as nobody instead
// while this lives.
struct ActAsNobody {
    bool acting = false;
    ActAsNobody() { acting = ::geteuid() == 0 && ::seteuid(65534) == 0; }
    ~ActAsNobody()
    {
        if (acting)
            (void)!::seteuid(0);
    }
};

}  // namespace

class TestSession : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installFontSubstitutions(); }

    // 退出 and the close box keep every document with unsaved work; the
    // next start brings them back, hidden ones last and shown, with the
    // file on display again and its bytes on disk untouched throughout.
    void exitKeepsUnsavedWork_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("退出") << false;
        QTest::newRow("close box") << true;
    }
    void exitKeepsUnsavedWork()
    {
        QFETCH(bool, closeBox);
        Folder f, state;
        const Text stateDir = state.path("state");
        std::vector<Expected> kept;
        Text file;
        QByteArray onDisk;
        {
            Run a(stateDir);
            file = makeWork(a, f);
            onDisk = readBytes(file);
            kept = unsavedOf(a.w);
            QCOMPARE(kept.size(), std::size_t(3));
            closeBox ? a.w.host.close() : a.w.runCommand("exit");
            QCOMPARE(readBytes(file), onDisk);
            // Only the owner may read what is kept.
            struct stat st {};
            QCOMPARE(::stat(nativePath(stateDir).c_str(), &st), 0);
            QCOMPARE(st.st_mode & 0777, 0700u);
            const QString session = native(stateDir) + u"/"_s + sessionsIn(stateDir).value(0);
            QCOMPARE(::stat((session + u"/doc-1"_s).toLocal8Bit().constData(), &st), 0);
            QCOMPARE(st.st_mode & 0777, 0600u);
        }
        {
            Run b(stateDir);
            compareRestored(b.w, kept, 1);
            QCOMPARE(readBytes(file), onDisk);
            // An undo goes back to the file as it is on disk.
            b.w.runCommand("undo");
            QCOMPARE(b.w.editor.content(), T("第一行\r\nsecond\r\n"));
            QVERIFY(!b.w.table.at(1).buffer().isModified());
            b.w.editor.moveCaretToEnd();
            QTest::keyClicks(b.w.editor.viewport(), u"more"_s);
            // Saving writes the file in its own form, and it is not kept again.
            b.w.runCommand("save");
            QCOMPARE(readBytes(file), u"第一行\nsecond\nmore"_s.toUtf8());
            QVERIFY(b.person.questions.empty());
            b.w.runCommand("exit");
        }

        Run c(stateDir);
        compareRestored(c.w, {kept[0], kept[2]}, 0);
        QVERIFY(c.person.messages.empty());
        QTRY_COMPARE(sessionsIn(stateDir).size(), 1);  // c's own; a's and b's are gone
    }

    // Nothing with unsaved work: the next start is the plain one, and no
    // session is left behind.
    void nothingUnsavedGivesPlainStart_data()
    {
        QTest::addColumn<QString>("work");
        QTest::newRow("untouched") << u"none"_s;
        QTest::newRow("typed and undone") << u"undo"_s;
        QTest::newRow("typed and saved") << u"save"_s;
        QTest::newRow("typed and deleted again") << u"empty"_s;
        QTest::newRow("opened, not changed") << u"open"_s;
    }
    void nothingUnsavedGivesPlainStart()
    {
        QFETCH(QString, work);
        Folder f, state;
        const Text stateDir = state.path("state");
        {
            Run a(stateDir);
            if (work != u"none"_s && work != u"open"_s)
                QTest::keyClicks(a.w.editor.viewport(), u"abc"_s);
            if (work == u"undo"_s)
                a.w.runCommand("undo");
            if (work == u"save"_s) {
                a.person.saveAs = {f.path("s.txt")};
                a.w.runCommand("save");
            }
            if (work == u"empty"_s) {
                a.w.editor.selectAll();
                QTest::keyClick(a.w.editor.viewport(), Qt::Key_Backspace);
            }
            if (work == u"open"_s)
                openInNewTab(a.w.docs, a.w.dialogs, f.write("o.txt", "kept on disk"));
            a.w.runCommand("exit");
        }
        QVERIFY(sessionsIn(stateDir).isEmpty());
        Run b(stateDir);
        QCOMPARE(b.w.table.size(), 1);
        QCOMPARE(b.w.tabs.tabTitle(0), T("新文件1"));
        QCOMPARE(b.w.editor.content(), Text());
        QCOMPARE(b.w.status.panelText(0), T("文章：1/1"));
        QVERIFY(!b.w.table.at(0).buffer().isModified());
    }

    // A change is snapshotted within seconds without any exit; the snapshot
    // goes when the change is undone back to what was saved, and when saved.
    void snapshotsFollowChanges()
    {
        Folder f, state;
        Run a(state.path("state"));
        const QString snapshot = native(a.w.session->folder()) + u"/doc-0"_s;
        const auto kept = [&] { return keptIn(readNative(snapshot)); };
        QElapsedTimer clock;
        clock.start();
        QTest::keyClicks(a.w.editor.viewport(), u"first"_s);
        QTRY_COMPARE_WITH_TIMEOUT(kept(), Text("first"), 10000);
        QVERIFY2(clock.elapsed() < 2 * SessionKeeper::kSnapshotDelayMs + 3000, qPrintable(QString::number(clock.elapsed())));
        a.w.runCommand("undo");
        QTRY_VERIFY(!QFile::exists(snapshot));

        QTest::keyClicks(a.w.editor.viewport(), u"second"_s);
        QTRY_COMPARE_WITH_TIMEOUT(kept(), Text("second"), 10000);
        a.person.saveAs = {f.path("saved.txt")};
        a.w.runCommand("save");
        QTRY_VERIFY(!QFile::exists(snapshot));
    }

    // A second program started while the first runs neither restores nor
    // removes the first one's session; once the first is gone without a
    // word (as after a crash), the next start restores its last snapshot and
    // removes its session when the work is held again.
    void secondProgramLeavesLiveSessionAlone()
    {
        Folder state;
        const Text stateDir = state.path("state");
        auto first = std::make_unique<Run>(stateDir);
        QTest::keyClicks(first->w.editor.viewport(), u"live"_s);
        const QString snapshot = native(first->w.session->folder()) + u"/doc-0"_s;
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(snapshot), 10000);
        first->w.session->waitForWrites();
        const QByteArray bytes = readNative(snapshot);

        Run second(stateDir);
        QCOMPARE(second.w.table.size(), 1);
        QCOMPARE(second.w.editor.content(), Text());
        QCOMPARE(readNative(snapshot), bytes);

        const QString firstFolder = native(first->w.session->folder());
        first.reset();  // no way out taken: what is on disk is the last snapshot
        Run third(stateDir);
        QCOMPARE(third.w.table.size(), 1);
        QCOMPARE(third.w.editor.content(), Text("live"));
        QTRY_VERIFY(!QDir(firstFolder).exists());
        QCOMPARE(sessionsIn(stateDir).size(), 2);  // the second's and the third's
    }

    // A program that ends without a word right after restoring, before the
    // restored work was written again, leaves that work in one session: the
    // next start brings each document back once.
    void restoreCutShortRestoresOnce()
    {
        Folder state;
        const Text stateDir = state.path("state");
        auto first = std::make_unique<Run>(stateDir);
        QTest::keyClicks(first->w.editor.viewport(), u"kept once"_s);
        first->w.session->keepAll();
        first.reset();
        auto second = std::make_unique<Run>(stateDir);
        QCOMPARE(second->w.editor.content(), Text("kept once"));
        second->w.session->waitForWrites();
        second.reset();  // no event handled since the restore: as if killed
        Run third(stateDir);
        QCOMPARE(third.w.table.size(), 1);
        QCOMPARE(third.w.editor.content(), Text("kept once"));
    }

    // A snapshot that cannot be read is named in a message, restores
    // nothing, and stays where it is; the others come back.
    void damagedSnapshotIsNamedAndLeft_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("a byte of the text changed") << u"flip"_s;
        QTest::newRow("cut short") << u"cut"_s;
        QTest::newRow("another version") << u"version"_s;
        QTest::newRow("empty") << u"empty"_s;
        QTest::newRow("not readable") << u"unreadable"_s;
    }
    void damagedSnapshotIsNamedAndLeft()
    {
        QFETCH(QString, damage);
        Folder state;
        const Text stateDir = state.path("state");
        Text damagedPath;
        {
            Run a(stateDir);
            QTest::keyClicks(a.w.editor.viewport(), u"will be damaged"_s);
            a.w.runCommand("new");
            QTest::keyClicks(a.w.editor.viewport(), u"comes back"_s);
            damagedPath = a.w.session->folder() + "/doc-0";
            a.w.runCommand("exit");
        }
        QFile file(native(damagedPath));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        if (damage == u"flip"_s)
            bytes[bytes.size() - 3] = 'X';
        else if (damage == u"cut"_s)
            bytes.chop(4);
        else if (damage == u"version"_s)
            bytes.replace("journal 1", "journal 9");
        else if (damage == u"empty"_s)
            bytes.clear();
        file.resize(0);
        file.write(bytes);
        file.close();
        if (damage == u"unreadable"_s) {
            QFile::setPermissions(file.fileName(), {});
            if (QFile(file.fileName()).open(QIODevice::ReadOnly))
                QSKIP("running as root: a file cannot be made unreadable");
        }

        Run b(stateDir);
        QCOMPARE(b.w.table.size(), 1);
        QCOMPARE(b.w.editor.content(), Text("comes back"));
        QCOMPARE(b.person.messages.size(), std::size_t(1));
        QVERIFY2(b.person.messages[0].first.find(damagedPath) != Text::npos, qPrintable(Q(b.person.messages[0].first)));
        QFile::setPermissions(file.fileName(), QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(readNative(file.fileName()), bytes);
    }

    // The real program: it restores a session, takes it over, and keeps it
    // again when a signal ends it, or leaves its snapshots behind when it is
    // killed; each time the next start has the same documents.
    void signalsAndKillKeepWork_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGKILL") << int(SIGKILL);
    }
    void signalsAndKillKeepWork()
    {
        QFETCH(int, signal);
        Folder f, state;
        const Text stateHome = state.path("xdg");
        const Text stateDir = stateHome + "/qirun-notepad";
        std::vector<Expected> kept;
        Text file;
        QByteArray onDisk;
        QString firstFolder;
        {
            Run a(stateDir);
            file = makeWork(a, f);
            onDisk = readBytes(file);
            kept = unsavedOf(a.w);
            firstFolder = native(a.w.session->folder());
            a.w.runCommand("exit");
        }

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_STATE_HOME"_s, native(stateHome));
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(QIRUN_PROGRAM_PATH), {});
        QVERIFY(program.waitForStarted());
        // Restored and held in the program's own session.
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(firstFolder).exists(), 120000);
        QCOMPARE(sessionsIn(stateDir).size(), 1);
        ::kill(pid_t(program.processId()), signal);
        QVERIFY(program.waitForFinished(120000));
        if (signal != SIGKILL) {
            QCOMPARE(program.exitStatus(), QProcess::NormalExit);
            QCOMPARE(program.exitCode(), 0);
        }
        QCOMPARE(readBytes(file), onDisk);

        Run b(stateDir);
        compareRestored(b.w, kept, 1);
        QVERIFY(b.person.messages.empty());
    }

    // While the state folder cannot take a snapshot, the status bar says
    // why in red, and 退出 and the close box ask before unsaved work goes:
    // keep working leaves everything as it was, save each saves, and
    // leaving without saving leaves. An older snapshot that stays behind
    // says so when it comes back.
    void stateFolderFaults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("read-only from the start") << u"read-only"_s;
        QTest::newRow("full") << u"full"_s;
        QTest::newRow("removed") << u"removed"_s;
        QTest::newRow("no permission") << u"permission"_s;
    }
    void stateFolderFaults()
    {
        QFETCH(QString, fault);
        const bool root = ::geteuid() == 0;
        Folder state;
        // Saved into from a process that may act as nobody.
        QTemporaryDir saves(u"/tmp/qirun-saves-XXXXXX"_s);
        QVERIFY(QFile::setPermissions(saves.path(), QFileDevice::Permissions(0x7777)));
        const Text saved = pathFromNative((saves.path() + u"/other.txt"_s).toStdString());
        const Text stateDir = state.path("state");
        QVERIFY(QDir().mkpath(native(stateDir)));
        std::unique_ptr<Tmpfs> disk;
        Text reason;
        if (fault == u"full"_s && !root)
            QSKIP("a full disk is a small tmpfs, which only root may mount");
        if (fault == u"read-only"_s || fault == u"full"_s) {
            if (root) {
                disk = std::make_unique<Tmpfs>(stateDir, fault == u"full"_s ? 96 * 1024 : 1 << 20, fault == u"read-only"_s);
                if (!disk->mounted)
                    QSKIP(qPrintable(u"cannot mount a tmpfs here: "_s + QString::fromLocal8Bit(std::strerror(disk->error))));
                reason = systemReason(fault == u"full"_s ? ENOSPC : EROFS);
            } else {
                ::chmod(nativeBytes(stateDir).constData(), 0500);
                reason = systemReason(EACCES);
            }
        }

        auto a = std::make_unique<Run>(stateDir);
        int destroyed = 0;
        connect(&a->w.host, &HostWindow::destroying, this, [&destroyed] { ++destroyed; });
        QTest::keyClicks(a->w.editor.viewport(), u"earlier"_s);
        const QString session = native(a->w.session->folder());
        if (fault != u"read-only"_s) {
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(session + u"/doc-0"_s), 10000);
            a->w.session->waitForWrites();
            QCoreApplication::processEvents();
            QCOMPARE(a->w.status.warning(), Text());
        }
        std::unique_ptr<ActAsNobody> nobody;
        if (fault == u"removed"_s) {
            QVERIFY(QDir(native(stateDir)).removeRecursively());
            reason = systemReason(ENOENT);
        } else if (fault == u"permission"_s) {
            QVERIFY(QFile::setPermissions(session, {}));
            nobody = std::make_unique<ActAsNobody>();
            reason = systemReason(EACCES);
        }
        // More than the full disk takes, in two documents.
        a->w.editor.moveCaretToEnd();
        a->w.editor.setSelectedText(Text(600 * 1024, 'x'));
        a->w.runCommand("new");
        a->w.editor.setSelectedText(Text(600 * 1024, 'y'));
        const Text warning = T("未能保存恢复副本：") + reason;
        QTRY_COMPARE_WITH_TIMEOUT(Q(a->w.status.warning()), Q(warning), 10000);

        // Keep working: nothing ends, nothing is saved.
        a->person.choice = 2;
        a->w.runCommand("exit");
        a->w.host.close();
        QCOMPARE(destroyed, 0);
        QCOMPARE(a->person.choices.size(), std::size_t(2));
        for (const Text& q : a->person.choices) {
            QVERIFY2(q.find(warning) == 0, qPrintable(Q(q)));
            QVERIFY2(q.find(a->w.tabs.tabTitle(0)) != Text::npos, qPrintable(Q(q)));
            QVERIFY2(q.find(a->w.tabs.tabTitle(1)) != Text::npos, qPrintable(Q(q)));
        }
        QVERIFY(a->person.proposals.empty());
        // Save each: the first save cancelled, the second written; the
        // program stays and names what it did not save.
        a->person.choice = 0;
        a->person.saveAs = {std::nullopt, saved};
        a->w.runCommand("exit");
        QCOMPARE(destroyed, 0);
        QCOMPARE(a->person.proposals.size(), std::size_t(2));
        QCOMPARE(readBytes(saved), QByteArray(600 * 1024, 'y'));
        QCOMPARE(a->person.messages.size(), std::size_t(1));
        QVERIFY(a->person.messages[0].first.find(a->w.tabs.tabTitle(0)) != Text::npos);
        QVERIFY(!a->w.table.at(1).buffer().isModified());
        // Leave without saving, through the close box.
        a->person.choice = 1;
        a->w.host.close();
        QCOMPARE(destroyed, 1);
        QCOMPARE(a->person.choices.size(), std::size_t(4));
        QVERIFY(a->person.choices.back().find(a->w.tabs.tabTitle(1)) == Text::npos);
        a.reset();

        nobody.reset();
        if (!session.isEmpty())
            QFile::setPermissions(session, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ::chmod(nativeBytes(stateDir).constData(), 0700);
        if (fault == u"read-only"_s)
            disk.reset();  // the full one stays: it holds the session
        // The next start: what was kept before the fault, said to be older
        // where the folder let it be marked so; never the lost text.
        Run c(stateDir);
        QCOMPARE(c.w.table.size(), 1);
        const Text restored = c.w.editor.content();
        if (fault == u"full"_s) {
            QCOMPARE(Q(restored), u"earlier"_s);
            QCOMPARE(c.person.messages.size(), std::size_t(1));
            QVERIFY2(c.person.messages[0].first.find(T("较早的副本")) != Text::npos, qPrintable(Q(c.person.messages[0].first)));
        } else if (fault == u"permission"_s) {
            // The folder took no mark either: the older text comes back as it was.
            QCOMPARE(Q(restored), u"earlier"_s);
        } else {
            QCOMPARE(restored, Text());
        }
    }

    // The real program on a state folder that fills up: SIGTERM still ends
    // it, but with exit code 1 and the reason on standard error instead of
    // the 0 of a way out that kept everything; the next start brings back
    // the older snapshot and says that it is older.
    void signalOnAFullStateFolderSaysWorkIsLost()
    {
        if (::geteuid() != 0)
            QSKIP("a full disk is a small tmpfs, which only root may mount");
        Folder state;
        const Text stateHome = state.path("xdg");
        const Text stateDir = stateHome + "/qirun-notepad";
        QVERIFY(QDir().mkpath(native(stateDir)));
        Tmpfs disk(stateDir, 256 * 1024, false);
        if (!disk.mounted)
            QSKIP(qPrintable(u"cannot mount a tmpfs here: "_s + QString::fromLocal8Bit(std::strerror(disk.error))));
        const Text big(150 * 1024, 'z');
        {
            Run a(stateDir);
            a.w.editor.setSelectedText(big);
            a.w.runCommand("exit");
        }
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_STATE_HOME"_s, native(stateHome));
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(QIRUN_PROGRAM_PATH), {});
        QVERIFY(program.waitForStarted());
        // Restored, and its snapshot written again in the program's own
        // session: that takes a second copy, which the disk has no room for.
        const auto olderKept = [&] {
            for (const QString& s : sessionsIn(stateDir))
                if (QFile::exists(native(stateDir) + u"/"_s + s + u"/doc-0.older"_s))
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(olderKept(), 120000);
        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(120000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        const QString said = QString::fromUtf8(program.readAllStandardError());
        QVERIFY2(said.contains(u"未能保存恢复副本：磁盘空间不足"_s), qPrintable(said));

        Run b(stateDir);
        QCOMPARE(b.w.table.size(), 1);
        QCOMPARE(b.w.table.at(0).buffer().size(), big.size());
        QCOMPARE(b.person.messages.size(), std::size_t(1));
        QVERIFY2(b.person.messages[0].first.find(T("较早的副本")) != Text::npos, qPrintable(Q(b.person.messages[0].first)));
    }

    // A session whose lock cannot be opened (here: the lock is a folder) is
    // restored when the program named in the session's name is gone, and
    // left alone while it runs.
    void unusableLockIsCheckedWithItsProgram_data()
    {
        QTest::addColumn<bool>("programRuns");
        QTest::newRow("its program gone") << false;
        QTest::newRow("its program running") << true;
    }
    void unusableLockIsCheckedWithItsProgram()
    {
        QFETCH(bool, programRuns);
        Folder state;
        const Text stateDir = state.path("state");
        QString folder;
        {
            Run a(stateDir);
            QTest::keyClicks(a.w.editor.viewport(), u"kept"_s);
            folder = native(a.w.session->folder());
            a.w.runCommand("exit");
        }
        pid_t owner = ::getpid();
        if (!programRuns) {
            owner = ::fork();
            if (owner == 0)
                ::_exit(0);
            int status = 0;
            QVERIFY(::waitpid(owner, &status, 0) == owner);
        }
        QString renamed = folder.left(folder.lastIndexOf(u'-') + 1) + QString::number(owner);
        QVERIFY(renamed == folder || QDir().rename(folder, renamed));
        QVERIFY(QFile::remove(renamed + u"/lock"_s));
        QVERIFY(QDir().mkdir(renamed + u"/lock"_s));

        Run b(stateDir);
        QCOMPARE(b.w.editor.content(), programRuns ? Text() : Text("kept"));
        QVERIFY(b.person.messages.empty());
        if (!programRuns)
            QTRY_VERIFY(!QDir(renamed).exists());
        else
            QVERIFY(QFile::exists(renamed + u"/doc-0"_s));
    }

    // A large file's unsaved work is kept as its edits alone, which come
    // back onto the file as it was: an undo goes back to it. When the file
    // changes on disk while the program runs, the bytes the document still
    // uses are copied into the journal first; when it changes while no
    // program runs, the edits cannot be placed: a message names the file,
    // nothing is shown, and the journal stays where it is.
    void largeFileKeepsItsEdits_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("file as it was") << u"none"_s;
        QTest::newRow("file changed while running") << u"running"_s;
        QTest::newRow("file changed afterwards") << u"afterwards"_s;
        QTest::newRow("file deleted afterwards") << u"deleted"_s;
    }
    void largeFileKeepsItsEdits()
    {
        QFETCH(QString, change);
        Folder f, state;
        const Text stateDir = state.path("state");
        QByteArray original;
        for (int i = 0; original.size() <= qsizetype(SessionKeeper::kFileBaseFrom); ++i)
            original += "line " + QByteArray::number(i) + " " + B(T("中文")) + "\n";
        const Text file = f.write("large.txt", original);
        Bytes edited;
        QString journal, oldFolder;
        {
            MainWindow w(TextList{file});
            Person person(w.dialogs);
            w.keepSession(stateDir);
            journal = native(w.session->folder()) + u"/doc-0"_s;
            oldFolder = native(w.session->folder());
            w.editor.restorePlace(ViewPlace{1000, 1000, 0, 0});
            QTest::keyClicks(w.editor.viewport(), u"middle"_s);
            w.editor.moveCaretToEnd();
            QTest::keyClicks(w.editor.viewport(), u"end"_s);
            edited = w.table.at(0).buffer().bytes();
            QTRY_COMPARE_WITH_TIMEOUT(keptIn(readNative(journal), V(original)), edited, 10000);
            QVERIFY2(QFileInfo(journal).size() < 64 * 1024, qPrintable(QString::number(QFileInfo(journal).size())));
            if (change == u"running"_s) {
                f.write("large.txt", "someone else's");
                QTRY_VERIFY_WITH_TIMEOUT(readJournal(V(readNative(journal))) && !readJournal(V(readNative(journal)))->base,
                                         10000);
                QCOMPARE(keptIn(readNative(journal)), edited);
            }
            w.session->waitForWrites();
        }  // no way out taken: as if killed
        if (change == u"afterwards"_s)
            f.write("large.txt", original + "more");
        else if (change == u"deleted"_s)
            QVERIFY(QFile::remove(f.native("large.txt")));

        Run b(stateDir);
        if (change == u"afterwards"_s || change == u"deleted"_s) {
            QCOMPARE(b.w.table.size(), 1);
            QCOMPARE(b.w.editor.content(), Text());
            QCOMPARE(b.person.messages.size(), std::size_t(1));
            QVERIFY2(b.person.messages[0].first.find(file) != Text::npos, qPrintable(Q(b.person.messages[0].first)));
            QVERIFY(QFile::exists(journal));
            return;
        }
        QVERIFY(b.person.messages.empty());
        QCOMPARE(b.w.table.size(), 1);
        QCOMPARE(b.w.table.at(0).path(), file);
        QVERIFY(b.w.table.at(0).buffer().bytes() == edited);
        QVERIFY(b.w.table.at(0).buffer().isModified());
        QTRY_VERIFY(!QDir(oldFolder).exists());  // held in the new session
        b.w.runCommand("undo");
        QCOMPARE(fromBytes(B(b.w.table.at(0).buffer().bytes())), fromBytes(change == u"none"_s ? original : "someone else's"));
    }

    // A path given relative to the working folder is kept from the root:
    // started again from another folder holding a file of the same relative
    // name, the work comes back bound to its own file. When the path later
    // names another file than the one last seen, the next start says so.
    void relativePathKeepsItsFile()
    {
        Folder f, state;
        const Text stateDir = state.path("state");
        f.mkdir("one/work/A");
        f.mkdir("two/work/A");
        const Text mine = f.write("one/work/A/A.txt", "mine");
        f.write("two/work/A/A.txt", "unrelated");
        const QString before = QDir::currentPath();
        struct Back {
            QString to;
            ~Back() { QDir::setCurrent(to); }
        } back{before};
        QVERIFY(QDir::setCurrent(f.native("one")));
        {
            MainWindow w(TextList{"work/A/A.txt"});
            Person person(w.dialogs);
            w.keepSession(stateDir);
            QCOMPARE(w.table.at(0).path(), mine);
            w.editor.moveCaretToEnd();
            QTest::keyClicks(w.editor.viewport(), u" edited"_s);
            w.runCommand("exit");
        }
        QVERIFY(QDir::setCurrent(f.native("two")));
        {
            Run b(stateDir);
            QCOMPARE(b.w.table.at(0).path(), mine);
            QCOMPARE(b.w.editor.content(), Text("mine edited"));
            QVERIFY(b.person.messages.empty());
            b.w.runCommand("exit");
        }
        // Another program puts a new file in its place.
        f.write("one/work/A/new.txt", "someone else's");
        QVERIFY(::rename(f.native("one/work/A/new.txt").toLocal8Bit().constData(), nativePath(mine).c_str()) == 0);
        Run c(stateDir);
        QCOMPARE(c.w.editor.content(), Text("mine edited"));
        QCOMPARE(c.person.messages.size(), std::size_t(1));
        const Text& said = c.person.messages[0].first;
        QVERIFY2(said.find(T("另一个文件")) != Text::npos && said.find(mine) != Text::npos, qPrintable(Q(said)));
        QCOMPARE(readBytes(mine), QByteArray("someone else's"));
        QCOMPARE(readBytes(f.path("two/work/A/A.txt")), QByteArray("unrelated"));
    }

    // A save in place (the file has a second hard link) killed midway leaves
    // the file mixed; the next start says so and offers the old text whole,
    // which saved puts the file back as it was, for both names.
    void cutShortInPlaceSaveIsOffered()
    {
        Folder f, state;
        const Text stateDir = state.path("state");
        QByteArray old;
        for (int i = 0; old.size() < (2 << 20); ++i)
            old += "old line " + QByteArray::number(i) + "\n";
        const Text file = f.write("linked.txt", old);
        QVERIFY(::link(nativePath(file).c_str(), f.native("other-name.txt").toLocal8Bit().constData()) == 0);
        auto a = std::make_unique<Run>(stateDir);
        const QByteArray next(6 << 20, 'n');
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The session's own rescue folder is set in this copy of the program too.
            const ProgressFn killed = [](std::uint64_t done, std::uint64_t) {
                if (done >= (4u << 20))
                    ::raise(SIGKILL);
            };
            writeFileChecked(file, std::string_view(next.constData(), std::size_t(next.size())), killed);
            ::_exit(0);
        }
        QVERIFY(pid > 0);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        QVERIFY(WIFSIGNALED(status));
        const QByteArray mixed = readBytes(file);
        QVERIFY(mixed != old && mixed != next);
        a.reset();  // gone without a way out, as after a crash

        Run b(stateDir);
        QCOMPARE(b.w.table.size(), 1);
        QCOMPARE(b.w.table.at(0).path(), file);
        QVERIFY(b.w.table.at(0).buffer().isModified());
        QCOMPARE(b.person.messages.size(), std::size_t(1));
        const Text& said = b.person.messages[0].first;
        QVERIFY2(said.find(T("只写了一部分")) != Text::npos && said.find(file) != Text::npos, qPrintable(Q(said)));
        b.w.runCommand("save");
        QCOMPARE(readBytes(file), old);
        QCOMPARE(readNative(f.native("other-name.txt")), old);
    }

    // What the header holds comes back byte for byte, also bytes that would
    // break a line-based file.
    void snapshotFormatKeepsEveryByte()
    {
        SnapshotHeader h;
        h.position = 7;
        h.hidden = true;
        h.title = T("标题%0a");
        h.path = Text("/tmp/a\nb=c%\x01\xB5\xDA", 15);
        h.lineBreak = LineBreak::Lf;
        h.form = {Encoding::Utf16Be, true};
        h.place = {3, 9, 12, 400};
        h.seen = FileStamp{true, 1, 2, 3, -4};
        const Text text("\r\n\r\n\0bytes\xFF", 12);
        const std::optional<Snapshot> s = decodeSnapshot(encodeSnapshot(h, text));
        QVERIFY(s);
        QVERIFY(sameHeader(s->header, h));
        QCOMPARE(B(s->text), B(text));
        // Every file form has its key in the header.
        for (const Encoding e : {Encoding::Gb18030, Encoding::Utf8, Encoding::Utf16Le, Encoding::Utf16Be, Encoding::Big5}) {
            h.form = {e, false};
            const std::optional<Snapshot> one = decodeSnapshot(encodeSnapshot(h, text));
            QVERIFY(one && one->header.form == h.form);
        }
        QVERIFY(decodeSessionIndex(encodeSessionIndex(5)) == 5);
        QVERIFY(!decodeSessionIndex(encodeSessionIndex(5).substr(0, 20)));
    }
};

QTEST_MAIN(TestSession)
#include "tst_session.moc"
