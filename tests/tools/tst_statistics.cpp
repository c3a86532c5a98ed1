// The character and line count: line breaks counted as CR LF pairs, the
// figures of a long text counted a part at a time, and the
// message box the command shows for the selection or the whole text.
#include "busy.h"
#include "charindex.h"
#include "fonts.h"
#include "linebreak.h"
#include "mainwindow.h"
#include "qtext.h"
#include "statistics.h"
#include "testing.h"

#include <QAction>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

// Tests the editor's character, line and byte counts. Line breaks are counted as CR LF pairs, both
// in a plain string and in the buffer's own form, where a lone LF counts as it would once written
// CR LF. The figures countFigures gives for a frozen store, taken in parts, are checked against
// the whole stretch measured at once through CharIndex, withLineBreaks and encodeFile. runLongWork
// is shown to stop when its progress dialog is cancelled, and the countCharacters action is run
// through a MainWindow whose message box is captured. FileForm is registered here so that it can
// serve as a test data column.
Q_DECLARE_METATYPE(FileForm)

using namespace Qt::Literals::StringLiterals;

class TestStatistics : public QObject {
    Q_OBJECT
private slots:
    // Qt runs initTestCase once, before the first test function, so the font substitutions are in
    // place before any MainWindow is built.
    void initTestCase() { installFontSubstitutions(); }

    void lineBreaks_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("breaks");
        QTest::newRow("empty") << QByteArray("") << 0;
        QTest::newRow("one pair") << QByteArray("ab\r\ncd") << 1;
        QTest::newRow("pairs in a row") << QByteArray("\r\n\r\n") << 2;
        // A CR alone, an LF alone and an LF followed by a CR make no pair, so none of them counts.
        QTest::newRow("lone CR and LF") << QByteArray("a\rb\nc\n\r") << 0;
        // The first CR has no LF after it; only the second CR and the LF form a pair.
        QTest::newRow("CR before a pair") << QByteArray("\r\r\n") << 1;
        QTest::newRow("ending with a pair") << QByteArray("a\r\n") << 1;
        // "\r" here is the trail byte of a two-byte character.
        QTest::newRow("inside a character") << QByteArray("\xB0\r\n") << 0;
    }
    void lineBreaks()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, breaks);
        // countLineBreaks returns a long, so the int from the table is widened before the
        // comparison.
        QCOMPARE(countLineBreaks(text.toStdString()), long(breaks));
    }

    // In the buffer's own form a break is counted as it is once written
    // CR LF, without the copy.
    void bufferLineBreaks_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("breaks");
        QTest::newRow("empty") << QByteArray("") << 0;
        // The LF and the CR LF each become one CR LF when written, which gives two breaks.
        QTest::newRow("LF and CR LF") << QByteArray("a\nb\r\nc") << 2;
        QTest::newRow("lone CR") << QByteArray("a\rb") << 0;
        QTest::newRow("CR before a pair") << QByteArray("\r\r\n") << 1;
        // The trailing CR stands alone, so only the LF before it counts.
        QTest::newRow("ending in CR") << QByteArray("a\n\r") << 1;
        // The lead byte takes the CR of the first break as its trail, so only the break after b
        // counts.
        QTest::newRow("lead byte before CR LF") << QByteArray("a\xB0\r\nb\n") << 1;
        // Once written, the lead byte takes the CR of the first break, so only the second break
        // counts.
        QTest::newRow("lead byte before LF") << QByteArray("\xB0\n\n") << 1;
        QTest::newRow("character before LF") << QByteArray("\xD6\xD0\n") << 1;
        // The two bytes 0xD6 0xD0 form one character, so 0xB0 starts a new one and takes the CR,
        // which leaves no break.
        QTest::newRow("odd run after a character") << QByteArray("\xD6\xD0\xB0\r\n") << 0;
        // The lead byte takes the first CR, and the CR LF after it still counts.
        QTest::newRow("lead byte, CR, CR LF") << QByteArray("\xB0\r\r\n") << 1;
    }
    void bufferLineBreaks()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, breaks);
        const std::string b = bytes.toStdString();
        // The count over the CR LF copy and the count taken straight from the buffer must both
        // equal the table's figure.
        QCOMPARE(countLineBreaks(withLineBreaks(b, "\r\n")), long(breaks));
        QCOMPARE(countBufferLineBreaks(b), long(breaks));
    }

    // Counted a part at a time from a frozen copy, the figures are those of
    // the whole text read at once: characters by the editor's index, line
    // breaks in the CR LF text, bytes of the whole stretch encoded. Pieces
    // of the store split where cuts say (a byte taken out and put back).
    void figuresInParts_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<int>>("cuts");
        QTest::addColumn<bool>("seams");  // the bytes put back start a character
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");  // -1: the end
        QTest::addColumn<int>("partSize");
        QTest::addColumn<FileForm>("form");
        // Here gb is the default FileForm; the Big5 form has no byte-order mark, while UTF-8 and
        // UTF-16 LE each carry one.
        const FileForm gb{}, utf8Bom{Encoding::Utf8, true}, utf16{Encoding::Utf16Le, true}, big5{Encoding::Big5, false};
        QByteArray lines;
        for (int i = 0; i < 40; ++i)
            lines += QByteArray("line ") + QByteArray::number(i) + (i % 3 ? "\xD6\xD0\xCE\xC4\r\n" : " text\n");
        QTest::newRow("empty") << QByteArray() << QList<int>{} << false << 0 << -1 << 4 << gb;
        QTest::newRow("empty, UTF-16") << QByteArray() << QList<int>{} << false << 0 << -1 << 4 << utf16;
        QTest::newRow("no final break") << QByteArray("ab\r\ncd") << QList<int>{} << false << 0 << -1 << 1 << gb;
        QTest::newRow("CR LF across pieces") << QByteArray("ab\r\ncd\r\n") << QList<int>{2} << false << 0 << -1 << 1
                                             << utf8Bom;
        QTest::newRow("character across pieces") << QByteArray("\xD6\xD0\xCE\xC4\n\xD6\xD0") << QList<int>{1, 6}
                                                 << false << 0 << -1 << 1 << utf16;
        QTest::newRow("four-byte character across pieces")
            << QByteArray("\x81\x30\x81\x30x\n\x95\x32\x82\x36") << QList<int>{2, 8} << false << 0 << -1 << 1
            << utf16;
        QTest::newRow("seams inside characters") << QByteArray("\xD6\xD0\xCE\xC4\n") << QList<int>{1, 3} << true << 0
                                                 << -1 << 1 << gb;
        QTest::newRow("lead bytes before breaks") << QByteArray("a\xB0\r\nb\xB0\n\xB0") << QList<int>{} << false << 0
                                                  << -1 << 1 << gb;
        QTest::newRow("stray byte, UTF-8: bytes as held") << QByteArray("ab\n\xB0\n") << QList<int>{} << false << 0
                                                          << -1 << 1 << utf8Bom;
        QTest::newRow("Big5 without the character: bytes as held")
            << QByteArray("\xD6\xD0\n\x81\x30\x81\x30\n") << QList<int>{} << false << 0 << -1 << 1 << big5;
        QTest::newRow("many parts") << lines << QList<int>{7, 100, 101} << false << 0 << -1 << 64 << gb;
        QTest::newRow("many parts, UTF-8") << lines << QList<int>{} << false << 0 << -1 << 64 << utf8Bom;
        QTest::newRow("selection from inside a line") << lines << QList<int>{} << false << 9 << 300 << 32 << utf16;
        QTest::newRow("selection from between CR and LF") << QByteArray("ab\r\ncd") << QList<int>{} << false << 3 << -1
                                                           << 1 << gb;
        QTest::newRow("selection within a line") << QByteArray("x\xD6\xD0\xCE\xC4y\n") << QList<int>{} << false << 3
                                                 << 5 << 1 << gb;
    }
    void figuresInParts()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<int>, cuts);
        QFETCH(bool, seams);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, partSize);
        QFETCH(FileForm, form);
        const std::string bytes = text.toStdString();
        TextStore store{std::string(bytes)};
        // Each cut takes out one byte and puts the same byte back at that offset. The text stays
        // the same, but the store is split into pieces there, and Seams tells replace whether the
        // bytes put back start a character.
        for (const int cut : cuts) {
            store.remove(std::size_t(cut), 1);
            store.replace(std::size_t(cut), 0, bytes.substr(std::size_t(cut), 1), TextStore::Seams{seams, seams});
        }
        // However the store is split, its text must still equal the original bytes.
        QCOMPARE(store.text(), bytes);
        const std::size_t end = to < 0 ? bytes.size() : std::size_t(to);
        const std::size_t start = std::size_t(from);

        const CharIndex index(store);
        const std::string stretch = bytes.substr(start, end - start);
        const EncodedFile whole = encodeFile(stretch, form);
        // When the stretch cannot be encoded in the form, whole.ok is false and the expected count
        // is the stretch's own length, as the "bytes as held" rows show.
        const long long expectedBytes = (long long)(whole.ok ? whole.bytes.size() : stretch.size());
        const std::optional<TextFigures> f =
            countFigures(store.freeze(), store.lineStart(store.lineOfOffset(start)), start, end, form, {},
                         std::size_t(partSize));
        QVERIFY(f);
        // Characters are the difference of the editor's character index at end and at start.
        QCOMPARE(f->characters, long(index.charOf(end) - index.charOf(start)));
        // Lines are the CR LF breaks plus one, so an empty stretch has one line.
        QCOMPARE(f->lines, countLineBreaks(withLineBreaks(stretch, "\r\n")) + 1);
        QCOMPARE(f->bytes, expectedBytes);
    }

    // 取消 ends the work at the next part and says so.
    void cancelledWork()
    {
        MainWindow w;
        SHOW_WINDOW(w);
        // The flag is set only when the timer finds the progress dialog visible and cancels it.
        std::atomic<bool> cancelled{false};
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QProgressDialog* dialog = w.host.topLevel()->findChild<QProgressDialog*>(); dialog && dialog->isVisible()) {
                dialog->cancel();
                cancelled = true;
            }
        });
        poll.start(10);
        std::size_t asked = 0;
        // The loop ends only when keepGoing returns false, so this run can finish only through the
        // cancel.
        const bool done = runLongWork(w.host.topLevel(), 100, [&](const KeepGoing& keepGoing) {
            while (keepGoing(++asked % 100))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return false;
        });
        QVERIFY(!done);
        QVERIFY(cancelled);
        // A short run afterwards still reports done, so the cancel does not carry over to the next
        // run.
        QVERIFY(runLongWork(w.host.topLevel(), 1, [](const KeepGoing& keepGoing) { return keepGoing(1); }));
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
        // Empty text has one line; its byte count is zero in the default form and two, the
        // byte-order mark, in UTF-16 LE.
        QTest::newRow("empty") << QString() << 0 << 0 << 0 << 1 << 0 << FileForm{};
        QTest::newRow("empty, UTF-16") << QString() << 0 << 0 << 0 << 1 << 2 << FileForm{Encoding::Utf16Le, true};
        // "ab\ncd" is stored as ab CR LF cd: 5 characters with the break counted as one, and 6
        // bytes with it counted as two.
        QTest::newRow("whole text") << u"ab\ncd"_s << 0 << 0 << 5 << 2 << 6 << FileForm{};
        QTest::newRow("all of it selected") << u"ab\ncd"_s << 0 << 5 << 5 << 2 << 6 << FileForm{};
        // The two Chinese characters take 4 bytes in the default form.
        QTest::newRow("Chinese, whole text") << u"中文"_s << 0 << 0 << 2 << 1 << 4 << FileForm{};
        QTest::newRow("Chinese, selected") << u"中文"_s << 0 << 2 << 2 << 1 << 4 << FileForm{};
        // The first line has 15 characters (30 bytes), then a break (1 character, 2 bytes), then
        // "Hello world, 你好!" (16 characters, 18 bytes), which gives 32 characters and 50 bytes.
        QTest::newRow("two lines, whole text") << twoLines << 0 << 0 << 32 << 2 << 50 << FileForm{};
        QTest::newRow("two lines, selected") << twoLines << 0 << 32 << 32 << 2 << 50 << FileForm{};
        QTest::newRow("break at the end") << u"a\n"_s << 0 << 0 << 2 << 2 << 3 << FileForm{};
        // From 1 with length 2 the selection is "bc": 2 characters, 1 line, 2 bytes.
        QTest::newRow("selection within a line") << u"abc\nd\ne"_s << 1 << 2 << 2 << 1 << 2 << FileForm{};
        // From 3 with length 3 the selection is break, d, break: 3 characters, 3 lines, and 2+1+2
        // = 5 bytes.
        QTest::newRow("selection of a break") << u"abc\nd\ne"_s << 3 << 3 << 3 << 3 << 5 << FileForm{};
        // A file in another form counts its own bytes: its byte-order mark
        // for the whole text, none for a selection.
        const QString crlf = QString(twoLines).replace(u"\n"_s, u"\r\n"_s);
        const FileForm utf8Bom{Encoding::Utf8, true}, utf16{Encoding::Utf16Le, true};
        QTest::newRow("UTF-8 with BOM, whole text")
            << twoLines << 0 << 0 << 32 << 2 << int(crlf.toUtf8().size()) + 3 << utf8Bom;
        QTest::newRow("UTF-8 with BOM, selected")
            << twoLines << 0 << 32 << 32 << 2 << int(crlf.toUtf8().size()) << utf8Bom;
        // Each UTF-16 code unit of the CR LF text takes 2 bytes, and the byte-order mark adds 2
        // more.
        QTest::newRow("UTF-16 LE, whole text") << twoLines << 0 << 0 << 32 << 2 << int(crlf.size()) * 2 + 2 << utf16;
        // The first line alone is 15 characters, or 30 bytes, with no mark because it is a
        // selection.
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
        // The table's LF breaks become CR LF before the editor receives the text.
        const Text content = replaceText(fromQString(text), "\n", "\r\n");
        w.editor.setContent(content);
        // The document must convert to the row's form before the count is taken, or the byte
        // figures would not apply.
        QVERIFY(w.docs.currentDocument().convert(form).ok);
        w.editor.setSelection(selStart, selLength);
        w.action("countCharacters")->trigger();
        // The command must show exactly one message box.
        QCOMPARE(shown.size(), std::size_t(1));
        QCOMPARE(toQString(shown[0].second), u"字数/行数统计"_s);
        const Text expected = T("字数/行数统计结果：\r\n\r\n  字数： ") + numberToText(characters) +
                              T("\r\n  行数： ") + numberToText(lines) + T("\r\n  字节数： ") + numberToText(bytes);
        QCOMPARE(toQString(shown[0].first), toQString(expected));
        // Counting must leave both the content and the selection unchanged.
        QCOMPARE(w.editor.content(), content);
        QCOMPARE(w.editor.selectionLength(), long(selLength));
    }
};

QTEST_MAIN(TestStatistics)
#include "tst_statistics.moc"
