// Files whose names are not UTF-8 (unpacked from an archive made on another
// system, say) through the real window: however the name arrives, the file's
// text is shown, the tab and the status bar show the name with each byte it
// cannot read as U+FFFD and two hex digits, and saving writes that very file.
#include "../documents/fixture.h"
#include "fonts.h"
#include "names.h"

#include <QApplication>
#include <QMimeData>
#include <QUrl>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Qt's own listing leaves such names out; this one does not.
QList<QByteArray> rawEntries(const QByteArray& folder)
{
    QList<QByteArray> names;
    if (DIR* d = ::opendir(folder.constData())) {
        while (const dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names << QByteArray(e->d_name);
        ::closedir(d);
    }
    return names;
}

// A file made and removed by its bytes, which Qt's removal cannot reach.
struct RawFile {
    QByteArray native;
    RawFile(QByteArray name, const QByteArray& bytes) : native(std::move(name))
    {
        const int fd = ::open(native.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, bytes.constData(), std::size_t(bytes.size())) != bytes.size() || ::close(fd) != 0)
            qFatal("cannot write a file named by bytes");
    }
    ~RawFile() { ::unlink(native.constData()); }
    QByteArray bytes() const
    {
        QByteArray b(4096, '\0');
        const int fd = ::open(native.constData(), O_RDONLY);
        const ssize_t k = fd < 0 ? -1 : ::read(fd, b.data(), std::size_t(b.size()));
        if (fd >= 0)
            ::close(fd);
        return k < 0 ? QByteArray("<missing>") : b.left(k);
    }
};

}  // namespace

class TestFileNames : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installFontSubstitutions(); }

    void openEditSave_data()
    {
        QTest::addColumn<QString>("arrival");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("shown");
        const struct {
            const char* tag;
            QByteArray name;
            QString shown;
        } names[] = {
            {"GBK", "\xC4\xE3\xBA\xC3.txt", u"\uFFFDC4\uFFFDE3\uFFFDBA\uFFFDC3.txt"_s},
            {"GBK and UTF-8", "\xD6\xD0-中.txt", u"\uFFFDD6\uFFFDD0-中.txt"_s},
            {"a real U+FFFD", "\xEF\xBF\xBD.txt", u"\uFFFDEF\uFFFDBF\uFFFDBD.txt"_s},
        };
        for (const QString& arrival : {u"dialog"_s, u"drop"_s, u"command line"_s})
            for (const auto& n : names)
                QTest::addRow("%s, %s", qPrintable(arrival), n.tag) << arrival << n.name << n.shown;
    }
    void openEditSave()
    {
        QFETCH(QString, arrival);
        QFETCH(QByteArray, name);
        QFETCH(QString, shown);
        Folder f;
        const QByteArray folder = QFile::encodeName(f.dir.path());
        RawFile file(folder + '/' + name, "text in the file");
        const Text path = pathFromNative(V(file.native));

        MainWindow w(arrival == u"command line" ? TextList{path} : TextList{});
        Person person(w.dialogs);
        if (arrival == u"dialog") {
            person.toOpen = {path};
            w.runCommand("open");
        } else if (arrival == u"drop") {
            drop(w.editor.viewport(), {QUrl::fromEncoded("file://" + file.native.toPercentEncoding("/"))});
        }
        QVERIFY2(person.messages.empty(), person.messages.empty() ? "" : person.messages[0].first.c_str());
        const int tab = w.tabs.currentTab();
        QCOMPARE(w.table.at(tab).path(), path);
        QCOMPARE(Q(w.editor.content()), u"text in the file"_s);
        QVERIFY2(Q(w.status.panelText(1)).endsWith(u'/' + shown), qPrintable(Q(w.status.panelText(1))));
        QCOMPARE(w.tabs.tabTitle(tab), titleFromPath(path));

        w.editor.setContent("new text");
        w.runCommand("save");
        QVERIFY(person.messages.empty());
        QCOMPARE(file.bytes(), QByteArray("new text"));
        QCOMPARE(rawEntries(folder), QList<QByteArray>{name});
    }
};

QTEST_MAIN(TestFileNames)
#include "tst_filenames.moc"
