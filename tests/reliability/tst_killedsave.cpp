// A save killed at any point leaves the file whole: either the old bytes or
// the new ones, never a mixture or nothing, and the folder holds nothing it
// did not hold before. A child process saves the way the window does
// (writeFileChecked over the document's own path) and is killed, after a
// seeded random delay or at a chosen point of the write.
#include <QtTest>
#include <QTemporaryDir>

#include <csignal>
#include <random>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fileops.h"
#include "testing.h"

namespace {

QByteArray pattern(char c, qsizetype size)
{
    QByteArray line(79, c);
    line += '\n';
    QByteArray b;
    while (b.size() < size)
        b += line;
    return b.left(size);
}

std::uint64_t nanosNow()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1000000000u + std::uint64_t(ts.tv_nsec);
}

// Saves bytes over path in a child process. killAfterBytes > 0: the child
// kills itself once the write has got that far; delayNanos > 0: the parent
// kills it after that long. True when the child finished its save.
bool saveInChild(const Text& path, const QByteArray& bytes, std::uint64_t killAfterBytes, std::uint64_t delayNanos,
                 const Text& rescueFolder = {})
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        setInPlaceRescueFolder(rescueFolder);
        ProgressFn progress;
        if (killAfterBytes > 0)
            progress = [killAfterBytes](std::uint64_t done, std::uint64_t) {
                if (done >= killAfterBytes)
                    ::raise(SIGKILL);
            };
        const Result r = writeFileChecked(path, std::string_view(bytes.constData(), std::size_t(bytes.size())), progress);
        ::_exit(r.ok ? 0 : 1);
    }
    if (pid < 0)
        return false;
    if (delayNanos > 0) {
        const timespec wait{time_t(delayNanos / 1000000000u), long(delayNanos % 1000000000u)};
        ::nanosleep(&wait, nullptr);
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

class TestKilledSave : public QObject {
    Q_OBJECT
private slots:
    void oldOrNew()
    {
        QTemporaryDir dir;
        const QString native = dir.filePath(QStringLiteral("doc.txt"));
        const Text path = pathFromNative(native.toStdString());
        // Sizes that differ, so a file cut short or run long cannot pass as either.
        const QByteArray first = pattern('a', 1 << 20), second = pattern('b', 9 << 20);
        QVERIFY(writeFileChecked(path, std::string_view(first.constData(), std::size_t(first.size()))).ok);

        // How long a whole save takes here, so that the random kills fall
        // anywhere from before the first byte to after the rename.
        std::uint64_t start = nanosNow();
        QVERIFY(saveInChild(path, second, 0, 0));
        const std::uint64_t whole = std::max<std::uint64_t>(nanosNow() - start, 1000000);
        QCOMPARE(readNative(native), second);

        const QStringList alone{QStringLiteral("doc.txt")};
        const auto inFolder = [&] {
            return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
        };
        std::mt19937_64 rng(0x5EED1234);
        int finished = 0, killed = 0;
        for (int round = 0; round < 48; ++round) {
            const QByteArray before = readNative(native);
            const QByteArray next = before == first ? second : first;
            // Every fourth round the child dies at a chosen point of the write
            // (after one chunk, two, or all of them before the rename).
            const std::uint64_t killAt =
                round % 4 == 0 ? std::min<std::uint64_t>(std::uint64_t(4 << 20) * (1 + rng() % 3), next.size()) : 0;
            const std::uint64_t delay = killAt ? 0 : 1 + rng() % (whole + whole / 4);
            const bool done = saveInChild(path, next, killAt, delay);
            const QByteArray after = readNative(native);
            QVERIFY2(after == before || after == next,
                     qPrintable(QStringLiteral("round %1: %2 bytes, neither old nor new").arg(round).arg(after.size())));
            if (done)
                QCOMPARE(after, next);  // a save that finished must have written
            (done ? finished : killed) += 1;
            const QStringList now = inFolder();
            if (killAt > 0 || now == alone) {
                QCOMPARE(now, alone);
                continue;
            }
            // The written file gets its name a few microseconds before it
            // replaces the document; a kill landing exactly there leaves a
            // whole copy of the new text, and nothing else can be left.
            QCOMPARE(now.size(), 2);
            const QString stray = now.at(now.at(0) == alone.at(0) ? 1 : 0);
            QCOMPARE(after, before);
            QCOMPARE(readNative(dir.filePath(stray)), next);
            QVERIFY(QFile::remove(dir.filePath(stray)));
        }
        qInfo("48 rounds: %d saves finished, %d killed", finished, killed);
        QVERIFY(killed > 0);

        // The document is still saved normally afterwards.
        QVERIFY(writeFileChecked(path, std::string_view(first.constData(), std::size_t(first.size()))).ok);
        QCOMPARE(readNative(native), first);
        QCOMPARE(inFolder(), alone);
    }

    // A file with a second hard link is written in place, so that both
    // names keep sharing it. A kill midway may leave it mixed, but then a
    // whole copy of the old bytes is in the rescue folder, naming the file;
    // a save that ends, well or not, leaves no copy.
    void inPlaceLeavesOldBytesRecoverable()
    {
        QTemporaryDir dir;
        const QString native = dir.filePath(QStringLiteral("doc.txt"));
        const Text path = pathFromNative(native.toStdString());
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("rescue")));
        const Text rescue = pathFromNative(dir.filePath(QStringLiteral("rescue")).toStdString());
        const QByteArray first = pattern('a', 1 << 20), second = pattern('b', 9 << 20);
        QVERIFY(writeFileChecked(path, std::string_view(first.constData(), std::size_t(first.size()))).ok);
        QVERIFY(::link(native.toLocal8Bit().constData(), dir.filePath(QStringLiteral("link.txt")).toLocal8Bit().constData()) == 0);

        std::uint64_t start = nanosNow();
        QVERIFY(saveInChild(path, second, 0, 0, rescue));
        const std::uint64_t whole = std::max<std::uint64_t>(nanosNow() - start, 1000000);
        QCOMPARE(readNative(native), second);
        QCOMPARE(readNative(dir.filePath(QStringLiteral("link.txt"))), second);
        const auto copies = [&] { return QDir(dir.filePath(QStringLiteral("rescue"))).entryList(QDir::Files | QDir::Hidden); };
        QCOMPARE(copies(), QStringList());

        std::mt19937_64 rng(0x1A9ACE);
        int mixed = 0, finished = 0;
        for (int round = 0; round < 24; ++round) {
            const QByteArray before = readNative(native);
            const QByteArray next = before == first ? second : first;
            // Every third round at a chosen point of the write; a small new
            // text is written in one go, so the chosen point is its end.
            const std::uint64_t killAt =
                round % 3 == 0 ? std::min<std::uint64_t>(std::uint64_t(4 << 20) * (1 + rng() % 2), next.size()) : 0;
            const std::uint64_t delay = killAt ? 0 : 1 + rng() % (whole + whole / 4);
            const bool done = saveInChild(path, next, killAt, delay, rescue);
            const QByteArray after = readNative(native);
            const QStringList left = copies();
            finished += done;
            if (done) {
                QCOMPARE(after, next);
                QCOMPARE(left, QStringList());
                continue;
            }
            QVERIFY(left.size() <= 1);
            if (after != before && after != next) {
                ++mixed;
                QCOMPARE(left.size(), 1);
            }
            if (left.size() == 1) {
                const QString copy = dir.filePath(QStringLiteral("rescue/") + left[0]);
                const std::optional<RescuedFile> r = readRescuedFile(pathFromNative(copy.toStdString()));
                QVERIFY(r);
                QCOMPARE(r->path, path);
                QCOMPARE(QByteArray::fromStdString(r->bytes), before);
                QVERIFY(QFile::remove(copy));
                // Put back as the next start would, for the next round.
                QVERIFY(writeFileChecked(path, r->bytes).ok);
            }
        }
        qInfo("24 rounds: %d saves finished, %d left the file mixed", finished, mixed);
        QVERIFY(mixed > 0);
        struct stat a {}, b {};
        QCOMPARE(::stat(native.toLocal8Bit().constData(), &a), 0);
        QCOMPARE(::stat(dir.filePath(QStringLiteral("link.txt")).toLocal8Bit().constData(), &b), 0);
        QCOMPARE(a.st_ino, b.st_ino);
    }
};

QTEST_GUILESS_MAIN(TestKilledSave)
#include "tst_killedsave.moc"
