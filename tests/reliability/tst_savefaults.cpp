// Saving through the real window when the file system says no: folders and
// files that may not be written, names that are no files, links, and a disk
// that fills up. The file is always either the old bytes or the new ones,
// every failure is reported, and nothing is shown as saved that was not.
#include "../documents/fixture.h"
#include "fonts.h"

#include <QProcess>
#include <QtEndian>
#include <QStandardPaths>

#include <csignal>
#include <cstring>

#include <pwd.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr uid_t kNobody = 65534;
const QByteArray kOldBytes = "old line 1\nold line 2\n";  // LF: saved back with LF
// For the re-run as nobody: a file of root's, group nobody's and writable by
// the group, in a folder of nobody's; only root can make it.
const char* const kSharedFileVariable = "QIRUN_TEST_SHARED_FILE";

struct Owner {
    uid_t uid;
    gid_t gid;
};
Owner ownerOf(const Text& path)
{
    struct stat st {};
    ::stat(nativePath(path).c_str(), &st);
    return {st.st_uid, st.st_gid};
}

// An access ACL in the kernel's form: the owner, one more user and the group
// may read and write, others read.
QByteArray aclGivingUser(std::uint32_t uid)
{
    const auto entry = [](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
        QByteArray e(8, '\0');
        qToLittleEndian(tag, e.data());
        qToLittleEndian(perm, e.data() + 2);
        qToLittleEndian(id, e.data() + 4);
        return e;
    };
    QByteArray acl(4, '\0');
    qToLittleEndian(std::uint32_t(2), acl.data());
    const std::uint32_t none = 0xFFFFFFFF;
    return acl + entry(0x01, 6, none) + entry(0x02, 6, uid) + entry(0x04, 6, none) + entry(0x10, 6, none)
           + entry(0x20, 4, none);
}

QByteArray attribute(const Text& path, const char* name)
{
    QByteArray value(256, '\0');
    const ssize_t k = ::getxattr(nativePath(path).c_str(), name, value.data(), std::size_t(value.size()));
    return k < 0 ? QByteArray("<none>") : value.left(k);
}

QByteArray nativeName(const Text& path) { return QByteArray::fromStdString(nativePath(path)); }

// Restores a folder's permissions when the row ends, so that it can be removed.
struct ModeGuard {
    QByteArray name;
    mode_t restore;
    ModeGuard(const Text& path, mode_t mode, mode_t restore) : name(nativeName(path)), restore(restore)
    {
        ::chmod(name.constData(), mode);
    }
    ~ModeGuard() { ::chmod(name.constData(), restore); }
};

// A soft limit on the size of any file this process writes; a write beyond
// it fails with EFBIG (SIGXFSZ ignored) as on a full disk.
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

// A small tmpfs mounted on a folder for as long as it lives; only root may.
struct SmallDisk {
    QByteArray at;
    bool mounted = false;
    int error = 0;
    SmallDisk(const Text& folder, int bytes) : at(nativeName(folder))
    {
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        mounted = ::mount("tmpfs", at.constData(), "tmpfs", 0, options.constData()) == 0;
        error = mounted ? 0 : errno;
    }
    ~SmallDisk()
    {
        if (mounted)
            ::umount2(at.constData(), MNT_DETACH);
    }
    std::uint64_t freeBytes() const
    {
        struct statvfs s {};
        return ::statvfs(at.constData(), &s) == 0 ? std::uint64_t(s.f_bavail) * s.f_frsize : 0;
    }
};

// Why this process cannot run a row as an unprivileged user; empty if it can.
QString cannotDropPrivileges()
{
    if (QStandardPaths::findExecutable(u"setpriv"_s).isEmpty())
        return u"setpriv is not installed"_s;
    if (!::getpwuid(kNobody))
        return u"there is no user nobody"_s;
    return {};
}

// Runs the current row again in a child process of this test program as the
// user nobody, with folders of its own; true when it passed, started when
// the program ran at all (nobody may be unable to reach it). Root passes
// every permission check, so rows about permissions mean nothing as root.
bool rerunAsNobody(QString& output, bool& started)
{
    started = false;
    QTemporaryDir scratch(u"/tmp/qirun-unprivileged-XXXXXX"_s);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"", "/home", "/tmp", "/config", "/data", "/cache", "/runtime", "/shared"}) {
        const QString dir = scratch.path() + QString::fromLatin1(name);
        QDir().mkpath(dir);
        if (::chown(QFile::encodeName(dir).constData(), kNobody, kNobody) != 0) {
            output = u"cannot hand "_s + dir + u" to nobody"_s;
            return false;
        }
    }
    ::chmod(QFile::encodeName(scratch.path() + u"/runtime"_s).constData(), 0700);
    const QString shared = scratch.path() + u"/shared/a.txt"_s;
    QFile sharedFile(shared);
    if (!sharedFile.open(QIODevice::WriteOnly) || sharedFile.write(kOldBytes) != kOldBytes.size()
        || ::chown(QFile::encodeName(shared).constData(), 0, kNobody) != 0
        || ::chmod(QFile::encodeName(shared).constData(), 0664) != 0) {
        output = u"cannot make "_s + shared;
        return false;
    }
    sharedFile.close();
    env.insert(QString::fromLatin1(kSharedFileVariable), shared);
    env.insert(u"HOME"_s, scratch.path() + u"/home"_s);
    env.insert(u"TMPDIR"_s, scratch.path() + u"/tmp"_s);
    env.insert(u"XDG_CONFIG_HOME"_s, scratch.path() + u"/config"_s);
    env.insert(u"XDG_DATA_HOME"_s, scratch.path() + u"/data"_s);
    env.insert(u"XDG_CACHE_HOME"_s, scratch.path() + u"/cache"_s);
    env.insert(u"XDG_RUNTIME_DIR"_s, scratch.path() + u"/runtime"_s);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(u"setpriv"_s, {u"--reuid=%1"_s.arg(kNobody), u"--regid=%1"_s.arg(kNobody), u"--clear-groups"_s, u"--"_s,
                               QCoreApplication::applicationFilePath(),
                               QString::fromLatin1(QTest::currentTestFunction()) + u':'
                                   + QString::fromUtf8(QTest::currentDataTag())});
    const bool finished = child.waitForFinished(120000);
    if (!finished)
        child.kill();
    child.waitForFinished();
    output = QString::fromLocal8Bit(child.readAll());
    started = output.contains(u"Start testing of"_s);
    const QString passed = u"PASS   : "_s + QString::fromLatin1(QTest::currentTestFunction()).prepend(u"TestSaveFaults::"_s)
                           + u'(' + QString::fromUtf8(QTest::currentDataTag()) + u')';
    return finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 && output.contains(passed);
}

// A document of about `size` bytes in LF lines of ASCII, as the file will
// hold it; the editor takes it with CR LF.
QByteArray lines(qsizetype size)
{
    QByteArray b;
    for (int n = 0; b.size() < size; ++n)
        b += "new line " + QByteArray::number(n) + " of the document that replaces the old one\n";
    b.truncate(size - 1);
    return b + "\n";
}

Text editorText(QByteArray lf) { return fromBytes(lf.replace("\n", "\r\n")); }

// Leftovers of a save in a folder: anything other than the files named.
QStringList strays(const Text& folder, const QStringList& expected)
{
    QStringList all = QDir(QString::fromStdString(nativePath(folder)))
                          .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    for (const QString& e : expected)
        all.removeAll(e);
    return all;
}

}  // namespace

class TestSaveFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installFontSubstitutions(); }

    void faults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("unprivileged");  // the row means nothing to root
        QTest::addColumn<bool>("saved");
        QTest::newRow("read-only folder, writable file") << u"roFolder"_s << true << true;
        QTest::newRow("read-only folder, new name") << u"roFolderNewName"_s << true << false;
        QTest::newRow("read-only folder, size limit") << u"roFolderLimit"_s << true << false;
        QTest::newRow("read-only file") << u"roFile"_s << true << false;
        QTest::newRow("save as a folder") << u"asFolder"_s << false << false;
        QTest::newRow("stored path now a folder") << u"nowFolder"_s << false << false;
        QTest::newRow("save as a FIFO") << u"asFifo"_s << false << false;
        QTest::newRow("symbolic link") << u"symlink"_s << false << true;
        QTest::newRow("full disk during the write") << u"diskDuring"_s << false << false;
        QTest::newRow("full disk at the last bytes") << u"diskAtEnd"_s << false << false;
        QTest::newRow("size limit during the write") << u"limitDuring"_s << false << false;
        QTest::newRow("size limit at the last byte") << u"limitAtEnd"_s << false << false;
        // What the file has beside its bytes survives the save.
        QTest::newRow("another user's file") << u"othersFile"_s << false << true;
        QTest::newRow("another user's shared file") << u"sharedFile"_s << true << true;
        QTest::newRow("second hard link") << u"hardLink"_s << false << true;
        QTest::newRow("second hard link, as another user") << u"hardLink"_s << true << true;
        QTest::newRow("attributes and ACL") << u"attributes"_s << false << true;
        QTest::newRow("attributes and ACL, as another user") << u"attributes"_s << true << true;
    }
    void faults()
    {
        QFETCH(QString, fault);
        QFETCH(bool, unprivileged);
        QFETCH(bool, saved);
        if (unprivileged && ::geteuid() == 0) {
            const QString why = cannotDropPrivileges();
            if (!why.isEmpty())
                QSKIP(qPrintable(u"running as root, whom no permission stops, and "_s + why));
            QString output;
            bool started = false;
            const bool passed = rerunAsNobody(output, started);
            if (!started)
                QSKIP(qPrintable(u"running as root, whom no permission stops, and this program cannot run as nobody: "_s
                                 + output));
            QVERIFY2(passed, qPrintable(u"as nobody:\n"_s + output));
            return;
        }

        Folder f;
        const Text ro = f.mkdir("ro"), disk = f.mkdir("disk");
        const QByteArray oldBytes = kOldBytes;
        QByteArray newBytes = lines(200000);
        std::unique_ptr<SmallDisk> small;
        if (fault.startsWith(u"disk"_s)) {
            small = std::make_unique<SmallDisk>(disk, 32 * 4096);  // less than the new text
            if (!small->mounted)
                QSKIP(qPrintable(u"cannot mount a small tmpfs here ("_s + QString::fromLocal8Bit(std::strerror(small->error))
                                 + u"); the size-limit rows fail the write the same way"_s));
        }

        // The file opened, the name the save goes to (empty: its own path),
        // and the file that must hold the old or the new bytes.
        Text opened, target;
        const char* name = "a.txt";
        Text folder = f.path("");
        if (fault == u"roFolder" || fault == u"roFolderLimit") {
            name = "ro/a.txt";
            folder = ro;
        } else if (fault.startsWith(u"disk"_s)) {
            name = "disk/a.txt";
            folder = disk;
        }
        opened = f.write(name, oldBytes);
        Text written = opened;
        if (fault == u"roFolderNewName") {
            target = written = f.path("ro/new.txt");
            folder = ro;
        } else if (fault == u"asFolder") {
            target = written = f.mkdir("b.txt");
        } else if (fault == u"asFifo") {
            target = written = f.path("fifo.txt");
            QCOMPARE(::mkfifo(nativeName(target).constData(), 0600), 0);
        } else if (fault == u"symlink") {
            QVERIFY(QFile::link(u"a.txt"_s, f.native("link.txt")));
            opened = f.path("link.txt");
        } else if (fault == u"roFile") {
            QCOMPARE(::chmod(nativeName(opened).constData(), 0444), 0);
        } else if (fault == u"diskAtEnd") {
            newBytes = lines(qsizetype(small->freeBytes()) + 1);  // all but the last byte fit
        }
        Owner owner = ownerOf(opened);
        QByteArray acl, note = "kept";
        if (fault == u"othersFile") {
            owner = {kNobody, kNobody};
            if (::chown(nativeName(opened).constData(), owner.uid, owner.gid) != 0)
                QSKIP("only root may give a file to another user");
        } else if (fault == u"sharedFile") {
            const QByteArray shared = qgetenv(kSharedFileVariable);
            if (shared.isEmpty())
                QSKIP("needs a file of another user, which root makes for the re-run as nobody");
            opened = written = pathFromNative(V(shared));
            folder = pathFromNative(V(shared.left(shared.lastIndexOf('/'))));
            owner = ownerOf(opened);
        } else if (fault == u"hardLink") {
            QCOMPARE(::link(nativeName(opened).constData(), f.native("b.txt").toUtf8().constData()), 0);
        } else if (fault == u"attributes") {
            const QByteArray native = nativeName(opened);
            const QByteArray wanted = aclGivingUser(12345);
            if (::setxattr(native.constData(), "user.note", note.constData(), std::size_t(note.size()), 0) != 0
                || ::setxattr(native.constData(), "system.posix_acl_access", wanted.constData(), std::size_t(wanted.size()), 0) != 0)
                QSKIP(qPrintable(u"this file system takes no extended attributes or ACLs: "_s
                                 + QString::fromLocal8Bit(std::strerror(errno))));
            acl = attribute(opened, "system.posix_acl_access");
        }
        const mode_t mode = [&] {
            struct stat st {};
            ::stat(nativeName(opened).constData(), &st);
            return st.st_mode & 07777;
        }();

        MainWindow w;
        Person person(w.dialogs);
        person.toOpen = {opened};
        w.runCommand("open");
        QCOMPARE(w.table.at(0).path(), opened);
        w.editor.setContent(editorText(newBytes));
        if (fault == u"nowFolder") {
            QVERIFY(QFile::remove(f.native(name)));
            f.mkdir(name);
        }
        const Text title = w.tabs.tabTitle(0), panel = w.status.panelText(1);
        if (!target.empty())
            person.saveAs.push_back(target);
        {
            std::unique_ptr<FileSizeLimit> limit;
            std::unique_ptr<ModeGuard> readOnly;
            if (fault == u"limitDuring" || fault == u"roFolderLimit")
                limit = std::make_unique<FileSizeLimit>(64 * 1024);
            else if (fault == u"limitAtEnd")
                limit = std::make_unique<FileSizeLimit>(newBytes.size() - 1);
            if (fault.startsWith(u"roFolder"_s))
                readOnly = std::make_unique<ModeGuard>(ro, 0555, 0755);
            w.runCommand(target.empty() ? "save" : "saveAs");
        }

        const bool noFile = fault == u"asFolder" || fault == u"nowFolder" || fault == u"asFifo";  // a FIFO would block a read
        const QByteArray now = noFile ? QByteArray("<missing>") : readBytes(written);
        if (saved) {
            QVERIFY2(person.messages.empty(), person.messages.empty() ? "" : person.messages[0].first.c_str());
            QVERIFY(now == newBytes);
            QCOMPARE(w.table.at(0).path(), opened);
            QCOMPARE(w.status.panelText(1), T("文件：") + opened);
        } else {
            QCOMPARE(person.messages.size(), std::size_t(1));
            const Text shown = target.empty() ? opened : target;
            const Text prefix = T("保存失败：") + shown + "\r\n";
            QCOMPARE(Q(person.messages[0].first.substr(0, prefix.size())), Q(prefix));
            QVERIFY(person.messages[0].first.size() > prefix.size());  // the system's reason
            QCOMPARE(w.table.at(0).path(), opened);
            QCOMPARE(w.status.panelText(1), panel);
            // Old bytes where there was a file, nothing where there was none.
            const bool hadFile = written == opened && fault != u"nowFolder";
            QCOMPARE(now, hadFile ? oldBytes : QByteArray("<missing>"));
        }
        QCOMPARE(w.tabs.tabTitle(0), title);
        if (fault == u"symlink") {
            QVERIFY(QFileInfo(f.native("link.txt")).isSymLink());
            QCOMPARE(readBytes(f.path("a.txt")), newBytes);
        }
        if (saved) {
            const Owner now = ownerOf(written);
            QCOMPARE(now.uid, owner.uid);
            QCOMPARE(now.gid, owner.gid);
            struct stat st {};
            QCOMPARE(::stat(nativeName(written).constData(), &st), 0);
            QCOMPARE(st.st_mode & 07777, mode);
        }
        if (fault == u"hardLink")
            QCOMPARE(readBytes(f.path("b.txt")), newBytes);
        if (fault == u"attributes") {
            QCOMPARE(attribute(written, "user.note"), note);
            QCOMPARE(attribute(written, "system.posix_acl_access"), acl);
        }
        struct stat st {};
        if (fault == u"asFifo")
            QVERIFY(::lstat(nativeName(target).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
        if (fault == u"asFolder" || fault == u"nowFolder")
            QVERIFY(QDir(QString::fromStdString(nativePath(written))).isEmpty());
        // No temporary file is left behind.
        const QString base = QFileInfo(QString::fromStdString(nativePath(written))).fileName();
        QCOMPARE(strays(folder, {base, u"a.txt"_s, u"ro"_s, u"disk"_s, u"link.txt"_s, u"b.txt"_s, u"fifo.txt"_s}),
                 QStringList());
    }
};

QTEST_MAIN(TestSaveFaults)
#include "tst_savefaults.moc"
