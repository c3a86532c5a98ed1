// Files that are no text files, opened through the real window: special
// files are refused at once with a message, binary files come back byte for
// byte, a file too large to hold is refused with its size, and a large read
// shows its progress instead of freezing the window.
#include "../documents/fixture.h"
#include "fonts.h"
#include "opening.h"

#include <QApplication>
#include <QProgressBar>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Ends the whole test program if a step has not returned in time: a read
// that blocks (on a FIFO) or never ends (on a device) must fail the test
// instead of stalling it.
class Watchdog {
public:
    Watchdog(int seconds, const char* what)
        : thread([this, seconds, what] {
              std::unique_lock lock(m);
              if (!cv.wait_for(lock, std::chrono::seconds(seconds), [this] { return done; })) {
                  std::fprintf(stderr, "FAIL!  : %s did not return within %d s\n", what, seconds);
                  std::fflush(stderr);
                  std::_Exit(3);
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m);
            done = true;
        }
        cv.notify_one();
        thread.join();
    }

private:
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread thread;  // last: starts once the rest is ready
};

QByteArray nativeName(const Text& path) { return QByteArray::fromStdString(nativePath(path)); }

// A file of the given size that takes no room on the disk.
Text sparse(const Folder& f, const char* name, std::uint64_t size)
{
    const Text path = f.path(name);
    const int fd = ::open(nativeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::ftruncate(fd, off_t(size)) != 0)
        qFatal("cannot make %s", name);
    ::close(fd);
    return path;
}

// Records each paint of the status bar's progress bar while it happens, with
// the value shown and whether the busy pointer was up.
struct ProgressWatch : QObject {
    struct Paint {
        int value;
        bool busy;
    };
    std::vector<Paint> paints;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            if (auto* bar = qobject_cast<QProgressBar*>(o)) {
                const QCursor* c = QApplication::overrideCursor();
                paints.push_back({bar->value(), c && c->shape() == Qt::WaitCursor});
            }
        return false;
    }
};

}  // namespace

class TestBadFiles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installFontSubstitutions(); }

    // Refused with "无法打开文件：", the path and the reason, with nothing
    // opened for it; another file of the same open still opens.
    void refused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("commandLine");  // else the open dialog
        QTest::addColumn<QString>("reason");
        const QString special = u"不是普通文件"_s, folder = u"是文件夹，不是文件"_s;
        for (bool cl : {false, true}) {
            const char* via = cl ? " (command line)" : " (open dialog)";
            QTest::addRow("FIFO%s", via) << u"fifo"_s << cl << special;
            QTest::addRow("link to a FIFO%s", via) << u"fifoLink"_s << cl << special;
            QTest::addRow("/dev/zero%s", via) << u"devZero"_s << cl << special;
            QTest::addRow("folder%s", via) << u"folder"_s << cl << folder;
            // More than any machine has free; the message ends with what is.
            QTest::addRow("1 TB file%s", via)
                << u"huge"_s << cl << u"文件太大（1048576 MB）：打开它需要约 1572880 MB 内存，现在可用的只有 "_s;
        }
    }
    void refused()
    {
        QFETCH(QString, kind);
        QFETCH(bool, commandLine);
        QFETCH(QString, reason);
        Folder f;
        Text bad;
        if (kind == u"fifo" || kind == u"fifoLink") {
            bad = f.path("pipe.txt");
            QCOMPARE(::mkfifo(nativeName(bad).constData(), 0600), 0);
            if (kind == u"fifoLink") {
                QVERIFY(QFile::link(f.native("pipe.txt"), f.native("link.txt")));
                bad = f.path("link.txt");
            }
        } else if (kind == u"devZero") {
            bad = "/dev/zero";
        } else if (kind == u"folder") {
            bad = f.mkdir("folder.txt");
        } else {
            bad = sparse(f, "big.txt", std::uint64_t(1) << 40);
        }
        const Text good = f.write("good.txt", "good");

        MainWindow w;
        Person person(w.dialogs);
        w.editor.setContent("kept");
        const Text panel = w.status.panelText(1), title = w.tabs.tabTitle(0);
        {
            Watchdog watchdog(20, "opening a file that is no text file");
            if (commandLine) {
                w.commandLineArgs = {bad};
                w.runCommand("openFromCommandLine");
            } else {
                person.toOpen = {bad, good};
                w.runCommand("open");
            }
        }

        QCOMPARE(person.messages.size(), std::size_t(1));
        const QString expected = Q(T("无法打开文件：") + bad + "\r\n") + reason;
        const QString message = Q(person.messages[0].first);
        if (kind == u"huge")
            QVERIFY2(message.startsWith(expected) &&
                         message.endsWith(u" MB。\r\n可以关闭其他程序或不用的文档后再打开，或者把文件分成几个较小的文件。"_s),
                     qPrintable(message));
        else
            QCOMPARE(message, expected);
        QCOMPARE(w.table.at(0).buffer().text(), Text("kept"));
        QCOMPARE(w.table.at(0).path(), Text());
        if (commandLine) {
            QCOMPARE(w.tabs.tabCount(), 1);
            QCOMPARE(w.tabs.tabTitle(0), title);
            QCOMPARE(w.status.panelText(1), panel);
        } else {
            QCOMPARE(w.tabs.tabCount(), 2);  // only the good file
            QCOMPARE(w.table.at(1).path(), good);
            QCOMPARE(w.table.at(1).buffer().text(), Text("good"));
        }
        QVERIFY(!w.status.progressVisible());
        QVERIFY(!QApplication::overrideCursor());
    }

    // The limit is on the size the file has: at it a file is read, one byte
    // over it is refused before anything is read.
    void sizeLimit()
    {
        Folder f;
        const Text path = f.write("ten.txt", "0123456789");
        QVERIFY(readFileChecked(path, {}, 10).ok);
        const ReadResult over = readFileChecked(path, {}, 9);
        QVERIFY(!over.ok);
        QVERIFY(!over.notFound);
        QVERIFY(over.bytes.empty());
        QCOMPARE(Q(over.reason), u"文件太大（1 MB），最多只能打开 1 MB 的文件"_s);
    }

    // Zero bytes, bytes that are no characters, and uniform line breaks of
    // either kind: opened and saved unchanged.
    void binary_data()
    {
        QTest::addColumn<QByteArray>("file");
        QByteArray header("\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3E\0", 20);
        QByteArray table;
        for (int k = 0; k < 4096; ++k)
            table += char(k % 251), table += char(k >> 4), table += '\0', table += '\xFF';
        table.replace("\r\n", "\r.");  // no CR LF: every LF stands alone
        QTest::newRow("zero bytes and LF") << header + QByteArray(512, '\0') + table;
        QByteArray crlf = header;
        for (int k = 0; k < 300; ++k)
            crlf += QByteArray(1, char(0x80 + k % 128)) + '\0' + "\xFF\x81\r\n";
        QTest::newRow("zero bytes and CR LF") << crlf;
        QTest::newRow("only zero bytes") << QByteArray(100000, '\0');
    }
    void binary()
    {
        QFETCH(QByteArray, file);
        Folder f;
        MainWindow w;
        Person person(w.dialogs);
        const Text path = f.write("data.bin", file);
        person.toOpen = {path};
        w.runCommand("open");
        QCOMPARE(w.table.at(0).path(), path);
        w.runCommand("save");
        QVERIFY(readBytes(path) == file);
        QVERIFY(person.messages.empty());
    }

    // While a large file is read and written, the status bar's progress bar
    // is painted step by step under the busy pointer; both are gone after.
    void largeFileShowsProgress()
    {
        Folder f;
        QByteArray text;
        for (int n = 0; text.size() < (13 << 20); ++n)
            text += "line " + QByteArray::number(n) + " of a large file, long enough to need a few chunks\n";
        const Text path = f.write("large.txt", text);
        MainWindow w;
        Person person(w.dialogs);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(w.host.topLevel()));
        ProgressWatch watch;
        qApp->installEventFilter(&watch);

        person.toOpen = {path};
        w.runCommand("open");
        const std::vector<ProgressWatch::Paint> reading = watch.paints;
        watch.paints.clear();
        w.runCommand("save");
        qApp->removeEventFilter(&watch);
        const std::vector<ProgressWatch::Paint> writing = watch.paints;

        for (const auto* paints : {&reading, &writing}) {
            QVERIFY2(paints->size() >= 2, "the progress bar was not painted while the file was read or written");
            QVERIFY(paints->front().value < 1000);  // shown before the end
            for (const ProgressWatch::Paint& p : *paints)
                QVERIFY(p.busy);
        }
        QVERIFY(!w.status.progressVisible());
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(readBytes(path) == text);
        QVERIFY(person.messages.empty());
    }
};

QTEST_MAIN(TestBadFiles)
#include "tst_badfiles.moc"
