// The character and line count: line breaks counted as CR LF pairs, and the
// message box the command shows for the selection or the whole text.
#include "fonts.h"
#include "mainwindow.h"
#include "qtext.h"
#include "statistics.h"
#include "testing.h"

#include <QAction>
#include <QTest>

Q_DECLARE_METATYPE(FileForm)

using namespace Qt::Literals::StringLiterals;

class TestStatistics : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installFontSubstitutions(); }

    void lineBreaks_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("breaks");
        QTest::newRow("empty") << QByteArray("") << 0;
        QTest::newRow("one pair") << QByteArray("ab\r\ncd") << 1;
        QTest::newRow("pairs in a row") << QByteArray("\r\n\r\n") << 2;
        QTest::newRow("lone CR and LF") << QByteArray("a\rb\nc\n\r") << 0;
        QTest::newRow("CR before a pair") << QByteArray("\r\r\n") << 1;
        QTest::newRow("ending with a pair") << QByteArray("a\r\n") << 1;
        // "\r" here is the trail byte of a two-byte character.
        QTest::newRow("inside a character") << QByteArray("\xB0\r\n") << 0;
    }
    void lineBreaks()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, breaks);
        QCOMPARE(countLineBreaks(text.toStdString()), long(breaks));
    }

    void countMessage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLength");  // 0: nothing selected
        QTest::addColumn<int>("characters");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<FileForm>("form");
        // Characters as the editor counts them either way (a break is one);
        // bytes in the document's own form, CR LF breaks two.
        const QString twoLines = u"今天天气很好，我们去公园散步。\nHello world, 你好!"_s;
        QTest::newRow("empty") << QString() << 0 << 0 << 0 << 1 << 0 << FileForm{};
        QTest::newRow("whole text") << u"ab\ncd"_s << 0 << 0 << 5 << 2 << 6 << FileForm{};
        QTest::newRow("all of it selected") << u"ab\ncd"_s << 0 << 5 << 5 << 2 << 6 << FileForm{};
        QTest::newRow("Chinese, whole text") << u"中文"_s << 0 << 0 << 2 << 1 << 4 << FileForm{};
        QTest::newRow("Chinese, selected") << u"中文"_s << 0 << 2 << 2 << 1 << 4 << FileForm{};
        QTest::newRow("two lines, whole text") << twoLines << 0 << 0 << 32 << 2 << 50 << FileForm{};
        QTest::newRow("two lines, selected") << twoLines << 0 << 32 << 32 << 2 << 50 << FileForm{};
        QTest::newRow("break at the end") << u"a\n"_s << 0 << 0 << 2 << 2 << 3 << FileForm{};
        QTest::newRow("selection within a line") << u"abc\nd\ne"_s << 1 << 2 << 2 << 1 << 2 << FileForm{};
        QTest::newRow("selection of a break") << u"abc\nd\ne"_s << 3 << 3 << 3 << 3 << 5 << FileForm{};
        // A file in another form counts its own bytes: its byte-order mark
        // for the whole text, none for a selection.
        const QString crlf = QString(twoLines).replace(u"\n"_s, u"\r\n"_s);
        const FileForm utf8Bom{Encoding::Utf8, true}, utf16{Encoding::Utf16Le, true};
        QTest::newRow("UTF-8 with BOM, whole text")
            << twoLines << 0 << 0 << 32 << 2 << int(crlf.toUtf8().size()) + 3 << utf8Bom;
        QTest::newRow("UTF-8 with BOM, selected")
            << twoLines << 0 << 32 << 32 << 2 << int(crlf.toUtf8().size()) << utf8Bom;
        QTest::newRow("UTF-16 LE, whole text") << twoLines << 0 << 0 << 32 << 2 << int(crlf.size()) * 2 + 2 << utf16;
        QTest::newRow("UTF-16 LE, first line selected")
            << twoLines << 0 << 15 << 15 << 1 << 15 * 2 << utf16;
    }
    void countMessage()
    {
        QFETCH(QString, text);
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        QFETCH(int, characters);
        QFETCH(int, lines);
        QFETCH(int, bytes);
        QFETCH(FileForm, form);
        MainWindow w;
        std::vector<std::pair<Text, Text>> shown;
        w.dialogs.answerMessage = [&](const Text& body, const Text& title) { shown.push_back({body, title}); };
        const Text content = replaceText(fromQString(text), "\n", "\r\n");
        w.editor.setContent(content);
        QVERIFY(w.docs.currentDocument().convert(form).ok);
        w.editor.setSelection(selStart, selLength);
        w.action("countCharacters")->trigger();
        QCOMPARE(shown.size(), std::size_t(1));
        QCOMPARE(toQString(shown[0].second), u"字数/行数统计"_s);
        const Text expected = T("字数/行数统计结果：\r\n\r\n  字数： ") + numberToText(characters) +
                              T("\r\n  行数： ") + numberToText(lines) + T("\r\n  字节数： ") + numberToText(bytes);
        QCOMPARE(toQString(shown[0].first), toQString(expected));
        QCOMPARE(w.editor.content(), content);
        QCOMPARE(w.editor.selectionLength(), long(selLength));
    }
};

QTEST_MAIN(TestStatistics)
#include "tst_statistics.moc"
