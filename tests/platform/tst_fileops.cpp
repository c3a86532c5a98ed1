// Whole-file reading and writing: round trips, refusals, and saves that
// fail without harming the old file.
#include <QtTest>
#include <QTemporaryDir>

#include <csignal>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "codec.h"
#include "fileops.h"
#include "testing.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Writes through Qt directly, so each test's starting files do not depend on the write functions
// under test. Truncate makes a rewrite of an existing file replace all of its old bytes. If a
// check fails here, QVERIFY returns only from this helper, and the calling test goes on.
void writeNative(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Names by their bytes on disk: Qt's listing leaves out, and its removal
// cannot reach, names that are not UTF-8.
bool existsRaw(const QByteArray& native)
{
    // Uses lstat rather than stat, so a name that is a link counts as present even when its target
    // is missing. The name goes to the system as bytes, with no decoding.
    struct stat st {};
    return ::lstat(native.constData(), &st) == 0;
}

// Lists a folder by the bytes of each name, leaving out "." and "..". A folder that cannot be
// opened gives an empty list.
QList<QByteArray> rawEntries(const QString& folder)
{
    QList<QByteArray> names;
    if (DIR* d = ::opendir(QFile::encodeName(folder).constData())) {
        while (const dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, ".."))
                names << QByteArray(e->d_name);
        ::closedir(d);
    }
    // Sorting makes the comparison with an expected list independent of the order in which the
    // directory returns its entries.
    std::sort(names.begin(), names.end());
    return names;
}

// FTW_DEPTH visits a folder's contents before the folder itself, so remove() meets each folder
// empty. FTW_PHYS removes links themselves instead of following them. The walk ends with the top
// folder, so the temporary folder goes too. 16 is the most descriptors nftw may hold open at once.
void removeRawTree(const QString& folder)
{
    ::nftw(QFile::encodeName(folder).constData(), [](const char* name, const struct stat*, int, FTW*) { return ::remove(name); },
           16, FTW_DEPTH | FTW_PHYS);
}

// The 07777 mask drops the file-type bits and keeps permissions plus the setuid, setgid and sticky
// bits. The result can then be compared with a plain mode such as 0640.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// One mebibyte, used to place piece sizes just below, at and just above that boundary.
constexpr int MB = 1 << 20;

// The bytes as a source whose piece sizes go round the given ones (none
// zero all at once), so that empty, tiny and large pieces come side by side.
ByteSource inPieces(std::string_view b, const QList<int>& sizes)
{
    // The total size is given up front, and the callback feeds the pieces in order. The lambda
    // copies the view, not the bytes, so the caller's string must outlive the source.
    return {b.size(), [b, sizes](const ByteSink& sink) {
                std::size_t at = 0;
                for (qsizetype i = 0; at < b.size(); ++i) {
                    // Each piece is capped at what is left. For example, 12 bytes with sizes {0,
                    // 5} gives pieces 0, 5, 0, 5, 0, 2. An empty input never calls the sink at
                    // all.
                    const std::size_t n = std::min(std::size_t(sizes[i % sizes.size()]), b.size() - at);
                    sink(b.substr(at, n));
                    at += n;
                }
            }};
}

// Every write below goes both ways: the bytes in one string, and the same
// bytes in pieces around the size where small pieces are gathered.
const QList<int> kMixedPieces{0, 1, 5000, 3 * MB, MB - 1, MB, MB + 1, 17};

// Lets a single test row check both write paths with the same bytes and the same progress
// callback.
Result writeEitherWay(const Text& path, std::string_view b, bool pieces, const ProgressFn& progress = {})
{
    return pieces ? writeFileChecked(path, inPieces(b, kMixedPieces), progress) : writeFileChecked(path, b, progress);
}

}  // namespace

// Each test gets a new temporary folder in init(), and cleanup() removes it by raw bytes. QTest
// runs the private slots in the order they are declared.
class TestFileOps : public QObject {
    Q_OBJECT

private slots:
    void init();
    // Must clear the folder by bytes, because some tests leave names that Qt cannot list or
    // remove.
    void cleanup() { removeRawTree(dir->path()); }
    void roundTrip_data();
    void roundTrip();
    void progressOnLargeFiles();
    void piecesWriteTheSameFile_data();
    void piecesWriteTheSameFile();
    void chineseFileName();
    void missing_data();
    void missing();
    void readAheadGivesTheFileAsItIsNow_data();
    void readAheadGivesTheFileAsItIsNow();
    void refusesSpecialFiles_data();
    void refusesSpecialFiles();
    void writesThroughSymlinks();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void fullDiskKeepsOldFile_data();
    void fullDiskKeepsOldFile();
    void permissionsKept();
    void permissionDenied();
    void readOnlyFolderWritesInPlace();
    void copyDeleteExists();
    void namesRoundTrip_data();
    void namesRoundTrip();
    void filesNamedWithAnyBytes();
    void pathFromShown_data();
    void pathFromShown();
    void reasonsInChinese_data();
    void reasonsInChinese();
    void replacementKeepsOwnerAndAttributes();
    void hardLinkWrittenInPlace_data();
    void hardLinkWrittenInPlace();
    void unnamedUntilComplete();

private:
    // Gives the name as the program's Text, which holds the folder path in UTF-8 form. native()
    // gives the same name as a QString for Qt calls.
    Text path(const QString& name) const { return (dir->path() + '/' + name).toStdString(); }
    QString native(const QString& name) const { return dir->path() + '/' + name; }
    // Hidden names are included, so a leftover dot-named temporary file would make the listing
    // fail to match.
    QStringList entries() const { return QDir(dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }

    // Replaced in each init(), which destroys the previous test's QTemporaryDir.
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

    // All 256 byte values in order, including zero and bytes above 0x7F, none of which is valid
    // UTF-8 on its own.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    QTest::newRow("empty") << QByteArray();
    // A CRLF ending must come back unchanged, with no newline conversion on either side.
    QTest::newRow("text") << QByteArray("line 1\r\nline 2");
    // The length is given explicitly, because without it the array would stop at the first zero
    // byte and hold only "ab".
    QTest::newRow("zero bytes") << QByteArray("ab\0cd\0", 6);
    QTest::newRow("every byte") << all;
}

void TestFileOps::roundTrip()
{
    QFETCH(QByteArray, bytes);
    const Result w = writeFileChecked(path("f.txt"), V(bytes));
    QVERIFY(w.ok);
    QVERIFY(w.reason.empty());
    // Read back through Qt first, so the written bytes are checked independently of
    // readFileChecked.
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
    // 9 MiB, large enough for at least two progress reports on each side.
    QByteArray big(9 << 20, 'x');
    // A zero byte in the middle checks that the data is not cut short at the first zero.
    big[1000] = '\0';
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    auto record = [&](std::uint64_t done, std::uint64_t total) { calls.emplace_back(done, total); };
    QVERIFY(writeFileChecked(path("big"), V(big), record).ok);
    // On writing, only the count of reports and the final done value are checked. The ordering is
    // checked on reading below.
    QVERIFY(calls.size() >= 2);
    QCOMPARE(calls.back().first, std::uint64_t(big.size()));
    calls.clear();
    const ReadResult r = readFileChecked(path("big"), record);
    QVERIFY(r.ok);
    QVERIFY(B(r.bytes) == big);
    QVERIFY(calls.size() >= 2);
    // On reading, each report's done value must be strictly larger than the one before it, and the
    // last report must show the whole size both as done and as total.
    for (std::size_t i = 1; i < calls.size(); ++i)
        QVERIFY(calls[i].first > calls[i - 1].first);
    QCOMPARE(calls.back().first, std::uint64_t(big.size()));
    QCOMPARE(calls.back().second, std::uint64_t(big.size()));
}

void TestFileOps::piecesWriteTheSameFile_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("pieces");

    // Size 0 never enters the piece loop, so the sink is not called even once.
    QTest::newRow("empty") << 0 << QList<int>{1};
    QTest::newRow("one piece") << 9 * MB + 5 << QList<int>{9 * MB + 5};
    // Over five million one-byte pieces, which all have to be gathered into the same file.
    QTest::newRow("single bytes") << 5 * MB + 3 << QList<int>{1};
    // 100 bytes go as 0, 0, 7 repeated fourteen times (98 bytes), then 0, 0, 2.
    QTest::newRow("empty pieces between") << 100 << QList<int>{0, 0, 7};
    QTest::newRow("mixed sizes") << 9 * MB + 5 << kMixedPieces;
    // A piece just under 1 MiB, followed by one larger than 4 MiB.
    QTest::newRow("large after gathered") << 9 * MB + 5 << QList<int>{MB - 1, 4 * MB + 3};
}

// However the bytes are cut, the file and the progress reports are those of
// the same bytes written in one string.
void TestFileOps::piecesWriteTheSameFile()
{
    QFETCH(int, size);
    QFETCH(QList<int>, pieces);
    std::string bytes(std::size_t(size), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7 + i / 4093) % 256);
    using Reports = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    Reports whole, inParts;
    QVERIFY(writeFileChecked(path("whole"), bytes, [&](auto done, auto total) { whole.emplace_back(done, total); }).ok);
    QVERIFY(writeFileChecked(path("pieces"), inPieces(bytes, pieces), [&](auto done, auto total) {
                inParts.emplace_back(done, total);
            }).ok);
    QVERIFY(readNative(native("pieces")) == B(bytes));
    // Compares every (done, total) pair, not just the last one, so cutting the bytes differently
    // must not change any progress report.
    QVERIFY(inParts == whole);
}

void TestFileOps::chineseFileName()
{
    // 中文.txt in GB18030; on disk the name is UTF-8.
    const Text name = dir->path().toStdString() + "/\xD6\xD0\xCE\xC4.txt";
    // The name is handed over as Text holding those bytes. The next check finds the file on disk
    // under its UTF-8 name.
    QVERIFY(writeFileChecked(name, "abc").ok);
    QVERIFY(QFile::exists(dir->path() + QString::fromUtf8("/中文.txt")));
    QCOMPARE(B(readFileChecked(name).bytes), QByteArray("abc"));
    // Converting to the native form and back must give the same bytes that were passed in.
    QCOMPARE(B(pathFromNative(nativePath(name))), B(name));
}

void TestFileOps::missing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("notFound");

    QTest::newRow("no such file") << "nothing.txt" << true;
    // The folders in the middle of the path are missing, not just the final name.
    QTest::newRow("no such folder") << "no/such/file" << true;
    QTest::newRow("dangling link") << "dangling" << true;  // as missing as its target
}

void TestFileOps::missing()
{
    QFETCH(QString, name);
    QFETCH(bool, notFound);
    // The dangling link is made afresh in each row, since every row has a new folder. Only the
    // "dangling" row reads it.
    QVERIFY(QFile::link(native("gone"), native("dangling")));
    const ReadResult r = readFileChecked(path(name));
    QVERIFY(!r.ok);
    // All three rows expect notFound, so a dangling link is reported the same way as a missing
    // file.
    QCOMPARE(r.notFound, notFound);
    QVERIFY(!r.reason.empty());
    QVERIFY(r.bytes.empty());
}

// A file read ahead and changed, replaced or removed before it is asked for
// comes as it is when asked for, and the limit asked with still holds.
void TestFileOps::readAheadGivesTheFileAsItIsNow_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QByteArray>("expected");  // empty: none, see the row
    QTest::newRow("unchanged") << "none" << QByteArray("first\r\n\xD6\xD0");
    QTest::newRow("written since") << "write" << QByteArray("second, longer");
    QTest::newRow("replaced since") << "replace" << QByteArray("replaced");
    QTest::newRow("removed since") << "remove" << QByteArray();
    QTest::newRow("over the limit asked with") << "limit" << QByteArray();
}

void TestFileOps::readAheadGivesTheFileAsItIsNow()
{
    QFETCH(QString, change);
    QFETCH(QByteArray, expected);
    // CRLF and two bytes above 0x7F check that reading ahead hands over the bytes unchanged. That
    // makes 7 + 2 = 9 bytes in all.
    writeNative(native("a.txt"), "first\r\n\xD6\xD0");
    writeNative(native("b.txt"), "other");
    // The limit given here is 1 MiB, well above both files' sizes.
    readFilesAhead({path("a.txt"), path("b.txt")}, 1 << 20);
    // Files are read in order: once b is in, so is a.
    QCOMPARE(readFileChecked(path("b.txt")).bytes, std::string("other"));
    if (change == "write") {
        writeNative(native("a.txt"), "second, longer");
    } else if (change == "replace") {
        writeNative(native("new.txt"), "replaced");
        // Removing a.txt and renaming another file onto its name puts a different file under the
        // same name.
        QVERIFY(QFile::remove(native("a.txt")) && QFile::rename(native("new.txt"), native("a.txt")));
    } else if (change == "remove") {
        QVERIFY(QFile::remove(native("a.txt")));
    }
    // The "limit" row asks with 4 bytes, while a.txt still holds 9 bytes. Every other row asks
    // with no limit.
    const ReadResult r = readFileChecked(path("a.txt"), {}, change == "limit" ? 4 : UINT64_MAX);
    if (change == "remove") {
        QVERIFY(!r.ok && r.notFound);
    } else if (change == "limit") {
        QVERIFY(!r.ok && r.tooLarge);
        // The 9 is "first" (5 bytes) + CRLF (2 bytes) + 2 more bytes.
        QCOMPARE(r.size, std::uint64_t(9));
    } else {
        QVERIFY(r.ok);
        QCOMPARE(QByteArray::fromStdString(r.bytes), expected);
    }
    // Reached only if no check above has failed, since a failed QVERIFY returns from the test.
    dropFilesReadAhead();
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
        // An existing folder, to be read as if it were a file.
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
    // Each of these exists, so the refusal must not be reported as not found.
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
    // The link's target is relative, so it resolves against the link's own folder, not the working
    // folder.
    QVERIFY(QFile::link("target.txt", native("relative-link")));
    QVERIFY(writeFileChecked(path("relative-link"), "new").ok);
    QCOMPARE(readNative(native("target.txt")), QByteArray("new"));
    // The name is still a link after the save, so the write went to the target instead of putting
    // a plain file in the link's place.
    QVERIFY(QFileInfo(native("relative-link")).isSymLink());

    QVERIFY(QDir(dir->path()).mkdir("sub"));
    // The link's folder exists but its target file does not, so the write has to create the file
    // at the target.
    QVERIFY(QFile::link(native("sub/made.txt"), native("to-missing")));  // absolute, dangling
    QVERIFY(writeFileChecked(path("to-missing"), "created").ok);
    QCOMPARE(readNative(native("sub/made.txt")), QByteArray("created"));
    QVERIFY(QFileInfo(native("to-missing")).isSymLink());

    // A relative link to the dangling link, so the save has to follow two links to reach the file.
    QVERIFY(QFile::link("to-missing", native("chain")));  // a link to a link
    QVERIFY(writeFileChecked(path("chain"), "via chain").ok);
    QCOMPARE(readNative(native("sub/made.txt")), QByteArray("via chain"));
    // Hidden names are included, so a temporary left beside the target would show up here.
    QCOMPARE(QDir(native("sub")).entryList(QDir::Files | QDir::Hidden), QStringList{"made.txt"});
}

void TestFileOps::failedWriteKeepsOldFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("pieces");
    // Four failure kinds, each tried both ways, make eight rows.
    for (const bool pieces : {false, true}) {
        const char* way = pieces ? "in pieces" : "whole";
        QTest::addRow("missing folder, %s", way) << "no/such/folder/f.txt" << pieces;
        // An empty name becomes an empty Text in the test itself, not a path to the folder.
        QTest::addRow("empty path, %s", way) << "" << pieces;
        // old.txt is a file, so nothing can exist below it.
        QTest::addRow("path through a file, %s", way) << "old.txt/f.txt" << pieces;
        // A trailing slash names a folder, which a file write cannot produce.
        QTest::addRow("trailing slash, %s", way) << "newdir/" << pieces;
    }
}

void TestFileOps::failedWriteKeepsOldFile()
{
    QFETCH(QString, name);
    QFETCH(bool, pieces);
    writeNative(native("old.txt"), "old bytes");
    const Result w = writeEitherWay(name.isEmpty() ? Text() : path(name), "new bytes", pieces);
    QVERIFY(!w.ok);
    QVERIFY(!w.reason.empty());
    QCOMPARE(readNative(native("old.txt")), QByteArray("old bytes"));
    // The folder must still hold only the old file, with no temporary left beside it.
    QCOMPARE(entries(), QStringList{"old.txt"});
}

void TestFileOps::fullDiskKeepsOldFile_data()
{
    QTest::addColumn<bool>("pieces");
    QTest::addColumn<bool>("inPlace");  // a second hard link: the old bytes are put back
    // Two rows for each case, one writing whole and one in pieces.
    for (const bool inPlace : {false, true}) {
        QTest::addRow("%s, whole", inPlace ? "in place" : "replaced") << false << inPlace;
        QTest::addRow("%s, in pieces", inPlace ? "in place" : "replaced") << true << inPlace;
    }
}

// A file size limit makes the write fail midway, like a full disk, even for root.
void TestFileOps::fullDiskKeepsOldFile()
{
    QFETCH(bool, pieces);
    QFETCH(bool, inPlace);
    writeNative(native("old.txt"), "old bytes");
    if (inPlace)
        QCOMPARE(::link(QFile::encodeName(native("old.txt")).constData(), QFile::encodeName(native("link.txt")).constData()), 0);
    struct rlimit saved {};
    // The current limits are saved so they can be restored afterwards.
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Past the size limit the system sends SIGXFSZ, which would end the process. When the signal
    // is ignored, the write fails with an error instead.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // A 64 KiB soft limit, far below the 1 MiB written, so the write fails after the start.
    small.rlim_cur = 64 * 1024;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const Result w = writeEitherWay(path("old.txt"), std::string(1 << 20, 'n'), pieces);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    QVERIFY(!w.ok);
    QVERIFY(!w.reason.empty());
    QCOMPARE(readNative(native("old.txt")), QByteArray("old bytes"));
    // In place, both names remain; otherwise, the folder holds only old.txt.
    QCOMPARE(entries(), inPlace ? QStringList({"link.txt", "old.txt"}) : QStringList{"old.txt"});
}

void TestFileOps::permissionsKept()
{
    writeNative(native("private.txt"), "secret");
    // A mode that is not the default, which has to survive the file being replaced.
    QCOMPARE(::chmod(QFile::encodeName(native("private.txt")).constData(), 0640), 0);
    QVERIFY(writeFileChecked(path("private.txt"), "still secret").ok);
    QCOMPARE(modeOf(native("private.txt")), mode_t(0640));

    // Execute bits as well must carry over to the new contents.
    QCOMPARE(::chmod(QFile::encodeName(native("private.txt")).constData(), 0755), 0);
    QVERIFY(writeFileChecked(path("private.txt"), "script").ok);
    QCOMPARE(modeOf(native("private.txt")), mode_t(0755));

    // A new file is expected to get 0666 with the umask 027 removed, giving 0640.
    const mode_t oldMask = ::umask(027);
    const bool ok = writeFileChecked(path("new.txt"), "fresh").ok;
    ::umask(oldMask);
    QVERIFY(ok);
    QCOMPARE(modeOf(native("new.txt")), mode_t(0640));
}

void TestFileOps::permissionDenied()
{
    // Root ignores the mode bits, so the refusals below would not happen.
    if (::geteuid() == 0)
        QSKIP("running as root: permissions do not stop root");
    writeNative(native("locked.txt"), "old");
    // With write permission removed, the save has to fail and leave "old" in the file.
    QCOMPARE(::chmod(QFile::encodeName(native("locked.txt")).constData(), 0444), 0);
    const Result w = writeFileChecked(path("locked.txt"), "new");
    QVERIFY(!w.ok);
    QVERIFY(!w.reason.empty());
    QCOMPARE(readNative(native("locked.txt")), QByteArray("old"));

    // With read permission removed as well, reading fails, but not as not found.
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
    // In a folder of mode 0555, no new names can be made. The file inside stays writable, so it
    // can only be saved in place.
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
    // Copying onto an existing file replaces its contents, zero byte included.
    QVERIFY(copyFile(path("a.txt"), path("b.txt")).ok);
    QCOMPARE(readNative(native("b.txt")), QByteArray("a\0b", 3));
    QVERIFY(copyFile(path("a.txt"), path("c.txt")).ok);
    QCOMPARE(readNative(native("c.txt")), QByteArray("a\0b", 3));
    // A failed copy from a missing source must not leave an empty target behind.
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
    // A file already deleted, and an empty path, both fail with a reason.
    for (const Text& gone : {path("a.txt"), Text()}) {
        const Result r = deleteFile(gone);
        QVERIFY(!r.ok);
        QVERIFY(!r.reason.empty());
    }
}

// Names as the file system holds them; the shown form is how the program's
// text of the name reads (U+FFFD and two hex digits for each byte it cannot hold).
void TestFileOps::namesRoundTrip_data()
{
    QTest::addColumn<QByteArray>("native");
    QTest::addColumn<QString>("shown");

    // Each byte that is not part of valid UTF-8 is shown as U+FFFD followed by its two hex digits,
    // in upper case.
    QTest::newRow("GBK bytes") << QByteArray("\xC4\xE3\xBA\xC3.txt") << u"\uFFFDC4\uFFFDE3\uFFFDBA\uFFFDC3.txt"_s;
    QTest::newRow("GBK byte before a slash") << QByteArray("d\xC4/f") << u"d\uFFFDC4/f"_s;
    // An escape is always exactly two hex digits, so the digits that follow it stay plain text.
    QTest::newRow("GBK byte before digits") << QByteArray("\xC4" "0123") << u"\uFFFDC40123"_s;
    QTest::newRow("UTF-8 Chinese") << QByteArray("中文.txt") << u"中文.txt"_s;
    QTest::newRow("beyond the BMP") << QByteArray("\xF0\x9F\x98\x80") << u"\U0001F600"_s;
    // 'a' stays as it is. E4 B8 starts a three-byte sequence that is cut off, so each of the two
    // bytes is escaped separately.
    QTest::newRow("cut-off sequence") << QByteArray("a\xE4\xB8") << u"a\uFFFDE4\uFFFDB8"_s;
    // An overlong encoding is not accepted as a character; each of its bytes is escaped.
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << u"\uFFFDC0\uFFFDAF"_s;
    // A UTF-8-encoded surrogate is not accepted either; all three of its bytes are escaped.
    QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << u"\uFFFDED\uFFFDA0\uFFFD80"_s;
    // What the escape is made of must not be read as an escape.
    QTest::newRow("a real U+FFFD") << QByteArray("\xEF\xBF\xBD" "C4") << u"\uFFFDEF\uFFFDBF\uFFFDBDC4"_s;
    // A real U+FFFD is itself escaped, so hex digits after it, in either case, stay plain text.
    QTest::newRow("lower-case hex after U+FFFD") << QByteArray("\xEF\xBF\xBD" "c4") << u"\uFFFDEF\uFFFDBF\uFFFDBDc4"_s;
    // Characters whose GB18030 form would read back as raw bytes.
    QTest::newRow("placeholder range") << QByteArray("\xEF\x9F\x84") << u"\uFFFDEF\uFFFD9F\uFFFD84"_s;
    QTest::newRow("line separator") << QByteArray("\xE2\x80\xA8") << u"\uFFFDE2\uFFFD80\uFFFDA8"_s;
    // A zero byte is escaped as U+FFFD followed by 00.
    QTest::newRow("zero byte") << QByteArray("a\0b", 3) << u"a\uFFFD00b"_s;
    // A carriage return is valid UTF-8 and passes through unchanged.
    QTest::newRow("carriage return") << QByteArray("a\rb") << u"a\rb"_s;
}

void TestFileOps::namesRoundTrip()
{
    QFETCH(QByteArray, native);
    QFETCH(QString, shown);
    // Checks both directions: native bytes to the shown text, and the shown text back to the same
    // native bytes.
    const Text path = pathFromNative(V(native));
    QCOMPARE(Q(path), shown);
    QCOMPARE(B(nativePath(path)), native);
}

// Opening and saving a name that is not UTF-8 reaches that very file.
void TestFileOps::filesNamedWithAnyBytes()
{
    const QByteArray folder = QFile::encodeName(dir->path());
    // A name whose bytes are not valid UTF-8.
    const QByteArray gbk = folder + "/\xC4\xE3\xBA\xC3.txt";
    const Text path = pathFromNative(V(gbk));
    QVERIFY(writeFileChecked(path, "old").ok);
    QVERIFY(existsRaw(gbk));
    QCOMPARE(B(readFileChecked(path).bytes), QByteArray("old"));
    QVERIFY(writeFileChecked(path, "new").ok);
    QCOMPARE(B(readFileChecked(path).bytes), QByteArray("new"));
    // Removes the folder and the slash, leaving only the bare name, which has to be the one entry
    // in the folder.
    QCOMPARE(rawEntries(dir->path()), QList<QByteArray>{gbk.mid(folder.size() + 1)});  // no second file beside it
    QVERIFY(copyFile(path, path + ".copy").ok);
    QVERIFY(existsRaw(gbk + ".copy"));
    QVERIFY(fileExists(path));
    QVERIFY(deleteFile(path).ok);
    QVERIFY(!existsRaw(gbk));
}

// A path back from a dialog that read the names with U+FFFD for bad bytes.
void TestFileOps::pathFromShown_data()
{
    QTest::addColumn<QByteArray>("chosen");     // below the folder, as the dialog gives it
    QTest::addColumn<QByteArray>("expected");   // below the folder, native

    const QByteArray r = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
    // Expected to resolve to the one entry whose name, decoded as Qt decodes it, matches the
    // chosen text.
    QTest::newRow("matches the one entry") << r + r + ".txt" << QByteArray("\xC4\xE3.txt");
    // Both the folder and the file inside it are matched, one path component at a time.
    QTest::newRow("inside a folder named so") << r + "/" + r + "x" << QByteArray("\xB0/\xC4x");
    // An entry whose name really contains U+FFFD matches itself and is kept as chosen.
    QTest::newRow("a real U+FFFD stays") << r + "real" << r + "real";
    // \xC1twin and \xC2twin both show as the same text, so no single entry is chosen, and the name
    // is kept as given.
    QTest::newRow("two entries show the same") << r + "twin" << r + "twin";
    // No entry matches, so the chosen bytes are used as they stand, as a new file.
    QTest::newRow("a new name") << r + "new" << r + "new";
    QTest::newRow("plain name") << QByteArray("plain.txt") << QByteArray("plain.txt");
}

void TestFileOps::pathFromShown()
{
    QFETCH(QByteArray, chosen);
    QFETCH(QByteArray, expected);
    const QByteArray folder = QFile::encodeName(dir->path()) + "/";
    // close(-1) returns -1, so a failed open also fails the check.
    for (const QByteArray& name : {QByteArray("\xC4\xE3.txt"), QByteArray("\xEF\xBF\xBDreal"), QByteArray("\xC1twin"),
                                  QByteArray("\xC2twin"), QByteArray("plain.txt")})
        QVERIFY(::close(::open((folder + name).constData(), O_CREAT | O_WRONLY, 0644)) == 0);
    // A folder with a name that is not UTF-8, holding one file, for the nested row.
    QCOMPARE(::mkdir((folder + "\xB0").constData(), 0755), 0);
    QVERIFY(::close(::open((folder + "\xB0/\xC4x").constData(), O_CREAT | O_WRONLY, 0644)) == 0);

    // Turns native bytes into the text Qt would show for the name, as a file dialog would.
    const auto qtShows = [](std::string_view native) {
        return QFile::decodeName(QByteArray(native.data(), qsizetype(native.size()))).toStdString();
    };
    // The leading :: reaches the free function, since this test slot has the same name.
    const Text path = ::pathFromShown(V(folder + chosen), qtShows);
    QCOMPARE(B(nativePath(path)), folder + expected);
}

void TestFileOps::reasonsInChinese_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("reason");  // empty: the system's own words after a lead

    QTest::newRow("ENOSPC") << ENOSPC << u"磁盘空间不足"_s;
    QTest::newRow("EACCES") << EACCES << u"没有权限"_s;
    QTest::newRow("EPERM") << EPERM << u"没有权限"_s;
    QTest::newRow("EROFS") << EROFS << u"文件系统是只读的"_s;
    QTest::newRow("ENOENT") << ENOENT << u"找不到该文件或文件夹"_s;
    QTest::newRow("EISDIR") << EISDIR << u"是文件夹，不是文件"_s;
    QTest::newRow("EFBIG") << EFBIG << u"文件太大"_s;
    QTest::newRow("ENAMETOOLONG") << ENAMETOOLONG << u"文件名太长"_s;
    QTest::newRow("ELOOP") << ELOOP << u"符号链接的层数太多"_s;
    QTest::newRow("EIO") << EIO << u"输入/输出错误"_s;
    // EXDEV and the unknown number 100000 have no wording of their own, so they take the general
    // form below.
    QTest::newRow("EXDEV") << EXDEV << QString();
    QTest::newRow("unknown") << 100000 << QString();
}

void TestFileOps::reasonsInChinese()
{
    QFETCH(int, error);
    QFETCH(QString, reason);
    const QString shown = Q(systemReason(error));
    if (!reason.isEmpty()) {
        QCOMPARE(shown, reason);
        return;
    }
    // The lead text is followed by the C library's message, decoded from the local 8-bit encoding.
    QCOMPARE(shown, u"系统错误："_s + QString::fromLocal8Bit(std::strerror(error)));
}

// Root may give the replacement any owner, so it keeps the old file's owner,
// group, permissions and attributes. (Other users: tst_savefaults.)
void TestFileOps::replacementKeepsOwnerAndAttributes()
{
    if (::geteuid() != 0)
        QSKIP("only root may make a file of another user");
    writeNative(native("shared.txt"), "old");
    const QByteArray name = QFile::encodeName(native("shared.txt"));
    // Gives the file a user and group other than root's, so keeping them is visible after the
    // save.
    QCOMPARE(::chown(name.constData(), 65534, 65534), 0);
    QCOMPARE(::chmod(name.constData(), 0664), 0);
    const QByteArray note = "kept";
    // The user namespace is used for extended attributes. If the file system refuses it, the test
    // is skipped rather than failed.
    if (::setxattr(name.constData(), "user.note", note.constData(), std::size_t(note.size()), 0) != 0)
        QSKIP("this file system takes no extended attributes");
    QVERIFY(writeFileChecked(path("shared.txt"), "new").ok);
    struct stat st {};
    QCOMPARE(::stat(name.constData(), &st), 0);
    QCOMPARE(st.st_uid, uid_t(65534));
    QCOMPARE(st.st_gid, gid_t(65534));
    QCOMPARE(st.st_mode & 07777, mode_t(0664));
    // Sixteen zeroed bytes hold the four-byte value with zeros after it, so QByteArray(value)
    // stops at the value's end.
    char value[16] = {};
    QCOMPARE(::getxattr(name.constData(), "user.note", value, sizeof value), ssize_t(note.size()));
    QCOMPARE(QByteArray(value), note);
    QCOMPARE(readNative(native("shared.txt")), QByteArray("new"));
}

void TestFileOps::hardLinkWrittenInPlace_data()
{
    QTest::addColumn<bool>("pieces");
    QTest::newRow("whole") << false;
    QTest::newRow("in pieces") << true;
}

void TestFileOps::hardLinkWrittenInPlace()
{
    QFETCH(bool, pieces);
    writeNative(native("a.txt"), "old text");
    // b.txt is a second name for the same file.
    QVERIFY(::link(QFile::encodeName(native("a.txt")).constData(), QFile::encodeName(native("b.txt")).constData()) == 0);
    QVERIFY(writeEitherWay(path("a.txt"), "new", pieces).ok);
    // b.txt shows the new bytes, so the write changed the shared file in place instead of putting
    // a new file under a.txt.
    QCOMPARE(readNative(native("b.txt")), QByteArray("new"));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(native("a.txt")).constData(), &st), 0);
    // The link count is still 2, so the two names still share one file.
    QCOMPARE(st.st_nlink, nlink_t(2));
    QCOMPARE(entries(), (QStringList{"a.txt", "b.txt"}));
}

// While the bytes go out, the folder shows nothing new.
void TestFileOps::unnamedUntilComplete()
{
    // O_TMPFILE asks for a file with no name in the folder. On a file system that lacks it, open
    // fails and the test is skipped.
    const int probe = ::open(QFile::encodeName(dir->path()).constData(), O_TMPFILE | O_WRONLY, 0600);
    if (probe < 0)
        QSKIP("this file system has no unnamed files; a named temporary shows while it is written");
    ::close(probe);
    writeNative(native("f.txt"), "old");
    QStringList seen;
    // Each progress report records the folder listing at that moment; only the last one is kept.
    const auto look = [&](std::uint64_t, std::uint64_t) { seen = entries(); };
    // 9 MiB, so progress is reported while the bytes are still being written.
    QVERIFY(writeFileChecked(path("f.txt"), std::string(9 << 20, 'x'), look).ok);
    QCOMPARE(seen, QStringList{"f.txt"});
}

// QTEST_APPLESS_MAIN creates no application object; none of these tests uses widgets or an event
// loop.
QTEST_APPLESS_MAIN(TestFileOps)
#include "tst_fileops.moc"
