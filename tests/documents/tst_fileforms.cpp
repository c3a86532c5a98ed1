// Files in the forms Linux users have them (UTF-8, UTF-8 with a BOM,
// UTF-16 LE and BE, GB18030; LF or CR LF) through the real window: opened
// readable, rewritten by a Tools command, saved in their own form.
#include "encoding.h"
#include "fixture.h"
#include "fonts.h"
#include "opening.h"

#include <QStringEncoder>

using namespace Qt::Literals::StringLiterals;

Q_DECLARE_METATYPE(Encoding)

namespace {

// The file's bytes for a UTF-8 literal in a form.
QByteArray inForm(const QString& s, Encoding e, bool bom)
{
    switch (e) {
    case Encoding::Utf8:
        return (bom ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + s.toUtf8();
    case Encoding::Utf16Le:
    case Encoding::Utf16Be:
        return utf16File(s, e == Encoding::Utf16Be);
    case Encoding::Big5:
        return QStringEncoder("Big5").encode(s);
    case Encoding::Gb18030:
        break;
    }
    return B(fromQString(s));
}

}  // namespace

class TestFileForms : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installFontSubstitutions(); }

    void openToolSave_data()
    {
        QTest::addColumn<Encoding>("encoding");
        QTest::addColumn<bool>("bom");
        QTest::addColumn<bool>("lf");
        QTest::addColumn<QString>("panel");
        const struct {
            const char* name;
            Encoding e;
            bool bom;
        } forms[] = {
            {"UTF-8", Encoding::Utf8, false},
            {"UTF-8 BOM", Encoding::Utf8, true},
            {"UTF-16 LE", Encoding::Utf16Le, true},
            {"UTF-16 BE", Encoding::Utf16Be, true},
            {"GB18030", Encoding::Gb18030, false},
        };
        for (const auto& f : forms)
            for (const bool lf : {true, false}) {
                const QString panel = QString::fromUtf8(f.name) + (lf ? u" | LF"_s : u" | CRLF"_s);
                QTest::newRow(panel.toUtf8().constData()) << f.e << f.bom << lf << panel;
            }
    }
    void openToolSave()
    {
        QFETCH(Encoding, encoding);
        QFETCH(bool, bom);
        QFETCH(bool, lf);
        QFETCH(QString, panel);
        const QString brk = lf ? u"\n"_s : u"\r\n"_s;
        const QString before = u"中文 abc"_s + brk + u"第二行 😀 xyz"_s + brk;
        const QString after = u"中文 ABC"_s + brk + u"第二行 😀 XYZ"_s + brk;

        Folder f;
        const Text path = f.write("form.txt", inForm(before, encoding, bom));
        MainWindow w;
        Person person(w.dialogs);
        QVERIFY(openInNewTab(w.docs, w.dialogs, path));
        QVERIFY(person.messages.empty());
        QCOMPARE(Q(w.status.panelText(2)), panel);
        // The user sees the characters, whatever the form.
        QCOMPARE(Q(w.editor.content()), QString(before).replace(u"\r\n"_s, u"\n"_s).replace(u"\n"_s, u"\r\n"_s));

        w.runCommand("toUpper");
        w.runCommand("save");
        QVERIFY(person.messages.empty());
        QCOMPARE(readBytes(path), inForm(after, encoding, bom));

        // Another tab and back: the panel follows the document shown.
        w.runCommand("new");
        QCOMPARE(Q(w.status.panelText(2)), u"GB18030 | CRLF"_s);
        w.runCommand("firstTab");
        w.tabs.setCurrentTab(1);
        QCOMPARE(Q(w.status.panelText(2)), panel);
    }

    // A UTF-8 file with a stray byte opens as UTF-8, readable, the byte
    // boxed and counted in the status bar; the text is the file's bytes, so
    // a save writes them back, the byte with them.
    void utf8WithAStrayByte()
    {
        Folder f;
        const QByteArray text = u"第一行，中文和 Latin 混排。\n"_s.toUtf8();
        const QByteArray file = text + "caf\xE9 " + text;  // a Latin-1 byte in it
        const Text path = f.write("stray.txt", file);
        MainWindow w;
        Person person(w.dialogs);
        QVERIFY(openInNewTab(w.docs, w.dialogs, path));
        QCOMPARE(Q(w.status.panelText(2)), u"UTF-8，有 1 个不属于任何字符的字节 | LF"_s);
        QCOMPARE(B(w.editor.contentBytes()), file);
        QVERIFY(Q(w.editor.content()).startsWith(u"第一行，中文和 Latin 混排。\r\ncaf"_s));
        w.runCommand("save");
        QCOMPARE(readBytes(path), file);
        // An edit beside the byte keeps it as it was.
        w.editor.setSelection(int(u"第一行，中文和 Latin 混排。\ncaf"_s.size()) + 1, 0);
        w.editor.setSelectedText("!");
        w.runCommand("save");
        QVERIFY(person.messages.empty());
        QCOMPARE(readBytes(path), text + "caf\xE9!" " " + text);
    }

    // Bytes that are no character cannot go into a UTF-8 file when they are
    // so many that it would not open as UTF-8 again: the save says which
    // line and the file keeps its old bytes.
    void rawByteRefusedInUnicodeForm()
    {
        Folder f;
        const QByteArray file = u"一\n二\n"_s.toUtf8();
        const Text path = f.write("u.txt", file);
        MainWindow w;
        Person person(w.dialogs);
        QVERIFY(openInNewTab(w.docs, w.dialogs, path));
        w.editor.setSelection(2, 0);  // start of line 2
        w.editor.setSelectedText("\xFF");
        w.runCommand("save");
        QCOMPARE(person.messages.size(), std::size_t(1));
        QVERIFY2(Q(person.messages[0].first).contains(u"第2行"_s), qPrintable(Q(person.messages[0].first)));
        QCOMPARE(readBytes(path), file);
    }

    // 文件编码: reading the file again as another encoding, and choosing
    // what the next save writes.
    void readAgainAndConvert()
    {
        Folder f;
        // UTF-16 LE without a BOM is never guessed: it opens as GB18030.
        const QByteArray file("\x2D\x4E\x87\x65\x0A\x00", 6);  // 中文 LF
        const Text path = f.write("le.txt", file);
        MainWindow w;
        Person person(w.dialogs);
        QVERIFY(openInNewTab(w.docs, w.dialogs, path));
        QCOMPARE(Q(w.status.panelText(2)), u"GB18030 | LF"_s);

        w.runCommand("readAsUtf8");  // not UTF-8 text: refused, nothing changes
        QCOMPARE(person.messages.size(), std::size_t(1));
        QCOMPARE(Q(w.status.panelText(2)), u"GB18030 | LF"_s);

        w.runCommand("readAsUtf16Le");
        QCOMPARE(person.messages.size(), std::size_t(1));
        QCOMPARE(Q(w.editor.content()), u"中文\r\n"_s);
        QCOMPARE(Q(w.status.panelText(2)), u"UTF-16 LE | LF"_s);
        w.updateCommands();
        QVERIFY(w.action("formUtf16Le")->isChecked());
        QVERIFY(!w.action("formGb18030")->isChecked());
        QVERIFY(w.action("lineBreakLf")->isChecked());
        w.runCommand("save");
        QCOMPARE(readBytes(path), file);  // written back as it was

        // Unsaved changes are not thrown away by reading again.
        w.editor.setSelectedText("x");
        w.runCommand("readAsGb18030");
        QCOMPARE(person.messages.size(), std::size_t(2));
        QCOMPARE(Q(w.editor.content()), u"x中文\r\n"_s);

        w.runCommand("formUtf8Bom");
        w.runCommand("lineBreakCrLf");
        QCOMPARE(Q(w.status.panelText(2)), u"UTF-8 BOM | CRLF"_s);
        w.runCommand("save");
        QCOMPARE(readBytes(path), QByteArray("\xEF\xBB\xBF") + u"x中文\r\n"_s.toUtf8());
    }

    // A text holding bytes that are no character stays in GB18030: the
    // conversion names the line and refuses.
    void convertRefusedForRawBytes()
    {
        Folder f;
        const Text path = f.write("raw.txt", "ok\r\n\xFF\r\n");
        MainWindow w;
        Person person(w.dialogs);
        QVERIFY(openInNewTab(w.docs, w.dialogs, path));
        w.runCommand("formUtf16Be");
        QCOMPARE(person.messages.size(), std::size_t(1));
        QVERIFY2(Q(person.messages[0].first).contains(u"第2行"_s), qPrintable(Q(person.messages[0].first)));
        QCOMPARE(Q(w.status.panelText(2)), u"GB18030 | CRLF"_s);
        w.runCommand("save");
        QCOMPARE(readBytes(path), QByteArray("ok\r\n\xFF\r\n"));
    }

    // A Big5 file from Taiwan: read as its characters, saved back as Big5;
    // a character Big5 has not is refused with its line; a file the rule
    // leaves in GB18030 can be read again as Big5.
    void big5File()
    {
        Folder f;
        const QString text = u"軟體與資訊\r\n請按滑鼠 ok\r\n"_s;
        const Text path = f.write("tw.txt", inForm(text, Encoding::Big5, false));
        MainWindow w;
        Person person(w.dialogs);
        QVERIFY(openInNewTab(w.docs, w.dialogs, path));
        QCOMPARE(Q(w.status.panelText(2)), u"Big5 | CRLF"_s);
        QCOMPARE(Q(w.editor.content()), text);
        w.updateCommands();
        QVERIFY(w.action("formBig5")->isChecked());
        w.runCommand("toUpper");
        w.runCommand("save");
        QVERIFY(person.messages.empty());
        QCOMPARE(readBytes(path), inForm(u"軟體與資訊\r\n請按滑鼠 OK\r\n"_s, Encoding::Big5, false));

        w.editor.setSelection(6, 0);  // start of line 2
        w.editor.setSelectedText(fromQString(u"软"_s));  // Simplified: Big5 has no such character
        w.runCommand("save");
        QCOMPARE(person.messages.size(), std::size_t(1));
        const QString why = Q(person.messages[0].first);
        QVERIFY2(why.contains(u"第2行"_s) && why.contains(u"软"_s) && why.contains(u"Big5"_s), qPrintable(why));
        QCOMPARE(readBytes(path), inForm(u"軟體與資訊\r\n請按滑鼠 OK\r\n"_s, Encoding::Big5, false));

        // Two characters that read well both ways open as GB18030 (好的);
        // 按 Big5 重新读取 shows them as the Big5 text they may be.
        const Text both = f.write("both.txt", "\xBA\xC3\xB5\xC4");
        QVERIFY(openInNewTab(w.docs, w.dialogs, both));
        QCOMPARE(Q(w.status.panelText(2)), u"GB18030 | CRLF"_s);
        w.runCommand("readAsBig5");
        QCOMPARE(Q(w.status.panelText(2)), u"Big5 | CRLF"_s);
        QCOMPARE(Q(w.editor.content()), u"疑腔"_s);
        w.runCommand("save");
        QCOMPARE(readBytes(both), QByteArray("\xBA\xC3\xB5\xC4"));
    }

    void newDocumentsAreGb18030()
    {
        MainWindow w;
        QCOMPARE(Q(w.status.panelText(2)), u"GB18030 | CRLF"_s);
    }
};

QTEST_MAIN(TestFileForms)
#include "tst_fileforms.moc"
