// Where the program keeps its state, who may read it, and the lock that
// tells a running owner from one that is gone.
#include "statefolder.h"
#include "testing.h"

#include <QTemporaryDir>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Gives the permission bits of path, or 0xFFFF when stat fails; no value masked with 0777 can
// equal that, so a missing path fails every mode comparison below.
unsigned modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? (st.st_mode & 0777) : 0xFFFF;
}

}  // namespace

class TestStateFolder : public QObject {
    Q_OBJECT
private slots:
    void followsTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("xdgStateHome");  // "-": unset
        QTest::addColumn<QByteArray>("home");
        QTest::addColumn<QByteArray>("folder");
        // A trailing slash on the set value is not doubled before the program's folder name is
        // added.
        QTest::newRow("set") << QByteArray("/x/state/") << QByteArray("/home/u") << QByteArray("/x/state/qirun-notepad");
        QTest::newRow("unset") << QByteArray("-") << QByteArray("/home/u") << QByteArray("/home/u/.local/state/qirun-notepad");
        // An empty or relative XDG_STATE_HOME counts as unset, and the folder falls back to
        // HOME/.local/state.
        QTest::newRow("empty") << QByteArray("") << QByteArray("/home/u") << QByteArray("/home/u/.local/state/qirun-notepad");
        QTest::newRow("relative") << QByteArray("state") << QByteArray("/home/u") << QByteArray("/home/u/.local/state/qirun-notepad");
    }
    void followsTheEnvironment()
    {
        QFETCH(QByteArray, xdgStateHome);
        QFETCH(QByteArray, home);
        QFETCH(QByteArray, folder);
        const QByteArray oldXdg = qgetenv("XDG_STATE_HOME"), oldHome = qgetenv("HOME");
        if (xdgStateHome == "-")
            qunsetenv("XDG_STATE_HOME");
        else
            qputenv("XDG_STATE_HOME", xdgStateHome);
        qputenv("HOME", home);
        const Text got = stateFolder();
        // Both variables are put back before QCOMPARE, because a failing comparison returns at
        // once and would otherwise leave the changed environment for later rows.
        qputenv("XDG_STATE_HOME", oldXdg);
        qputenv("HOME", oldHome);
        QCOMPARE(B(got), folder);
    }

    // New folders and files are the owner's alone; so is a folder of ours
    // that was there already with wider rights.
    void onlyTheOwnerReads()
    {
        QTemporaryDir dir;
        const QString top = dir.filePath(u"a"_s), inner = top + u"/b/c"_s;
        QVERIFY(makePrivateFolder(pathFromNative(inner.toStdString())).ok);
        // The intermediate folder "a" made on the way is also 0700, not only the last one.
        QCOMPARE(modeOf(top), 0700u);
        QCOMPARE(modeOf(inner), 0700u);
        ::chmod(inner.toLocal8Bit().constData(), 0755);
        // Calling again on a folder that already exists with 0755 narrows it back to 0700.
        QVERIFY(makePrivateFolder(pathFromNative(inner.toStdString())).ok);
        QCOMPARE(modeOf(inner), 0700u);
        const QString file = inner + u"/f"_s;
        QVERIFY(writePrivateFileChecked(pathFromNative(file.toStdString()), "one").ok);
        QCOMPARE(modeOf(file), 0600u);
        // Writing over an existing file keeps it at 0600 and replaces its bytes, as the read below
        // checks.
        QVERIFY(writePrivateFileChecked(pathFromNative(file.toStdString()), "two").ok);
        QCOMPARE(modeOf(file), 0600u);
        QCOMPARE(readNative(file), QByteArray("two"));
    }

    void lockHasOneHolder()
    {
        QTemporaryDir dir;
        const Text path = pathFromNative(dir.filePath(u"lock"_s).toStdString());
        std::unique_ptr<FileLock> first = FileLock::tryTake(path);
        QVERIFY(first);
        // While the first holder lives, a second take on the same path gives null.
        QVERIFY(!FileLock::tryTake(path));
        first.reset();
        QVERIFY(FileLock::tryTake(path));
        // tryTake does not make missing parent folders; it gives null.
        QVERIFY(!FileLock::tryTake(pathFromNative(dir.filePath(u"no/such/folder/lock"_s).toStdString())));
    }
};

QTEST_MAIN(TestStateFolder)
#include "tst_statefolder.moc"
