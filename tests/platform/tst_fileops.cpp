// Whole-file reading and writing: round trips, refusals, and saves that
// fail without harming the old file.
#include <QtTest>
#include <QTemporaryDir>

#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "codec.h"
#include "fileops.h"
#include "testing.h"

namespace {

void writeNative(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

mode_t modeOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

}  // namespace

class TestFileOps : public QObject {
    Q_OBJECT

private slots:
    void init();
    void roundTrip_data();
    void roundTrip();
    void progressOnLargeFiles();
    void chineseFileName();
    void missing_data();
    void missing();
    void refusesSpecialFiles_data();
    void refusesSpecialFiles();
    void writesThroughSymlinks();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void fullDiskKeepsOldFile();
    void permissionsKept();
    void permissionDenied();
    void readOnlyFolderWritesInPlace();
    void copyDeleteExists();

private:
    Text path(const QString& name) const { return (dir->path() + '/' + name).toStdString(); }
    QString native(const QString& name) const { return dir->path() + '/' + name; }
    QStringList entries() const { return QDir(dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }

    std::unique_ptr<QTemporaryDir> dir;
};

void TestFileOps::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void TestFileOps::roundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("line 1\r\nline 2");
    QTest::newRow("zero bytes") << QByteArray("ab\0cd\0", 6);
    QTest::newRow("every byte") << all;
}

void TestFileOps::roundTrip()
{
    QFETCH(QByteArray, bytes);
    const Result w = writeFileChecked(path("f.txt"), V(bytes));
    QVERIFY(w.ok);
    QVERIFY(w.reason.empty());
    QCOMPARE(readNative(native("f.txt")), bytes);
    const ReadResult r = readFileChecked(path("f.txt"));
    QVERIFY(r.ok);
    QCOMPARE(B(r.bytes), bytes);
    // Overwriting leaves no temporary file behind.
    QVERIFY(writeFileChecked(path("f.txt"), "x").ok);
    QCOMPARE(entries(), QStringList{"f.txt"});
}

void TestFileOps::progressOnLargeFiles()
{
    QByteArray big(9 << 20, 'x');
    big[1000] = '\0';
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    auto record = [&](std::uint64_t done, std::uint64_t total) { calls.emplace_back(done, total); };
    QVERIFY(writeFileChecked(path("big"), V(big), record).ok);
    QVERIFY(calls.size() >= 2);
    QCOMPARE(calls.back().first, std::uint64_t(big.size()));
    calls.clear();
    const ReadResult r = readFileChecked(path("big"), record);
    QVERIFY(r.ok);
    QVERIFY(B(r.bytes) == big);
    QVERIFY(calls.size() >= 2);
    for (std::size_t i = 1; i < calls.size(); ++i)
        QVERIFY(calls[i].first > calls[i - 1].first);
    QCOMPARE(calls.back().first, std::uint64_t(big.size()));
    QCOMPARE(calls.back().second, std::uint64_t(big.size()));
}

void TestFileOps::chineseFileName()
{
    // 中文.txt in GB18030; on disk the name is UTF-8.
    const Text name = dir->path().toStdString() + "/\xD6\xD0\xCE\xC4.txt";
    QVERIFY(writeFileChecked(name, "abc").ok);
    QVERIFY(QFile::exists(dir->path() + QString::fromUtf8("/中文.txt")));
    QCOMPARE(B(readFileChecked(name).bytes), QByteArray("abc"));
    QCOMPARE(B(pathFromNative(nativePath(name))), B(name));
}

void TestFileOps::missing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("notFound");

    QTest::newRow("no such file") << "nothing.txt" << true;
    QTest::newRow("no such folder") << "no/such/file" << true;
    QTest::newRow("dangling link") << "dangling" << false;  // the name exists
}

void TestFileOps::missing()
{
    QFETCH(QString, name);
    QFETCH(bool, notFound);
    QVERIFY(QFile::link(native("gone"), native("dangling")));
    const ReadResult r = readFileChecked(path(name));
    QVERIFY(!r.ok);
    QCOMPARE(r.notFound, notFound);
    QVERIFY(!r.reason.empty());
    QVERIFY(r.bytes.empty());
}

void TestFileOps::refusesSpecialFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder") << "folder";
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("device") << "device";
}

void TestFileOps::refusesSpecialFiles()
{
    QFETCH(QString, kind);
    Text p;
    if (kind == "folder") {
        QVERIFY(QDir(dir->path()).mkdir("sub"));
        p = path("sub");
    } else if (kind == "fifo") {
        // Opening a FIFO without a writer would wait forever.
        QCOMPARE(::mkfifo(QFile::encodeName(native("fifo")).constData(), 0600), 0);
        p = path("fifo");
    } else {
        p = "/dev/zero";  // would never end
    }
    const ReadResult r = readFileChecked(p);
    QVERIFY(!r.ok);
    QVERIFY(!r.notFound);
    QVERIFY(r.bytes.empty());
    QVERIFY(!r.reason.empty());
    if (kind == "folder")
        QCOMPARE(B(codec::toUtf8(r.reason)), QString("是文件夹，不是文件").toUtf8());
    else
        QCOMPARE(B(codec::toUtf8(r.reason)), QString("不是普通文件").toUtf8());
    // Writing is refused as well, without replacing the special file.
    if (kind != "device") {
        const Result w = writeFileChecked(p, "data");
        QVERIFY(!w.ok);
        QVERIFY(!w.reason.empty());
    }
}

void TestFileOps::writesThroughSymlinks()
{
    writeNative(native("target.txt"), "old");
    QVERIFY(QFile::link("target.txt", native("relative-link")));
    QVERIFY(writeFileChecked(path("relative-link"), "new").ok);
    QCOMPARE(readNative(native("target.txt")), QByteArray("new"));
    QVERIFY(QFileInfo(native("relative-link")).isSymLink());

    QVERIFY(QDir(dir->path()).mkdir("sub"));
    QVERIFY(QFile::link(native("sub/made.txt"), native("to-missing")));  // absolute, dangling
    QVERIFY(writeFileChecked(path("to-missing"), "created").ok);
    QCOMPARE(readNative(native("sub/made.txt")), QByteArray("created"));
    QVERIFY(QFileInfo(native("to-missing")).isSymLink());

    QVERIFY(QFile::link("to-missing", native("chain")));  // a link to a link
    QVERIFY(writeFileChecked(path("chain"), "via chain").ok);
    QCOMPARE(readNative(native("sub/made.txt")), QByteArray("via chain"));
    QCOMPARE(QDir(native("sub")).entryList(QDir::Files | QDir::Hidden), QStringList{"made.txt"});
}

void TestFileOps::failedWriteKeepsOldFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing folder") << "no/such/folder/f.txt";
    QTest::newRow("empty path") << "";
    QTest::newRow("path through a file") << "old.txt/f.txt";
    QTest::newRow("trailing slash") << "newdir/";
}

void TestFileOps::failedWriteKeepsOldFile()
{
    QFETCH(QString, name);
    writeNative(native("old.txt"), "old bytes");
    const Result w = writeFileChecked(name.isEmpty() ? Text() : path(name), "new bytes");
    QVERIFY(!w.ok);
    QVERIFY(!w.reason.empty());
    QCOMPARE(readNative(native("old.txt")), QByteArray("old bytes"));
    QCOMPARE(entries(), QStringList{"old.txt"});
}

// A file size limit makes the write fail midway, like a full disk, even for root.
void TestFileOps::fullDiskKeepsOldFile()
{
    writeNative(native("old.txt"), "old bytes");
    struct rlimit saved {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const Result w = writeFileChecked(path("old.txt"), std::string(1 << 20, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    QVERIFY(!w.ok);
    QVERIFY(!w.reason.empty());
    QCOMPARE(readNative(native("old.txt")), QByteArray("old bytes"));
    QCOMPARE(entries(), QStringList{"old.txt"});
}

void TestFileOps::permissionsKept()
{
    writeNative(native("private.txt"), "secret");
    QCOMPARE(::chmod(QFile::encodeName(native("private.txt")).constData(), 0640), 0);
    QVERIFY(writeFileChecked(path("private.txt"), "still secret").ok);
    QCOMPARE(modeOf(native("private.txt")), mode_t(0640));

    QCOMPARE(::chmod(QFile::encodeName(native("private.txt")).constData(), 0755), 0);
    QVERIFY(writeFileChecked(path("private.txt"), "script").ok);
    QCOMPARE(modeOf(native("private.txt")), mode_t(0755));

    const mode_t oldMask = ::umask(027);
    const bool ok = writeFileChecked(path("new.txt"), "fresh").ok;
    ::umask(oldMask);
    QVERIFY(ok);
    QCOMPARE(modeOf(native("new.txt")), mode_t(0640));
}

void TestFileOps::permissionDenied()
{
    if (::geteuid() == 0)
        QSKIP("running as root: permissions do not stop root");
    writeNative(native("locked.txt"), "old");
    QCOMPARE(::chmod(QFile::encodeName(native("locked.txt")).constData(), 0444), 0);
    const Result w = writeFileChecked(path("locked.txt"), "new");
    QVERIFY(!w.ok);
    QVERIFY(!w.reason.empty());
    QCOMPARE(readNative(native("locked.txt")), QByteArray("old"));

    QCOMPARE(::chmod(QFile::encodeName(native("locked.txt")).constData(), 0000), 0);
    const ReadResult r = readFileChecked(path("locked.txt"));
    QVERIFY(!r.ok);
    QVERIFY(!r.notFound);
    QVERIFY(!r.reason.empty());
}

void TestFileOps::readOnlyFolderWritesInPlace()
{
    if (::geteuid() == 0)
        QSKIP("running as root: a read-only folder does not stop root");
    QVERIFY(QDir(dir->path()).mkdir("ro"));
    writeNative(native("ro/f.txt"), "old");
    const QByteArray ro = QFile::encodeName(native("ro"));
    QCOMPARE(::chmod(ro.constData(), 0555), 0);
    const Result w = writeFileChecked(path("ro/f.txt"), "new content");
    const Result created = writeFileChecked(path("ro/other.txt"), "x");
    ::chmod(ro.constData(), 0755);
    QVERIFY(w.ok);
    QCOMPARE(readNative(native("ro/f.txt")), QByteArray("new content"));
    QVERIFY(!created.ok);
}

void TestFileOps::copyDeleteExists()
{
    writeNative(native("a.txt"), QByteArray("a\0b", 3));
    QCOMPARE(::chmod(QFile::encodeName(native("a.txt")).constData(), 0750), 0);
    writeNative(native("b.txt"), "to be replaced");
    QVERIFY(copyFile(path("a.txt"), path("b.txt")).ok);
    QCOMPARE(readNative(native("b.txt")), QByteArray("a\0b", 3));
    QVERIFY(copyFile(path("a.txt"), path("c.txt")).ok);
    QCOMPARE(readNative(native("c.txt")), QByteArray("a\0b", 3));
    const Result noSource = copyFile(path("missing"), path("d.txt"));
    QVERIFY(!noSource.ok);
    QVERIFY(!noSource.reason.empty());
    QVERIFY(!QFile::exists(native("d.txt")));

    QVERIFY(fileExists(path("a.txt")));
    QVERIFY(fileExists(dir->path().toStdString()));  // a folder counts
    QVERIFY(!fileExists(path("missing")));
    QVERIFY(!fileExists(""));
    QVERIFY(deleteFile(path("a.txt")).ok);
    QVERIFY(!fileExists(path("a.txt")));
    for (const Text& gone : {path("a.txt"), Text()}) {
        const Result r = deleteFile(gone);
        QVERIFY(!r.ok);
        QVERIFY(!r.reason.empty());
    }
}

QTEST_APPLESS_MAIN(TestFileOps)
#include "tst_fileops.moc"
