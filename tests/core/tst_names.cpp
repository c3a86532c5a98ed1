// Names made from paths and texts: tab titles of opened files, the name a
// save proposes, and the title a save gives.
#include "names.h"
#include "qtext.h"
#include "testing.h"

#include <QTest>

namespace {
// Passes a UTF-8 literal through textFromUtf8 and returns the bytes, so rows written with Chinese
// characters hold the same encoding as the text under test.
QByteArray U(const char* utf8) { return B(textFromUtf8(utf8)); }
}  // namespace

class TestNames : public QObject {
    Q_OBJECT
private slots:
    // The title is the last path component, with either slash kind separating. Anything from its
    // last dot is removed unless that dot opens the name, and the result is cut to at most 10
    // bytes without splitting a character.
    void titleFromPath_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("title");
        QTest::newRow("backslashes") << QByteArray("C:\\docs\\letter.txt") << QByteArray("letter");
        QTest::newRow("slashes") << QByteArray("/home/u/letter.txt") << QByteArray("letter");
        QTest::newRow("both kinds") << QByteArray("C:/x\\y/z.txt") << QByteArray("z");
        QTest::newRow("no folder") << QByteArray("letter.txt") << QByteArray("letter");
        // abcdefghijklmn is 14 bytes, so only the first 10 are kept.
        QTest::newRow("cut to 10 bytes") << QByteArray("C:\\a\\abcdefghijklmn.txt") << QByteArray("abcdefghij");
        QTest::newRow("one letter") << QByteArray("C:\\a\\x.txt") << QByteArray("x");
        QTest::newRow("long extension") << QByteArray("/n/notes.markdown") << QByteArray("notes");
        QTest::newRow("short extension") << QByteArray("/n/a.md") << QByteArray("a");
        QTest::newRow("no extension") << QByteArray("/n/README") << QByteArray("README");
        QTest::newRow("last dot only") << QByteArray("/n/a.b.c") << QByteArray("a.b");
        QTest::newRow("dot in a folder") << QByteArray("/n.d/file") << QByteArray("file");
        QTest::newRow("all extension") << QByteArray("C:\\a\\.txt") << QByteArray(".txt");
        QTest::newRow("hidden file") << QByteArray("/h/.bashrc") << QByteArray(".bashrc");
        // A trailing separator is passed over, giving the last component that has bytes.
        QTest::newRow("ends in a separator") << QByteArray("C:\\a\\") << QByteArray("a");
        // With nothing but a separator, the path itself comes back.
        QTest::newRow("separators only") << QByteArray("/") << QByteArray("/");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("Chinese name") << U("/文档/中文名字.txt") << U("中文名字");
        // The 10th byte would be the lead byte of 中: the character is left out.
        QTest::newRow("never splits a character") << QByteArray("abcdefghi") + U("中.txt") << QByteArray("abcdefghi");
        // 81 5C is one character whose trail byte is a backslash.
        QTest::newRow("trail byte is no separator")
            << QByteArray("C:\\\x81\x5C" "ab.txt") << QByteArray("\x81\x5C" "ab");
    }
    void titleFromPath()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, title);
        QCOMPARE(B(::titleFromPath(fromBytes(path))), title);
    }

    // With no selection the proposal is the first line that has bytes, ended by CR LF or a lone
    // LF. Each of thirteen bytes is then replaced by a two-byte pair beginning A3, and every other
    // byte stays.
    void defaultFileName_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("selection");
        QTest::addColumn<QByteArray>("proposal");
        QTest::newRow("skips empty lines") << QByteArray("\r\n\r\nHello\r\nmore") << QByteArray() << QByteArray("Hello");
        QTest::newRow("first line") << QByteArray("one\r\ntwo") << QByteArray() << QByteArray("one");
        QTest::newRow("a lone LF ends the line too") << QByteArray("\nab\ncd") << QByteArray() << QByteArray("ab");
        // Spaces and tabs at either end are kept, not trimmed.
        QTest::newRow("line taken whole") << QByteArray(" \tx \r\ny") << QByteArray() << QByteArray(" \tx ");
        QTest::newRow("no break") << QByteArray("only") << QByteArray() << QByteArray("only");
        QTest::newRow("colon and slash") << QByteArray("a:b/c\r\n") << QByteArray()
                                         << QByteArray("a\xA3\xBA" "b\xA3\xAF" "c");
        // Each of the thirteen bytes becomes its own pair, in the same order.
        QTest::newRow("all thirteen") << QByteArray("\":+|()<>\\/?*;") << QByteArray()
                                      << QByteArray("\xA3\xA2\xA3\xBA\xA3\xAB\xA3\xFC\xA3\xA8\xA3\xA9\xA3\xBC"
                                                    "\xA3\xBE\xA3\xDC\xA3\xAF\xA3\xBF\xA3\xAA\xA3\xBB");
        QTest::newRow("other bytes stay") << QByteArray("a\tb.c_d-e!") << QByteArray() << QByteArray("a\tb.c_d-e!");
        // 5C and 7C here are trail bytes after 81, so they are not taken as a backslash or a bar
        // and are left alone.
        QTest::newRow("trail bytes are not replaced")
            << QByteArray("\x81\x5C\x81\x7C") << QByteArray() << QByteArray("\x81\x5C\x81\x7C");
        // A selection replaces the content as the source, but its bytes still go through the
        // replacement: the question mark becomes A3 BF.
        QTest::newRow("selection wins") << QByteArray("first line") << QByteArray("memo?")
                                        << QByteArray("memo\xA3\xBF");
        // A selection is not cut at its line break.
        QTest::newRow("selection over lines") << QByteArray("x") << QByteArray("a\r\nb") << QByteArray("a\r\nb");
        QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray();
        // A text of line breaks only has no line with bytes, so the proposal is empty.
        QTest::newRow("breaks only") << QByteArray("\r\n\r\n") << QByteArray() << QByteArray();
    }
    void defaultFileName()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, selection);
        QFETCH(QByteArray, proposal);
        QCOMPARE(B(::defaultFileName(fromBytes(content), fromBytes(selection))), proposal);
    }

    // A nonempty proposal gives the title, cut to 10 bytes. Otherwise the file name gives it by
    // the same rules as the titleFromPath rows, and with both empty the title is empty.
    void titleForSave_data()
    {
        QTest::addColumn<QByteArray>("proposal");
        QTest::addColumn<QByteArray>("fileName");
        QTest::addColumn<QByteArray>("title");
        QTest::newRow("proposal") << QByteArray("Hello") << QByteArray("/d/other.txt") << QByteArray("Hello");
        QTest::newRow("proposal cut") << QByteArray("abcdefghijkl") << QByteArray("/d/x.txt")
                                      << QByteArray("abcdefghij");
        // An empty file name does not matter while there is a proposal.
        QTest::newRow("proposal after cancel") << QByteArray("abc") << QByteArray() << QByteArray("abc");
        // The character would take the 10th and later bytes, so the cut falls before it and leaves
        // 9.
        QTest::newRow("proposal cut between characters") << QByteArray("abcdefghi") + U("中") << QByteArray()
                                                         << QByteArray("abcdefghi");
        QTest::newRow("file name cut") << QByteArray() << QByteArray("C:\\d\\abcdefghijkl.txt")
                                       << QByteArray("abcdefghij");
        QTest::newRow("file name cut between characters") << QByteArray() << QByteArray("/d/abcdefghi") + U("中") + ".txt"
                                                          << QByteArray("abcdefghi");
        // The folder and the extension are dropped as in titleFromPath.
        QTest::newRow("file name in a folder") << QByteArray() << QByteArray("/d/notes.markdown")
                                               << QByteArray("notes");
        QTest::newRow("nothing chosen") << QByteArray() << QByteArray() << QByteArray();
    }
    void titleForSave()
    {
        QFETCH(QByteArray, proposal);
        QFETCH(QByteArray, fileName);
        QFETCH(QByteArray, title);
        QCOMPARE(B(::titleForSave(fromBytes(proposal), fromBytes(fileName))), title);
    }
};

QTEST_APPLESS_MAIN(TestNames)
#include "tst_names.moc"
