// Case and width conversions on the real window: the selection alone when
// there is one, otherwise the whole text, one undo step per command.
#include "codec.h"
#include "fonts.h"
#include "mainwindow.h"
#include "qtext.h"
#include "testing.h"

#include <QAction>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Qt Test case: each private slot runs as a test in order, and convert_data supplies the rows that
// convert runs once each.
class TestConversions : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test, so every window created below is laid out with the font
    // substitutions already in place.
    void initTestCase() { installFontSubstitutions(); }

    // Each row gives the commands to run in sequence, the starting text as GB18030 bytes, a
    // selection in characters, and the expected text after all the commands.
    void convert_data()
    {
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLength");  // 0: nothing selected
        QTest::addColumn<QByteArray>("after");
        // Every conversion on an empty document must leave it empty; addRow builds each row's name
        // from the command.
        for (const QString& c : {u"toLower"_s, u"toUpper"_s, u"toHalfWidth"_s, u"toFullWidth"_s})
            QTest::addRow("%s on empty", qPrintable(c)) << QStringList{c} << B("") << 0 << 0 << B("");
        QTest::newRow("full width, breaks stay") << QStringList{u"toFullWidth"_s} << B("a b\r\n") << 0 << 0
                                                 << B("\xA3\xE1\xA1\xA1\xA3\xE2\r\n");
        QTest::newRow("full width, tab stays") << QStringList{u"toFullWidth"_s} << B("!\t}") << 0 << 0
                                               << B("\xA3\xA1\t\xA3\xFD");
        QTest::newRow("half width digits") << QStringList{u"toHalfWidth"_s} << B("\xA3\xB1\xA3\xB2\xA3\xB3") << 0
                                           << 0 << B("123");
        QTest::newRow("half width keeps Chinese punctuation")
            << QStringList{u"toHalfWidth"_s} << B(T("中") + "\xA1\xA3\xA1\xA2\xA3\xAC") << 0 << 0
            << B(T("中") + "\xA1\xA3\xA1\xA2,");
        // With two commands, the second works on the first's result, so the expected bytes are
        // those left after both.
        QTest::newRow("macron to tilde, tilde to A1 AB") << QStringList{u"toHalfWidth"_s, u"toFullWidth"_s}
                                                         << B("\xA3\xFE") << 0 << 0 << B("\xA1\xAB");
        QTest::newRow("star to asterisk") << QStringList{u"toHalfWidth"_s, u"toFullWidth"_s} << B("\xA1\xEF") << 0
                                          << 0 << B("\xA3\xAA");
        QTest::newRow("tilde round trip") << QStringList{u"toFullWidth"_s, u"toHalfWidth"_s} << B("~") << 0 << 0
                                          << B("~");
        QTest::newRow("upper leaves full-width and Chinese") << QStringList{u"toUpper"_s}
                                                             << B("ab\xA3\xE1" + T("中z")) << 0 << 0
                                                             << B("AB\xA3\xE1" + T("中Z"));
        QTest::newRow("lower") << QStringList{u"toLower"_s} << B(T("AbC中Z")) << 0 << 0 << B(T("abc中z"));
        // Characters: a b c \n d e f.
        QTest::newRow("selection alone") << QStringList{u"toUpper"_s} << B("abc\r\ndef") << 4 << 3
                                         << B("abc\r\nDEF");
        // Characters a b c break d e f: starting at 1 with length 4, the selection covers b, c,
        // the break (one character) and d, hence aBC, break, Def.
        QTest::newRow("selection across a break") << QStringList{u"toUpper"_s} << B("abc\r\ndef") << 1 << 4
                                                  << B("aBC\r\nDef");
        // Character 1 of "x y" is the space, so only it is widened.
        QTest::newRow("full width of a selected space") << QStringList{u"toFullWidth"_s} << B("x y") << 1 << 1
                                                        << B("x\xA1\xA1y");
        // Starting at 1 with length 1, the selection holds only the middle of the three
        // characters.
        QTest::newRow("half width of a selection") << QStringList{u"toHalfWidth"_s}
                                                   << B("\xA3\xB1\xA3\xB2\xA3\xB3") << 1 << 1
                                                   << B("\xA3\xB1" "2" "\xA3\xB3");
        // Simplified and Traditional Chinese with Taiwan's vocabulary, the
        // default region.
        QTest::newRow("to Traditional, phrases") << QStringList{u"toTraditional"_s} << B(T("软件 信息 鼠标")) << 0 << 0
                                                 << B(T("軟體 資訊 滑鼠"));
        QTest::newRow("to Simplified, phrases") << QStringList{u"toSimplified"_s} << B(T("軟體 資訊 滑鼠")) << 0 << 0
                                                << B(T("软件 信息 鼠标"));
        QTest::newRow("Chinese and Latin, breaks stay") << QStringList{u"toTraditional"_s}
                                                        << B(T("打开 file.txt 文件\r\n头发")) << 0 << 0
                                                        << B(T("開啟 file.txt 檔案\r\n頭髮"));
        QTest::newRow("bytes that are no character stay") << QStringList{u"toTraditional"_s}
                                                          << B(T("软件") + "\x80\xFF" + T("信息")) << 0 << 0
                                                          << B(T("軟體") + "\x80\xFF" + T("資訊"));
        // Characters 软 件 break 软 件: starting at 3 with length 2, the selection covers only the
        // second pair.
        QTest::newRow("Chinese of a selection alone") << QStringList{u"toTraditional"_s}
                                                      << B(T("软件\r\n软件")) << 3 << 2 << B(T("软件\r\n軟體"));
        // Converting to Traditional and then back to Simplified must give this text exactly as it
        // started.
        QTest::newRow("there and back") << QStringList{u"toTraditional"_s, u"toSimplified"_s}
                                        << B(T("鼠标和软件")) << 0 << 0 << B(T("鼠标和软件"));
    }
    void convert()
    {
        QFETCH(QStringList, commands);
        QFETCH(QByteArray, before);
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        QFETCH(QByteArray, after);
        // The same text held as GB18030 and as UTF-8 gives the same result.
        for (const CodePage page : {CodePage::Gb18030, CodePage::Utf8}) {
            // A fresh window for each code page, so the first pass leaves no undo history behind
            // for the second.
            MainWindow w;
            w.show();
            // Key clicks below go to the editor viewport, so the window must be active and the
            // editor focused first.
            QVERIFY(QTest::qWaitForWindowActive(w.host.topLevel()));
            QTRY_VERIFY(w.editor.hasFocus());
            // As opened: no undo history of its own.
            w.editor.buffer()->load(codec::convert(V(before), CodePage::Gb18030, page), page);
            // Each command gets the same selection, whatever the previous command left selected.
            for (const QString& c : commands) {
                w.editor.setSelection(selStart, selLength);
                // toFullWidth is reached through its F10 key, which also tests the binding; the
                // other commands go through their actions.
                if (c == u"toFullWidth"_s)
                    QTest::keyClick(w.editor.viewport(), Qt::Key_F10);
                else
                    w.action(c.toStdString())->trigger();
            }
            // after is written as GB18030 bytes yet is checked in both passes, so content() must
            // read the same whichever page the buffer holds.
            QCOMPARE(B(w.editor.content()), after);
            // Each command is meant to be one undo step, so one Ctrl+Z per command undoes all of
            // them; the load itself added nothing to undo.
            for (qsizetype i = 0; i < commands.size(); ++i)
                QTest::keyClick(w.editor.viewport(), Qt::Key_Z, Qt::ControlModifier);
            // contentBytes is compared with the input converted to the pass's page, so undo must
            // restore the bytes in the buffer's own encoding.
            QCOMPARE(B(w.editor.contentBytes()), B(codec::convert(V(before), CodePage::Gb18030, page)));
        }
    }

    // 转换方式 picks Hong Kong's forms, shows its check mark and is kept for
    // the next window.
    void chineseRegionIsChosenAndKept()
    {
        {
            // The first window lives in its own scope and is destroyed before the second is
            // created; the region choice must outlast it.
            MainWindow w;
            w.show();
            QVERIFY(QTest::qWaitForWindowActive(w.host.topLevel()));
            // Taiwan is checked by default; choosing Hong Kong must uncheck it, so the two behave
            // as exclusive choices.
            QVERIFY(w.action("chineseTaiwan")->isChecked());
            w.action("chineseHongKong")->trigger();
            QVERIFY(w.action("chineseHongKong")->isChecked());
            QVERIFY(!w.action("chineseTaiwan")->isChecked());
        }
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(w.host.topLevel()));
        // A new window opens with Hong Kong already checked, which shows the choice was kept.
        QVERIFY(w.action("chineseHongKong")->isChecked());
        w.editor.buffer()->load(T("软件").c_str());
        w.action("toTraditional")->trigger();
        // With Hong Kong's forms, this word converts differently from the Taiwan result in the
        // convert rows.
        QCOMPARE(w.editor.content(), T("軟件"));
        // Choosing Taiwan again puts the default back, so later windows start from it.
        w.action("chineseTaiwan")->trigger();
        QVERIFY(w.action("chineseTaiwan")->isChecked());
    }
};

// Generates main, which creates the application object and runs every test slot of this class.
QTEST_MAIN(TestConversions)
#include "tst_conversions.moc"
