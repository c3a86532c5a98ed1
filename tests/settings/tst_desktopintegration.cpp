// The program's dealings with the desktop around it: becoming the default
// text editor and giving that back, the hand-off file for the word
// processor, and the mark written at every exit. Everything runs against
// temporary user folders, a temporary machine-wide settings folder and, for
// the word processor, a stand-in that records how it was started.
#include "defaulteditor.h"
#include "desktop.h"
#include "exitmark.h"
#include "fonts.h"
#include "handoff.h"
#include "mainwindow.h"
#include "qtext.h"
#include "testing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

void writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Sets an environment variable for one test and puts it back afterwards.
class EnvFor {
public:
    EnvFor(const char* name, const QByteArray& value) : name(name), had(qEnvironmentVariableIsSet(name))
    {
        old = qgetenv(name);
        qputenv(name, value);
    }
    ~EnvFor()
    {
        if (had)
            qputenv(name, old);
        else
            qunsetenv(name);
    }

private:
    const char* name;
    bool had;
    QByteArray old;
};

// A user of our own on a system of our own: empty data and configuration
// folders and a system applications folder, which xdg-mime (started from
// this process) uses too. Without the real system's applications nothing is
// the default for text until a test says so.
struct FreshUser {
    QTemporaryDir dir;
    QString data = dir.filePath(u"data"_s);
    QString config = dir.filePath(u"config"_s);
    QString system = dir.filePath(u"system"_s);
    EnvFor dataHome{"XDG_DATA_HOME", QFile::encodeName(data)};
    EnvFor configHome{"XDG_CONFIG_HOME", QFile::encodeName(config)};
    EnvFor dataDirs{"XDG_DATA_DIRS", QFile::encodeName(system)};

    FreshUser()
    {
        QDir().mkpath(data + u"/applications"_s);
        QDir().mkpath(config);
        QDir().mkpath(system + u"/applications"_s);
    }
    QString applications() const { return data + u"/applications"_s; }
    QString ourEntry() const { return applications() + u'/' + QString::fromUtf16(kDesktopId); }

    // Installs another text editor on the system and makes it the user's
    // default.
    void installDefault(const QString& id)
    {
        writeAll(system + u"/applications/"_s + id, "[Desktop Entry]\nType=Application\nName=Other editor\n"
                                                   "Exec=true %f\nMimeType=text/plain;\n");
        xdgMime({u"default"_s, id, u"text/plain"_s});
    }
    static QString xdgMime(const QStringList& args)
    {
        QProcess p;
        p.start(u"xdg-mime"_s, args);
        if (!p.waitForFinished(30000))
            return u"<xdg-mime did not finish>"_s;
        return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    }
    static QString textDefault() { return xdgMime({u"query"_s, u"default"_s, u"text/plain"_s}); }
};

// A stand-in for the word processor alone on PATH that notes every start
// as one line, each argument in brackets; or, without a name, an empty
// PATH. A broken one has no interpreter.
struct StandIn {
    QTemporaryDir bin;
    QString record = bin.filePath(u"started-with"_s);
    EnvFor path{"PATH", QFile::encodeName(bin.path())};

    explicit StandIn(const QString& name = {}, const QByteArray& interpreter = "/bin/sh")
    {
        if (name.isEmpty())
            return;
        const QByteArray to = " >> \"" + QFile::encodeName(record) + "\"\n";
        writeAll(bin.filePath(name), "#!" + interpreter + "\nprintf '[%s]' \"$@\"" + to + "echo" + to);
        QFile::setPermissions(bin.filePath(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QByteArray starts() const { return readNative(record); }
    // The arguments of the latest start.
    QStringList lastArguments() const
    {
        const QString line = QString::fromLocal8Bit(starts()).trimmed().split(u'\n').last();
        return line.mid(1, line.size() - 2).split(u"]["_s);
    }
};

struct Messages {
    explicit Messages(Dialogs& d)
    {
        d.answerMessage = [this](const Text& text, const Text& title) {
            texts << Q(text);
            titles << Q(title);
        };
    }
    QStringList texts, titles;
};

const QString kReplaced = u"已将本程序设置为系统默认文本编辑器。"_s;
const QString kRestored = u"已还原系统默认文本编辑器。"_s;
const QString kReplaceFailed = u"未能将本程序设置为系统默认文本编辑器。\r\n\r\n"_s;
const QString kRestoreFailed = u"未能还原系统默认文本编辑器。\r\n\r\n"_s;

QString exitMarkFile(const QString& folder) { return folder + u'/' + QString::fromUtf16(kExitMarkOrganisation) + u".conf"_s; }

void setSystemSettingsFolder(const QString& folder)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, folder);
}

}  // namespace

class TestDesktopIntegration : public QObject {
    Q_OBJECT

    QTemporaryDir scratch;

private slots:
    void initTestCase()
    {
        installFontSubstitutions();
        QVERIFY(scratch.isValid());
        // xdg-mime asks a desktop of its own when it recognises one; these
        // tests want the plain per-user files it uses everywhere else.
        for (const char* v : {"XDG_CURRENT_DESKTOP", "KDE_FULL_SESSION", "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID",
                              "MATE_DESKTOP_SESSION_ID", "DESKTOP_SESSION", "XDG_MENU_PREFIX"})
            qunsetenv(v);
        // Every exit of a main window writes the machine-wide mark: never
        // into the real system folder.
        setSystemSettingsFolder(scratch.filePath(u"system"_s));
        QSettings probe(QSettings::NativeFormat, QSettings::SystemScope, QString::fromUtf16(kExitMarkOrganisation));
        QVERIFY2(probe.fileName().startsWith(scratch.path()), qPrintable(probe.fileName()));
    }

    void defaultEditorRoundTrip_data()
    {
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("restored");  // the restore message's last sentence
        QTest::newRow("another editor was the default") << u"other-editor.desktop"_s << u"文本文件现在由“Other editor”打开。"_s;
        QTest::newRow("no default before") << QString() << u"文本文件现在没有默认程序。"_s;
    }

    void defaultEditorRoundTrip()
    {
        QFETCH(QString, previous);
        QFETCH(QString, restored);
        if (QStandardPaths::findExecutable(u"xdg-mime"_s).isEmpty())
            QSKIP("xdg-mime (xdg-utils) is not installed");
        FreshUser user;
        // A user without an applications folder or a list of defaults.
        QVERIFY(QDir(user.applications()).removeRecursively());
        if (!previous.isEmpty())
            user.installDefault(previous);
        QCOMPARE(FreshUser::textDefault(), previous);

        MainWindow w;
        Messages m(w.dialogs);
        w.runCommand("replaceNotepad");
        QCOMPARE(m.texts, QStringList{kReplaced});
        QCOMPARE(m.titles, QStringList{u"信息："_s});
        QCOMPARE(FreshUser::textDefault(), QString::fromUtf16(kDesktopId));
        // Started from a text file, the desktop runs this program on it.
        const QString entry = QString::fromUtf8(readNative(user.ourEntry()));
        QVERIFY2(entry.contains(u"\nExec="_s + QCoreApplication::applicationFilePath() + u" %f\n"_s), qPrintable(entry));
        QVERIFY(entry.contains(u"\nMimeType=text/plain;\n"_s));
        QVERIFY(entry.contains(u"\nIcon=qirun-notepad\n"_s));

        // A second replacement must not forget what was there first.
        w.runCommand("replaceNotepad");
        QCOMPARE(m.texts.size(), 2);
        QCOMPARE(m.texts[1], kReplaced);

        const bool hadList = QFileInfo::exists(user.config + u"/mimeapps.list"_s) && !previous.isEmpty();
        const QByteArray list = readNative(user.config + u"/mimeapps.list"_s);
        w.runCommand("restoreNotepad");
        QCOMPARE(m.texts.size(), 3);
        QCOMPARE(m.texts[2], kRestored + u"\r\n\r\n"_s + restored);
        QCOMPARE(FreshUser::textDefault(), previous);
        QVERIFY(!QFileInfo::exists(user.ourEntry()));
        // What the replacement made is gone again; what was there stays.
        QVERIFY(!QFileInfo::exists(user.applications()));
        QCOMPARE(QFileInfo::exists(user.config + u"/mimeapps.list"_s), hadList);
        Q_UNUSED(list);
    }

    void installedProgramRegistersItsInstalledEntry_data()
    {
        QTest::addColumn<QString>("prefix");           // where the program is installed
        QTest::addColumn<bool>("installed");           // counts as the installed program
        QTest::addColumn<bool>("uninstalledRunFirst"); // replaced from the build tree before
        QTest::newRow("system prefix") << u"system"_s << true << false;
        QTest::newRow("user's own prefix, entry in our entry's place") << u"user"_s << true << false;
        QTest::newRow("system prefix, after an uninstalled run") << u"system"_s << true << true;
        QTest::newRow("prefix the desktop does not read") << u"elsewhere"_s << false << false;
    }

    void installedProgramRegistersItsInstalledEntry()
    {
        QFETCH(QString, prefix);
        QFETCH(bool, installed);
        QFETCH(bool, uninstalledRunFirst);
        if (QStandardPaths::findExecutable(u"xdg-mime"_s).isEmpty())
            QSKIP("xdg-mime (xdg-utils) is not installed");
        FreshUser user;
        user.installDefault(u"other-editor.desktop"_s);
        // The system's data folders: the fresh user's and a prefix's share.
        const QString root = user.dir.filePath(u"prefix"_s);
        EnvFor dataDirs("XDG_DATA_DIRS", QFile::encodeName(user.system + u':' + root + u"/share"_s));
        // The user's own prefix: their data folder is its share folder.
        const QString local = user.dir.filePath(u"local"_s);
        EnvFor dataHome("XDG_DATA_HOME", QFile::encodeName(prefix == u"user"_s ? local + u"/share"_s : user.data));
        const QString ourEntry = desktop::userApplicationsFolder() + u'/' + QString::fromUtf16(kDesktopId);
        const QString share = prefix == u"user"_s ? local + u"/share"_s
                              : prefix == u"system"_s ? root + u"/share"_s
                                                      : user.dir.filePath(u"opt/share"_s);
        const QString program = QFileInfo(share).absolutePath() + u"/bin/qirun-notepad"_s;
        const QString buildProgram = user.dir.filePath(u"build/qirun-notepad"_s);
        for (const QString& p : {program, buildProgram}) {
            writeAll(p, "#!/bin/sh\n");
            QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const QString entry = share + u"/applications/"_s + QString::fromUtf16(kDesktopId);
        const QByteArray entryText = "[Desktop Entry]\nType=Application\nName=Qirun\nExec=" + QFile::encodeName(program)
                                     + " %F\nMimeType=text/plain;\n";
        writeAll(entry, entryText);
        if (prefix == u"user"_s)
            QCOMPARE(entry, ourEntry);
        QCOMPARE(installedDesktopEntry(program).isEmpty(), !installed);

        if (uninstalledRunFirst)
            QVERIFY(makeDefaultEditor(buildProgram).ok);
        QVERIFY(makeDefaultEditor(program).ok);
        QCOMPARE(FreshUser::textDefault(), QString::fromUtf16(kDesktopId));
        QCOMPARE(readNative(entry), entryText);
        // Installed, no entry of ours stands in front of the installed one.
        if (installed && prefix != u"user"_s)
            QVERIFY(!QFileInfo::exists(ourEntry));
        else if (!installed)
            QVERIFY(readNative(ourEntry).contains("\nExec=" + QFile::encodeName(program) + " %f\n"));

        QVERIFY(giveBackDefaultEditor().ok);
        QCOMPARE(FreshUser::textDefault(), u"other-editor.desktop"_s);
        QCOMPARE(readNative(entry), entryText);
        QCOMPARE(QFileInfo::exists(ourEntry), prefix == u"user"_s);
        QVERIFY(QDir(desktop::userApplicationsFolder() + u"/../qirun-notepad"_s).isEmpty());
    }

    // Replacing and restoring give the user's own list of defaults back as it
    // was: a default that came from the system stays the system's (no line
    // of the user's), a line of the user's comes back with its exact value,
    // other lines are untouched, and a failed replacement changes nothing.
    void userListAsItWas_data()
    {
        QTest::addColumn<QByteArray>("userList");    // "" for none
        QTest::addColumn<QByteArray>("systemList");  // the system's defaults
        QTest::addColumn<bool>("queryLies");         // xdg-mime claims success but changes nothing
        const QByteArray system = "[Default Applications]\ntext/plain=system-editor.desktop\n";
        QTest::newRow("default from the system, no list of the user's") << QByteArray() << system << false;
        QTest::newRow("default from the system, other lines of the user's")
            << QByteArray("[Default Applications]\nimage/png=viewer.desktop\n\n[Added Associations]\nx/y=z.desktop;\n")
            << system << false;
        QTest::newRow("the user's own line with two editors")
            << QByteArray("[Default Applications]\ntext/plain=mine.desktop;system-editor.desktop;\nimage/png=v.desktop\n")
            << system << false;
        QTest::newRow("failed replacement")
            << QByteArray("[Default Applications]\nimage/png=viewer.desktop\n") << system << true;
    }
    void userListAsItWas()
    {
        QFETCH(QByteArray, userList);
        QFETCH(QByteArray, systemList);
        QFETCH(bool, queryLies);
        const QString xdgMime = QStandardPaths::findExecutable(u"xdg-mime"_s);
        if (xdgMime.isEmpty())
            QSKIP("xdg-mime (xdg-utils) is not installed");
        FreshUser user;
        for (const char* id : {"system-editor.desktop", "mine.desktop"})
            writeAll(user.system + u"/applications/"_s + QString::fromLatin1(id),
                     "[Desktop Entry]\nType=Application\nName=Editor\nExec=true %f\nMimeType=text/plain;\n");
        writeAll(user.system + u"/applications/mimeapps.list"_s, systemList);
        const QString list = user.config + u"/mimeapps.list"_s;
        if (!userList.isEmpty())
            writeAll(list, userList);
        const QString before = FreshUser::textDefault();
        QVERIFY(!before.isEmpty());

        std::optional<EnvFor> path;
        if (queryLies) {
            // Sets the default for real, then reports the old one.
            const QString bin = user.dir.filePath(u"bin"_s);
            writeAll(bin + u"/xdg-mime"_s,
                     "#!/bin/sh\nif [ \"$1\" = query ]; then echo " + before.toUtf8() + "; exit 0; fi\nexec "
                         + QFile::encodeName(xdgMime) + " \"$@\"\n");
            QFile::setPermissions(bin + u"/xdg-mime"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            path.emplace("PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH"));
        }
        MainWindow w;
        Messages m(w.dialogs);
        w.runCommand("replaceNotepad");
        if (queryLies) {
            QCOMPARE(m.texts.size(), 1);
            QVERIFY(m.texts[0].startsWith(kReplaceFailed));
        } else {
            QCOMPARE(m.texts, QStringList{kReplaced});
            QCOMPARE(FreshUser::textDefault(), QString::fromUtf16(kDesktopId));
            w.runCommand("restoreNotepad");
            QVERIFY(m.texts.last().startsWith(kRestored));
        }
        path.reset();
        QCOMPARE(FreshUser::textDefault(), before);
        if (userList.isEmpty()) {
            // A list xdg-mime had to make is gone again.
            QVERIFY2(!QFileInfo::exists(list), readNative(list).constData());
        } else {
            QCOMPARE(readNative(list), userList);
        }
    }

    // The user's list is edited as bytes: a line given a value and then its
    // old one back leaves the list byte for byte as it was, whatever its line
    // breaks and the encoding of its other lines; a list that is a symbolic
    // link stays one, its target written.
    void userLineKeepsTheListsBytes_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<QString>("old");  // "-" for no line
        QTest::newRow("CR LF") << QByteArray("[Default Applications]\r\ntext/plain=kwrite.desktop\r\nimage/png=v.desktop\r\n")
                               << false << u"kwrite.desktop"_s;
        QTest::newRow("CR LF, no line, no final break")
            << QByteArray("# mine\r\n[Default Applications]\r\nimage/png=v.desktop") << false << u"-"_s;
        QTest::newRow("Latin-1 comment") << QByteArray("# caf\xe9\n[Default Applications]\ntext/plain=kwrite.desktop\n")
                                         << false << u"kwrite.desktop"_s;
        QTest::newRow("symbolic link") << QByteArray("[Default Applications]\ntext/plain=kwrite.desktop\n") << true
                                       << u"kwrite.desktop"_s;
    }
    void userLineKeepsTheListsBytes()
    {
        QFETCH(QByteArray, list);
        QFETCH(bool, linked);
        QFETCH(QString, old);
        FreshUser user;
        const QString path = desktop::userMimeAppsPath();
        const QString real = linked ? user.dir.filePath(u"elsewhere.list"_s) : path;
        writeAll(real, list);
        if (linked)
            QVERIFY(QFile::link(real, path));
        const std::optional<QString> before = desktop::userDefaultLine(u"text/plain"_s);
        QCOMPARE(before.value_or(u"-"_s), old);
        QVERIFY(desktop::setUserDefaultLine(u"text/plain"_s, u"qirun.desktop"_s).ok);
        QCOMPARE(desktop::userDefaultLine(u"text/plain"_s), std::optional<QString>(u"qirun.desktop"_s));
        const QByteArray changed = readNative(real);
        QVERIFY2(changed.contains(list.contains('\r') ? "text/plain=qirun.desktop\r" : "text/plain=qirun.desktop\n"), changed.constData());
        QVERIFY(desktop::setUserDefaultLine(u"text/plain"_s, before).ok);
        QCOMPARE(readNative(real), list);
        QCOMPARE(QFileInfo(path).isSymLink(), linked);
    }

    void failuresAreReportedWithTheReason_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("blocked");    // what stands in the way
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("reasonHas");
        QTest::newRow("applications folder is a file")
            << u"replaceNotepad"_s << u"applications"_s << kReplaceFailed << u"applications"_s;
        QTest::newRow("our entry cannot be removed")
            << u"restoreNotepad"_s << u"entry"_s << kRestoreFailed << QString::fromUtf16(kDesktopId);
        QTest::newRow("no xdg-mime to replace with") << u"replaceNotepad"_s << u"path"_s << kReplaceFailed << u"xdg-mime"_s;
        QTest::newRow("no xdg-mime to restore with") << u"restoreNotepad"_s << u"path"_s << kRestoreFailed << u"xdg-mime"_s;
    }

    // Running as root passes every permission check, so the way is blocked
    // by things in the way instead of by permissions.
    void failuresAreReportedWithTheReason()
    {
        QFETCH(QString, command);
        QFETCH(QString, blocked);
        QFETCH(QString, failure);
        QFETCH(QString, reasonHas);
        if (QStandardPaths::findExecutable(u"xdg-mime"_s).isEmpty())
            QSKIP("xdg-mime (xdg-utils) is not installed");
        FreshUser user;
        user.installDefault(u"other-editor.desktop"_s);
        if (blocked == u"applications"_s) {
            QVERIFY(QDir(user.applications()).removeRecursively());
            writeAll(user.applications(), "not a folder");
        } else if (blocked == u"entry"_s) {
            writeAll(user.ourEntry() + u"/inside"_s, "a folder in our entry's place");
        }
        std::optional<EnvFor> noPath;
        if (blocked == u"path"_s)
            noPath.emplace("PATH", QFile::encodeName(user.dir.filePath(u"empty-bin"_s)));

        MainWindow w;
        Messages m(w.dialogs);
        w.runCommand(command.toStdString());
        QCOMPARE(m.texts.size(), 1);
        QVERIFY2(m.texts[0].startsWith(failure), qPrintable(m.texts[0]));
        QVERIFY2(m.texts[0].size() > failure.size() && m.texts[0].contains(reasonHas), qPrintable(m.texts[0]));
        noPath.reset();
        QCOMPARE(FreshUser::textDefault(), u"other-editor.desktop"_s);
    }

    void handOffFile_data()
    {
        QTest::addColumn<Text>("text");
        QTest::addColumn<QString>("setup");      // what the word processor or the file is like
        QTest::addColumn<QString>("reasonHas");  // "" when the hand-off works
        QTest::addColumn<QByteArray>("options"); // the arguments before the file, each in brackets
        // Read as the editor holds the text; in the locale's encoding it
        // would be garbage.
        const QByteArray gb18030 = "[--infilter=Text (encoded):GB_18030,CRLF,,]";
        // Chinese, CR LF, a lone byte the code page cannot read, all kept
        // as the editor holds them.
        QTest::newRow("text") << Text(T("第一行\r\n") + "x\x80y\r\n") << u"lowriter"_s << QString() << gb18030;
        QTest::newRow("empty document") << Text() << u"lowriter"_s << QString() << gb18030;
        QTest::newRow("only libreoffice installed")
            << T("第一行\r\n第二行") << u"libreoffice"_s << QString() << "[--writer]" + gb18030;
        QTest::newRow("no word processor") << T("仍然写出") << u"none"_s << u"libreoffice-writer"_s << QByteArray();
        QTest::newRow("word processor cannot start") << T("仍然写出") << u"broken"_s << u"/lowriter"_s << QByteArray();
        QTest::newRow("hand-off file cannot be written") << T("写不出") << u"blocked"_s << u"temp1.txt"_s << QByteArray();
    }

    void handOffFile()
    {
        QFETCH(Text, text);
        QFETCH(QString, setup);
        QFETCH(QString, reasonHas);
        QFETCH(QByteArray, options);
        const StandIn standIn = setup == u"none"_s          ? StandIn()
                                : setup == u"broken"_s      ? StandIn(u"lowriter"_s, "/nonexistent/sh")
                                : setup == u"libreoffice"_s ? StandIn(u"libreoffice"_s)
                                                            : StandIn(u"lowriter"_s);
        const QString file = handOffFilePath();
        QFile::remove(file);
        QDir().rmdir(file);
        if (setup == u"blocked"_s)
            QVERIFY(QDir().mkpath(file + u"/in-the-way"_s));

        MainWindow w;
        Messages m(w.dialogs);
        // Something longer first, so a file that is not replaced whole shows.
        w.editor.setContent(Text(100, 'z'));
        w.dispatchToolbar(19);
        w.editor.setContent(text);
        w.dispatchToolbar(19);

        if (!reasonHas.isEmpty()) {
            // Each attempt says why it failed.
            QCOMPARE(m.texts.size(), 2);
            for (const QString& said : m.texts) {
                QVERIFY2(said.startsWith(u"无法打开文字处理程序："_s), qPrintable(said));
                QVERIFY2(said.contains(reasonHas), qPrintable(said));
            }
            QCOMPARE(m.titles[0], u"信息："_s);
        } else {
            QVERIFY2(m.texts.isEmpty(), qPrintable(m.texts.join(u'\n')));
        }
        if (setup == u"blocked"_s) {
            QVERIFY(!QFileInfo::exists(standIn.record));  // nothing to open, nothing started
            QVERIFY(QDir(file).removeRecursively());
            return;
        }

        QCOMPARE(QFileInfo(file).fileName(), u"temp1.txt"_s);
        const QByteArray bytes = readNative(file);
        QCOMPARE(bytes, QByteArray(text.data(), qsizetype(text.size())));
        // The folder is this user's alone, never a shared temporary folder.
        const QString folder = QFileInfo(file).absolutePath();
        QVERIFY(folder.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + u'/'));
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(st.st_uid, ::geteuid());
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
        // Started once for each hand-off, on the file.
        if (!options.isEmpty()) {
            const QByteArray start = options + "[" + QFile::encodeName(file) + "]\n";
            QTRY_COMPARE(standIn.starts(), start + start);
        }
    }

    // The real word processor reads the hand-off file with exactly the
    // arguments the program starts it with, and gets the document's
    // characters, whatever the document's file form and line breaks. One
    // conversion for all cases: the word processor takes seconds to start.
    void wordProcessorReadsTheCharacters()
    {
        const QString office = QStandardPaths::findExecutable(u"soffice"_s);
        if (office.isEmpty())
            QSKIP("LibreOffice is not installed (./test.sh installs libreoffice-writer-nogui)");
        const auto encoded = [](const char* encoding, bool bom, const QString& s) {
            QStringEncoder e(encoding, bom ? QStringEncoder::Flag::WriteBom : QStringEncoder::Flag::Default);
            return QByteArray(e.encode(s));
        };
        // Chinese, ASCII, a four-byte character, an empty line.
        const QString lf = u"交给文字处理程序 hand-off 😀\n第二行：ASCII 123\n\n末行"_s;
        const QString crlf = QString(lf).replace(u"\n"_s, u"\r\n"_s);
        // The word processor ends every line it writes with LF.
        const QString shown = lf + u'\n';
        struct Case {
            const char* name;
            QByteArray bytes;
            QString shown;
        };
        const std::vector<Case> cases = {
            {"GB18030, CR LF", encoded("GB18030", false, crlf), shown},
            {"GB18030, LF", encoded("GB18030", false, lf), shown},
            {"UTF-8, LF", encoded("UTF-8", false, lf), shown},
            {"UTF-8 BOM, CR LF", encoded("UTF-8", true, crlf), shown},
            {"UTF-16 LE, CR LF", encoded("UTF-16LE", true, crlf), shown},
            {"UTF-16 BE, LF", encoded("UTF-16BE", true, lf), shown},
            // Only a byte that is no character may show as a replacement.
            {"byte that is no character", "x\x80y\r\n", u"x\uFFFDy\n"_s},
        };

        QTemporaryDir work;
        const QString documents = work.filePath(u"documents"_s), handedOff = work.filePath(u"handed-off"_s),
                      converted = work.filePath(u"converted"_s);
        QVERIFY(QDir().mkpath(documents) && QDir().mkpath(handedOff));
        QStringList options;
        QStringList files;
        {
            const StandIn standIn(u"lowriter"_s);
            for (std::size_t i = 0; i < cases.size(); ++i) {
                const QString name = QString::number(i) + u".txt"_s;
                writeAll(documents + u'/' + name, cases[i].bytes);
                MainWindow w({pathFromNative(QFile::encodeName(documents + u'/' + name).toStdString())});
                Messages m(w.dialogs);
                w.dispatchToolbar(19);
                QVERIFY2(m.texts.isEmpty(), qPrintable(m.texts.join(u'\n')));
                QTRY_COMPARE(standIn.starts().count('\n'), qsizetype(i + 1));
                QStringList arguments = standIn.lastArguments();
                QCOMPARE(arguments.takeLast(), handOffFilePath());
                if (i == 0)
                    options = arguments;
                QCOMPARE(arguments, options);
                files << handedOff + u'/' + name;
                QVERIFY(QFile::copy(handOffFilePath(), files.last()));
            }
        }

        // A profile of its own, so it runs beside any other instance.
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(office, QStringList{u"-env:UserInstallation="_s + QUrl::fromLocalFile(work.filePath(u"profile"_s)).toString(),
                                    u"--headless"_s}
                            + options
                            + QStringList{u"--convert-to"_s, u"txt:Text (encoded):UTF8,LF"_s, u"--outdir"_s, converted}
                            + files);
        QVERIFY2(p.waitForFinished(180000), "LibreOffice did not finish");
        const QByteArray said = p.readAll();
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, said.constData());
        for (std::size_t i = 0; i < cases.size(); ++i) {
            QString got = QString::fromUtf8(readNative(converted + u'/' + QString::number(i) + u".txt"_s));
            if (got.startsWith(u'\uFEFF'))
                got.remove(0, 1);
            QVERIFY2(got == cases[i].shown, qPrintable(QString::fromUtf8(cases[i].name) + u": "_s + got + u"\n"_s + QString::fromUtf8(said)));
        }
    }

    void handOffRefusesAPlantedLink()
    {
        // Only ever our own folder in the temporary runtime folder is cleared.
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        const QString folder = QFileInfo(handOffFilePath()).absolutePath();
        QVERIFY2(!runtime.isEmpty() && folder.startsWith(runtime + u'/'), qPrintable(folder));
        QFile::remove(handOffFilePath());
        QDir().rmdir(folder);
        QVERIFY(!QFileInfo::exists(folder));
        QTemporaryDir elsewhere;
        QVERIFY(QFile::link(elsewhere.path(), folder));
        MainWindow w;
        Messages m(w.dialogs);
        w.editor.setContent("secret");
        w.dispatchToolbar(19);
        QVERIFY(QDir(elsewhere.path()).isEmpty());
        QCOMPARE(m.texts.size(), 1);
        QVERIFY2(m.texts[0].startsWith(u"无法打开文字处理程序："_s) && m.texts[0].contains(folder), qPrintable(m.texts[0]));
        QFile::remove(folder);
    }

    // The hand-off file and the word processor's lock beside it go on every
    // way out.
    void handOffFileGoesOnEveryWayOut_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::addColumn<bool>("handedOff");
        QTest::addColumn<bool>("remains");
        QTest::newRow("close box") << true << true << false;
        QTest::newRow("退出") << false << true << false;
        QTest::newRow("close box, nothing handed off") << true << false << false;
    }

    void handOffFileGoesOnEveryWayOut()
    {
        QFETCH(bool, closeBox);
        QFETCH(bool, handedOff);
        QFETCH(bool, remains);
        EnvFor path("PATH", "/nonexistent");
        const QString file = handOffFilePath();
        // The word processor's lock beside the file it has open.
        const QString lock = QFileInfo(file).absolutePath() + u"/.~lock.temp1.txt#"_s;
        QFile::remove(file);
        QFile::remove(lock);
        MainWindow w;
        Messages m(w.dialogs);  // no word processor to start
        w.show();
        if (handedOff) {
            w.editor.setContent("bye");
            w.dispatchToolbar(19);
            QVERIFY(QFileInfo::exists(file));
            writeAll(lock, "held");
        }
        if (closeBox)
            w.host.close();
        else
            w.runCommand("exit");
        QVERIFY(!w.host.isVisible());
        QCOMPARE(QFileInfo::exists(file), remains);
        QCOMPARE(QFileInfo::exists(lock), remains);
    }

    void exitMarkOnEveryExit_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("退出") << false;
        QTest::newRow("close box") << true;
    }

    void exitMarkOnEveryExit()
    {
        QFETCH(bool, closeBox);
        const QString folder = scratch.filePath(u"system-"_s + QString::fromUtf8(QTest::currentDataTag()));
        setSystemSettingsFolder(folder);
        {
            MainWindow w;
            w.show();
            // Nothing changed during the run: the mark is written all the same.
            if (closeBox)
                w.host.close();
            else
                w.runCommand("exit");
        }
        const QString file = exitMarkFile(folder);
        QVERIFY2(QFileInfo::exists(file), qPrintable(file));
        QSettings s(file, QSettings::IniFormat);
        const QString key = QString::fromUtf16(kExitMarkKey);
        QVERIFY(s.contains(key));
        QCOMPARE(s.value(key).toString(), u"0"_s);
        QCOMPARE(key, u"双字节值(REG_DWORD 类型)"_s);
        QCOMPARE(QString::fromUtf16(kExitMarkOrganisation), u"Morak高级记事本"_s);
    }

    void exitMarkSkippedWhereItCannotBeWritten()
    {
        const QString blocker = scratch.filePath(u"blocker"_s);
        writeAll(blocker, "a file where the folder would go");
        setSystemSettingsFolder(blocker + u"/system"_s);
        MainWindow w;
        Messages m(w.dialogs);
        w.show();
        w.runCommand("exit");
        QVERIFY(!w.host.isVisible());
        QVERIFY(m.texts.isEmpty());
        QCOMPARE(readNative(blocker), QByteArray("a file where the folder would go"));
    }
};

QTEST_MAIN(TestDesktopIntegration)
#include "tst_desktopintegration.moc"
