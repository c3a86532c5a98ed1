// Views come and go without the buffers they show, and the other way round.
#include "editor.h"
#include "textview.h"

#include "codec.h"

#include <QAccessible>
#include <QApplication>
#include <QInputMethodEvent>
#include <QScrollBar>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <vector>

class TestEditorViews : public QObject {
    Q_OBJECT
private slots:
    // A view made anew for a buffer puts the user back where they were.
    void viewRebuiltWithoutTheBuffer()
    {
        QWidget window;
        window.resize(300, 200);
        TextBuffer buffer;
        Text text;
        for (int i = 0; i < 200; ++i)
            text += "line\r\n";
        buffer.setText(text);

        ViewPlace place;
        {
            Editor editor(&window);
            editor.move(QRect(0, 0, 300, 200));
            window.show();
            editor.showBuffer(&buffer);
            editor.setSelection(600, 12);
            place = editor.place();
            QVERIFY(place.scrollY > 0);
        }
        QCOMPARE(buffer.text(), text);  // the view went, the text stays

        Editor editor(&window);
        editor.move(QRect(0, 0, 300, 200));
        editor.showBuffer(&buffer, &place);
        QCOMPARE(editor.selectionLength(), 12L);
        QCOMPARE(editor.caretPosition(), 612L);
        QCOMPARE(editor.place().scrollY, place.scrollY);
        editor.undo();  // the history belongs to the buffer
        QVERIFY(editor.content().empty());
    }

    // A buffer that goes while shown takes its view with it; the editor
    // goes on with an empty text, and a buffer shown later gets a view.
    void bufferRetiresWhileShown()
    {
        QWidget window;
        Editor editor(&window);
        auto buffer = std::make_unique<TextBuffer>();
        buffer->setText("going");
        editor.showBuffer(buffer.get());
        QCOMPARE(editor.content(), Text("going"));
        buffer.reset();
        QCOMPARE(editor.buffer(), nullptr);
        QVERIFY(editor.content().empty());

        TextBuffer next;
        next.setText("next");
        editor.showBuffer(&next);
        QCOMPARE(editor.content(), Text("next"));
    }

    // Each buffer's own view takes input-method commits and speaks to screen
    // readers: text, caret and selection, also after the view changed.
    void inputMethodAndScreenReaders()
    {
        QWidget window;
        window.resize(300, 200);
        Editor editor(&window);
        editor.move(QRect(0, 0, 300, 200));
        window.show();
        TextBuffer first, second;
        second.setText("ab");
        for (TextBuffer* b : {&first, &second}) {
            editor.showBuffer(b);
            editor.setFocus();
            const Text before = b->text();
            editor.setSelection(editor.contentLength(), 0);
            QInputMethodEvent preedit(QStringLiteral("zhong"), {});
            QCoreApplication::sendEvent(editor.viewport()->parentWidget(), &preedit);
            QInputMethodEvent commit;
            commit.setCommitString(QStringLiteral("中文"));
            QCoreApplication::sendEvent(editor.viewport()->parentWidget(), &commit);
            QCOMPARE(b->text(), before + "\xD6\xD0\xCE\xC4");

            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(editor.viewport()->parentWidget());
            QVERIFY(a);
            QAccessibleTextInterface* text = a->textInterface();
            QVERIFY(text);
            const QString expected = QString::fromUtf8(b == &first ? "中文" : "ab中文");
            QCOMPARE(text->text(0, text->characterCount()), expected);
            QCOMPARE(text->cursorPosition(), int(expected.size()));
            editor.setSelection(1, 1);
            QCOMPARE(text->selectionCount(), 1);
            int start = -1, end = -1;
            text->selection(0, &start, &end);
            QCOMPARE(start, 1);
            QCOMPARE(end, 2);
        }
    }

    // Character positions count UTF-16 units of the decoded text, a line
    // break one and a byte that starts no character one, as the whole text
    // decoded at once counts them; also after an edit the index follows,
    // and in the buffer shown after another.
    void characterPositions_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("ASCII and both line breaks") << QByteArray("ab\r\ncd\nef");
        QTest::newRow("hanzi") << QByteArray("\xD6\xD0\xCE\xC4 x\xD6\xD0");
        QTest::newRow("four-byte characters") << QByteArray("a\x95\x32\x82\x36z\x95\x32\x82\x36");
        QTest::newRow("bytes that start none, a lone CR") << QByteArray("a\x80\xFF\rb\r\n\x81");
        QTest::newRow("empty") << QByteArray();
    }
    void characterPositions()
    {
        QFETCH(QByteArray, text);
        QWidget window;
        Editor editor(&window);
        TextBuffer other, buffer;
        other.setText("other");
        editor.showBuffer(&other);
        QCOMPARE(editor.contentLength(), 5L);
        buffer.load(std::string_view(text.constData(), std::size_t(text.size())));
        editor.showBuffer(&buffer);
        for (int round = 0; round < 2; ++round) {
            const Bytes bytes = buffer.bytes();
            // Each UTF-16 position's byte offset, the second half of a pair
            // at the end of its character.
            std::vector<std::size_t> byteAt, length;  // length 0: no character starts there
            for (std::size_t at = 0; at < bytes.size();) {
                const codec::Char c = codec::decodeOne(bytes.data() + at, bytes.size() - at);
                byteAt.push_back(at);
                length.push_back(c.length);
                if (c.cp > 0xFFFF) {
                    byteAt.push_back(at + c.length);
                    length.push_back(0);
                }
                at += c.length;
            }
            byteAt.push_back(bytes.size());
            length.push_back(0);
            QCOMPARE(editor.contentLength(), long(byteAt.size() - 1));
            QCOMPARE(long(codec::decode(bytes, true).size()), editor.contentLength());
            for (std::size_t ch = 0; ch < byteAt.size(); ++ch) {
                editor.setSelection(0, long(ch));
                QCOMPARE(editor.selectionBytes().end, byteAt[ch]);
                // The characters wholly before the caret.
                const auto after = std::upper_bound(byteAt.begin(), byteAt.end(), byteAt[ch]);
                const long before = long(after - byteAt.begin()) - 1;
                QCOMPARE(editor.caretPosition(), before);
                QCOMPARE(editor.selectionLength(), before);
                QCOMPARE(editor.hasSelection(), ch > 0);
                // The first match of each character that starts at a
                // character (line breaks aside: find takes them in the
                // editor's form).
                if (length[ch] > 0 && bytes[byteAt[ch]] != '\r' && bytes[byteAt[ch]] != '\n') {
                    const Bytes needle = bytes.substr(byteAt[ch], length[ch]);
                    long expected = -1;
                    for (std::size_t p = 0; p < byteAt.size() && expected < 0; ++p)
                        if (length[p] > 0 && bytes.compare(byteAt[p], needle.size(), needle) == 0)
                            expected = long(p);
                    QCOMPARE(editor.find(needle), expected);
                }
            }
            editor.setSelection(1, 0);
            editor.setSelectedText("\xD6\xD0\r\n\x95\x32\x82\x36");
        }
    }

    // Zooming and resizing show the vertical scroll bar exactly when the
    // text overflows, and tab stops grow with the zoomed text.
    void zoomAndResizeFollowTheText()
    {
        QWidget window;
        window.resize(300, 200);
        TextBuffer buffer;
        Text text;
        for (int i = 0; i < 11; ++i)
            text += "a\tb\r\n";
        buffer.setText(text);
        Editor editor(&window);
        editor.move(QRect(0, 0, 300, 200));
        window.show();
        editor.showBuffer(&buffer);
        auto* view = qobject_cast<TextView*>(editor.viewport()->parentWidget());
        QVERIFY(view);
        QScrollBar* bar = view->verticalScrollBar();
        const auto overflows = [&] { return view->displayLineCount() * std::size_t(view->unitRect(0).height()) >
                                            std::size_t(view->viewport()->height()); };
        QVERIFY(!overflows());
        QTRY_VERIFY(!bar->isVisible());
        const int tabbed = view->unitRect(2).left() - view->unitRect(0).left();
        for (int i = 0; i < 8; ++i)
            editor.zoomIn();
        QVERIFY(overflows());
        QTRY_VERIFY(bar->isVisible());
        QVERIFY(bar->maximum() > 0);
        // 1.8 times the text: the tab's stop moves out as far.
        QCOMPARE(view->tabStopDistance(), TextView::kDefaultTabStop * 1.8);
        QVERIFY2(view->unitRect(2).left() - view->unitRect(0).left() > tabbed * 3 / 2,
                 qPrintable(QString::number(view->unitRect(2).left())));
        editor.resetZoom();
        QTRY_VERIFY(!bar->isVisible());
        // A window made shorter than the text, and tall again.
        editor.move(QRect(0, 0, 300, 60));
        QTRY_VERIFY(bar->isVisible());
        window.resize(300, 400);
        editor.move(QRect(0, 0, 300, 400));
        QTRY_VERIFY(!bar->isVisible());
    }

    // The editor may go before the buffers it showed.
    void editorGoesFirst()
    {
        TextBuffer a, b;
        a.setText("a");
        {
            QWidget window;
            Editor editor(&window);
            editor.showBuffer(&a);
            editor.showBuffer(&b);
        }
        a.setText("still here");
        QCOMPARE(a.text(), Text("still here"));
    }
};

QTEST_MAIN(TestEditorViews)
#include "tst_editorviews.moc"
